#include "settings/settingsexit.h"

#include "core/appcontext.h"
#include "core/twips.h"
#include "encoder/terminateprocess.h"
#include "settings/settingswindowexit.h"
#include "settings/windowviews.h"

SettingsExit::SettingsExit(AppContext &context, SettingsView &settings, SettingsWindowExit &steps)
    : m_ctx(context)
    , m_settings(settings)
    , m_steps(steps)
{
}

void SettingsExit::Form_QueryUnload()
{
    // A hidden window still knows where it stands.
    const QPoint at = m_settings.windowPosition();
    m_ctx.ini.put(settings::SettingsWindowTop, twips::fromPixels(at.y()));
    m_ctx.ini.put(settings::SettingsWindowLeft, twips::fromPixels(at.x()));
    m_steps.TerminateByTitle(terminateprocess::ConverterTitle);
    if (m_steps.denySleepHookInstalled())
        m_steps.StopDenySleep();
    m_settings.hideWindow();
}

void SettingsExit::Form_Unload()
{
    m_steps.CloseDevice();
    // No hidden address-fetch window to unload: the address lookup that stands
    // in for it is part of the program and ends with it.
    m_ctx.ini.put(settings::HiddenInTray, QStringLiteral("0"));
    m_steps.endProcess();
}
