#pragma once

#include "player/playerservices.h"

class EncoderRun;
class frmMain;
class ManualRecorder;
class PortMapper;
class RadioControl;

// The player window's links to the settings window, the encoder run, the
// recorder, the router mappings and the radio.
class PlayerLinks : public PlayerServices
{
public:
    PlayerLinks(frmMain &settings, EncoderRun &encoder, ManualRecorder &recorder,
        PortMapper &mappings, RadioControl &radio);

    // Runs Apply also while its button is disabled (the player's browser buttons
    // apply whenever the server does not listen).
    void Apply() override;
    void showSettingsWindow() override;
    void stopEncoder() override;
    void ManualRecording() override;
    void ManualRecordingStop() override;
    void sleepNow() override;
    void DeleteMappingPort(const QString &strPort, const QString &strProtocol) override;
    void CloseDevice() override;
    void unloadSettingsWindow() override;

private:
    frmMain &m_settings;
    EncoderRun &m_encoder;
    ManualRecorder &m_recorder;
    PortMapper &m_mappings;
    RadioControl &m_radio;
};
