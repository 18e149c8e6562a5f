#pragma once

#include "settings/settingswindowexit.h"
#include "settings/subsystems.h"

class AddressLookup;
class AppContext;
class DenySleep;
class Mp3Capability;
class PortMapper;
class ProcessWindows;
class RadioControl;
class WebServer;

// The settings window's links, for start-up, its handlers and its end: the
// encoder's installation, the web server, the addresses, the router mappings,
// the MP3 check, the running processes, the radio and the deny-sleep hook.
class SettingsLinks : public Subsystems, public SettingsWindowExit
{
public:
    SettingsLinks(AppContext &context, WebServer &web, AddressLookup &addresses,
        PortMapper &mappings, Mp3Capability &mp3, ProcessWindows &processWindows,
        RadioControl &radio, DenySleep &denySleep);

    // Subsystems
    bool encoderInstalled() override;
    void InstallProfiles() override;
    encoderdevices::ChoiceList EnumAudioDevices() override;
    encoderdevices::ChoiceList ListQualities() override;
    void TerminateByTitle(const QString &title) override;
    QString GetLanAddress() override;
    QString GetReachableAddress() override;
    void openInBrowser(const QString &url) override;
    void putCredentialsInForce(const QString &user, const QString &password) override;
    void InitWebServer() override;
    void removeMappings() override;
    void armFirstMapping() override;
    Result qualityChosen(const QString &quality) override;

    // SettingsWindowExit (TerminateByTitle as above)
    bool denySleepHookInstalled() const override;
    void StopDenySleep() override;
    void CloseDevice() override;
    // Leaving the event loops ends the program: no handler runs after this, and
    // the files still open (a running archive) close as the program object goes.
    void endProcess() override;

private:
    AppContext &m_ctx;
    WebServer &m_web;
    AddressLookup &m_addresses;
    PortMapper &m_mappings;
    Mp3Capability &m_mp3;
    ProcessWindows &m_processWindows;
    RadioControl &m_radio;
    DenySleep &m_denySleep;
};
