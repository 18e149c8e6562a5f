/*
 * Forwards the calls of the sleep sequence: recording stop to the recorder, encoder stop to its
 * button handler, and the scheduler's restart straight to its timer.
 */
#include "recording/sleeplinks.h"

#include "encoder/encoderrun.h"
#include "recording/manualrecorder.h"
#include "recording/recordingscheduler.h"

SleepLinks::SleepLinks(ManualRecorder &recorder, EncoderRun &encoder, RecordingScheduler &scheduler)
    : m_recorder(recorder)
    , m_encoder(encoder)
    , m_scheduler(scheduler)
{
}

void SleepLinks::ManualRecordingStop()
{
    m_recorder.ManualRecordingStop();
}

void SleepLinks::stopEncoder()
{
    m_encoder.Command3_Click();
}

void SleepLinks::switchRecTimerOn()
{
    m_scheduler.timRec.start();
}
