/*
 * Carries the player window's requests to the settings window, the encoder run, the recorder, the
 * router mappings and the radio. It holds references only, so those objects must outlive it.
 */
#include "app/playerlinks.h"

#include "app/frmmain.h"
#include "encoder/encoderrun.h"
#include "network/portmapper.h"
#include "radio/radiocontrol.h"
#include "recording/manualrecorder.h"

#include <QAction>

PlayerLinks::PlayerLinks(frmMain &settings, EncoderRun &encoder, ManualRecorder &recorder,
    PortMapper &mappings, RadioControl &radio)
    : m_settings(settings)
    , m_encoder(encoder)
    , m_recorder(recorder)
    , m_mappings(mappings)
    , m_radio(radio)
{
}

void PlayerLinks::Apply()
{
    m_settings.Command1_Click();
}

void PlayerLinks::showSettingsWindow()
{
    // The preset boxes are refilled from the store before the window appears, which replaces text
    // typed there and not applied.
    m_settings.ReadPreset();
    m_settings.show();
    // A window that is already open behind others is not brought forward by show alone.
    m_settings.raise();
    m_settings.activateWindow();
}

void PlayerLinks::stopEncoder()
{
    m_encoder.Command3_Click();
}

void PlayerLinks::ManualRecording()
{
    m_recorder.ManualRecording();
}

void PlayerLinks::ManualRecordingStop()
{
    m_recorder.ManualRecordingStop();
}

void PlayerLinks::sleepNow()
{
    // Triggering the menu action runs the handler that Program connects to it, the same path as a
    // choice from the menu.
    m_settings.MSleep->trigger();
}

void PlayerLinks::DeleteMappingPort(const QString &strPort, const QString &strProtocol)
{
    m_mappings.DeleteMappingPort(strPort, strProtocol);
}

void PlayerLinks::CloseDevice()
{
    m_radio.CloseDevice();
}

// The settings window's close and unload steps end the program.
void PlayerLinks::unloadSettingsWindow()
{
    m_settings.close();
}
