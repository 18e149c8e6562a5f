/*
 * Passes each scheduler request on to the encoder run, the radio or the lamps, and carries out the
 * two jobs that take several steps: the pause between tunings and the start of an archive run.
 */
#include "recording/schedulerlinks.h"

#include "encoder/encoderrun.h"
#include "radio/radiocontrol.h"
#include "recording/recordinglamps.h"

#include <QCoreApplication>
#include <QThread>

SchedulerLinks::SchedulerLinks(EncoderRun &encoder, RadioControl &radio, RecordingLamps &lamps)
    : m_encoder(encoder)
    , m_radio(radio)
    , m_lamps(lamps)
{
}

void SchedulerLinks::stopEncoder()
{
    m_encoder.Command3_Click();
}

void SchedulerLinks::TuneToPreset(const QString &id)
{
    m_radio.TuneToPreset(id);
}

void SchedulerLinks::waitBetweenTunings()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

bool SchedulerLinks::startArchiveRun()
{
    m_encoder.setStartEnabled(false);
    m_encoder.CreateEncoder();
    if (!m_encoder.StartEncoding(true))
        return false;
    // Reached only once the encoder has started, so a refused start neither sends the radio
    // command nor enables Stop.
    m_radio.RadioStartCommand();
    m_encoder.setStopEnabled(true);
    return true;
}

void SchedulerLinks::setRecordingLamps(bool lit)
{
    m_lamps.setRecordingLamps(lit);
}

bool SchedulerLinks::renewWakeUpTask()
{
    // Calling an empty std::function throws, so an unset renewal reports false instead.
    return m_renew ? m_renew() : false;
}

void SchedulerLinks::SleepComputer()
{
    if (m_sleep)
        m_sleep();
}
