#pragma once

#include "encoder/encoderdevices.h"

#include <QString>

// What start-up asks of the other subsystems. The program's implementation
// forwards to the encoder, the web server and the address lookup; tests fake it.
class Subsystems
{
public:
    virtual ~Subsystems() = default;

    // Whether the encoder's profile manager can be created.
    virtual bool encoderInstalled() = 0;
    virtual void InstallProfiles() = 0;
    virtual encoderdevices::ChoiceList EnumAudioDevices() = 0;
    virtual encoderdevices::ChoiceList ListQualities() = 0;
    virtual void TerminateByTitle(const QString &title) = 0;
    virtual void InitWebServer() = 0;
    // The router mappings are added 10 s from now, and retried until they succeed.
    virtual void armFirstMapping() = 0;
    // An address, or "Failed".
    virtual QString GetLanAddress() = 0;
    // An address, or "Error".
    virtual QString GetReachableAddress() = 0;
};
