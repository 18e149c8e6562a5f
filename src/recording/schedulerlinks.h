#pragma once

#include "recording/schedulerservices.h"

#include <functional>

class EncoderRun;
class RadioControl;
class RecordingLamps;

// The scheduler's links to the radio, the encoder run and the lamps. The wake-up
// task and the sleep countdown belong to the power subsystem and are handed in
// as calls; without them no task is renewed and the computer does not sleep.
class SchedulerLinks : public SchedulerServices
{
public:
    SchedulerLinks(EncoderRun &encoder, RadioControl &radio, RecordingLamps &lamps);

    void setWakeUpRenewal(std::function<bool()> renew) { m_renew = std::move(renew); }
    void setSleepComputer(std::function<void()> sleep) { m_sleep = std::move(sleep); }

    void stopEncoder() override;
    void TuneToPreset(const QString &id) override;
    void waitBetweenTunings() override;
    bool startArchiveRun() override;
    void setRecordingLamps(bool lit) override;
    bool renewWakeUpTask() override;
    void SleepComputer() override;

private:
    EncoderRun &m_encoder;
    RadioControl &m_radio;
    RecordingLamps &m_lamps;
    std::function<bool()> m_renew;
    std::function<void()> m_sleep;
};
