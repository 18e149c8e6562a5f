#pragma once

#include "core/iniedit.h"
#include "core/statusmodel.h"
#include "platform/registry.h"
#include "platform/regrw.h"

#include <QString>

class Clock;
class EncodingEngine;
class HelpViewer;
class MessageBoxes;
class OsVersionSource;
class SecretProtector;

// The platform services that the program reaches through interfaces. main()
// hands in the Linux implementations; tests hand in fakes.
struct Platform {
    MessageBoxes *messages = nullptr;
    HelpViewer *help = nullptr;
    Clock *clock = nullptr;
    OsVersionSource *osVersion = nullptr;
    SecretProtector *secrets = nullptr;
    EncodingEngine *encoding = nullptr;
};

// Program-wide state: the settings store, the registry and the values that
// several subsystems share. main() creates one; each test creates its own.
class AppContext
{
public:
    AppContext(QString programDir, Platform platform);

    const QString programDir;
    Platform platform;
    IniEdit ini;
    RegistryStore registryStore;
    RegRW reg;

    // The program's own executable in the program folder.
    static inline const QString ProgramFileName = QStringLiteral("vantolo");

    // A file in the program folder.
    QString programFile(const QString &name) const { return programDir + QLatin1Char('/') + name; }

    QString strOSVersion;
    bool bRecording = false;
    bool bManualRec = false;
    QString strRecTitle;
    bool bEncoding = false;
    bool bWebListening = false;
    int iCurPreset = -1;
    bool bIgnorePresetClick = false;
    // The end of the program was asked for: none of its further steps run.
    bool bEnded = false;

    // What the windows show and others read, with its change notifications.
    StatusModel status;
};
