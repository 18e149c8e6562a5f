#pragma once

#include <QString>

// What the recording scheduler needs from the rest of the program: the radio,
// the encoder run, the recording lamps, the message loop, the wake-up task and
// the sleep countdown. The program implements it; tests fake it.
class SchedulerServices
{
public:
    virtual ~SchedulerServices() = default;

    // The Stop button's handler: ends the encoder run (an MP3 archive goes to the converter).
    virtual void stopEncoder() = 0;
    // Tunes the radio to a preset id "AM1".."FM8" and shows it on the player window.
    virtual void TuneToPreset(const QString &id) = 0;
    // About 100 ms for the radio between the two tunings: ten times, let the
    // message loop run once and then sleep 10 ms.
    virtual void waitBetweenTunings() = 0;
    // A broadcast with an archive file, as a manual recording starts it: Start
    // disabled, CreateEncoder, StartEncoding(true), RadioStartCommand, Stop enabled.
    // False when the encoder refused to start (the user has been told).
    virtual bool startArchiveRun() = 0;
    // Both recording lamps, settings window and player window.
    virtual void setRecordingLamps(bool lit) = 0;

    // Renewing the wake-up task: with Power/WakeUp "1", GetNearestResumeDate and,
    // when the wake time lies at least 2 minutes ahead, RegisterWakeTask. True when
    // the task was registered with its wake armed.
    virtual bool renewWakeUpTask() = 0;
    // The cancellable sleep countdown.
    virtual void SleepComputer() = 0;
};
