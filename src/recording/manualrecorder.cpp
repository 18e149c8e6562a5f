#include "recording/manualrecorder.h"

#include "app/frmmain.h"
#include "core/appcontext.h"
#include "encoder/encoderrun.h"
#include "player/frmdesign.h"
#include "radio/radiocontrol.h"

#include <QLabel>
#include <QPushButton>

ManualRecorder::ManualRecorder(AppContext &context, frmMain &window, frmDesign &player,
    EncoderRun &encoder, RadioControl &radio)
    : m_ctx(context)
    , m_window(window)
    , m_player(player)
    , m_encoder(encoder)
    , m_radio(radio)
{
}

void ManualRecorder::ManualRecording()
{
    m_window.Command2->setEnabled(false);
    m_encoder.CreateEncoder();
    m_ctx.bManualRec = true;
    m_encoder.StartEncoding(true);
    m_radio.RadioStartCommand();
    m_window.Command3->setEnabled(true);
    m_ctx.bRecording = true;
    setRecordingLamps(true);
}

void ManualRecorder::ManualRecordingStop()
{
    m_encoder.Command3_Click();
    m_ctx.bRecording = false;
    setRecordingLamps(false);
}

void ManualRecorder::setRecordingLamps(bool lit)
{
    frmDesign::setLabelColor(
        m_window.lblRecording, lit ? QColor(255, 0, 0) : QColor(255, 255, 255));
    frmDesign::setLabelColor(m_player.Label7, lit ? frmDesign::RedLit : frmDesign::RedUnlit);
}
