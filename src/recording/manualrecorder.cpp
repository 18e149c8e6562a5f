/*
 * Drives the encoder and the radio for a recording started by hand; bRecording and the lamps
 * change together, at the end of a successful start and after the encoder's stop.
 */
#include "recording/manualrecorder.h"

#include "core/appcontext.h"
#include "encoder/encoderrun.h"
#include "radio/radiocontrol.h"
#include "recording/recordinglamps.h"

ManualRecorder::ManualRecorder(
    AppContext &context, EncoderRun &encoder, RadioControl &radio, RecordingLamps &lamps)
    : m_ctx(context)
    , m_encoder(encoder)
    , m_radio(radio)
    , m_lamps(lamps)
{
}

void ManualRecorder::ManualRecording()
{
    m_encoder.setStartEnabled(false);
    m_encoder.CreateEncoder();
    m_ctx.bManualRec = true;
    // A failed start leaves before the radio command, with bRecording and the lamps untouched.
    if (!m_encoder.StartEncoding(true))
        return;
    m_radio.RadioStartCommand();
    m_encoder.setStopEnabled(true);
    m_ctx.bRecording = true;
    m_lamps.setRecordingLamps(true);
}

void ManualRecorder::ManualRecordingStop()
{
    m_encoder.Command3_Click();
    m_ctx.bRecording = false;
    m_lamps.setRecordingLamps(false);
}
