#pragma once

#include "recording/sleepservices.h"

class EncoderRun;
class ManualRecorder;
class RecordingScheduler;

// Sleeping's links to the recorder, the encoder run and the recording scheduler.
class SleepLinks : public SleepServices
{
public:
    SleepLinks(ManualRecorder &recorder, EncoderRun &encoder, RecordingScheduler &scheduler);

    void ManualRecordingStop() override;
    void stopEncoder() override;
    void switchRecTimerOn() override;

private:
    ManualRecorder &m_recorder;
    EncoderRun &m_encoder;
    RecordingScheduler &m_scheduler;
};
