#pragma once

#include "encoder/encoderdevices.h"
#include "settings/applyservices.h"

#include <QString>

// What the settings window asks of the other subsystems, at start-up and in its
// handlers. The program's implementation forwards to the encoder, the web
// server, the router mappings and the address lookup; tests fake it.
class Subsystems : public PortMappings, public QualityChoice, public WebServing
{
public:
    // Whether the encoder's profile manager can be created.
    virtual bool encoderInstalled() = 0;
    virtual void InstallProfiles() = 0;
    virtual encoderdevices::ChoiceList EnumAudioDevices() = 0;
    virtual encoderdevices::ChoiceList ListQualities() = 0;
    virtual void TerminateByTitle(const QString &title) = 0;
    // An address, or "Failed".
    virtual QString GetLanAddress() = 0;
    // An address, or "Error".
    virtual QString GetReachableAddress() = 0;
    // Opens a page in the desktop's browser.
    virtual void openInBrowser(const QString &url) = 0;
};
