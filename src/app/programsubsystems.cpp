#include "app/programsubsystems.h"

#include "app/appcontext.h"
#include "platform/encoder/wmencoder.h"

#include <QComboBox>

bool ProgramSubsystems::encoderInstalled()
{
    return WMEncProfileManager::create(m_ctx.programDir) != nullptr;
}

void ProgramSubsystems::InstallProfiles() {}

void ProgramSubsystems::EnumAudioDevices(QComboBox &) {}

void ProgramSubsystems::ListQualities(QComboBox &) {}

void ProgramSubsystems::TerminateByTitle(const QString &) {}

void ProgramSubsystems::InitWebServer() {}

// The address lookups are not built yet: both report that no address was found.
QString ProgramSubsystems::GetLanAddress()
{
    return QStringLiteral("Failed");
}

QString ProgramSubsystems::GetReachableAddress()
{
    return QStringLiteral("Error");
}
