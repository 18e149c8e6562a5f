// The end of the settings window, which is the end of the program, and its menus.
#include "app/frmabout.h"
#include "app/frmmain.h"
#include "app/settingswindowexit.h"
#include "core/appcontext.h"
#include "core/twips.h"
#include "encoder/terminateprocess.h"
#include "platform/messagebox.h"

#include <QCloseEvent>

namespace
{
// The help viewer's context for the table of contents.
constexpr int HelpContents = 0;
} // namespace

void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    Form_QueryUnload();
    Form_Unload();
}

void frmMain::Form_QueryUnload()
{
    // A hidden window still knows where it stands.
    m_ctx.ini.put(settings::SettingsWindowTop, twips::fromPixels(y()));
    m_ctx.ini.put(settings::SettingsWindowLeft, twips::fromPixels(x()));
    if (m_exitSteps) {
        m_exitSteps->TerminateByTitle(terminateprocess::ConverterTitle);
        if (m_exitSteps->denySleepHookInstalled())
            m_exitSteps->StopDenySleep();
    }
    hide();
}

void frmMain::Form_Unload()
{
    // No hidden address-fetch window to unload (see the player window's exit).
    if (m_exitSteps)
        m_exitSteps->CloseDevice();
    m_ctx.ini.put(settings::HiddenInTray, QStringLiteral("0"));
    if (m_exitSteps)
        m_exitSteps->endProcess();
}

void frmMain::MHelp1_Click()
{
    m_ctx.platform.help->openHelp(HelpContents);
}

void frmMain::MVersion_Click()
{
    if (!m_aboutBox) {
        m_aboutBox = new frmAbout(frmAbout::productPage(m_ctx.programDir));
        // The box has no owner window, so it goes at the latest with this window.
        connect(this, &QObject::destroyed, m_aboutBox, [box = m_aboutBox] { delete box; });
    }
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

frmAbout *frmMain::aboutBox() const
{
    return m_aboutBox;
}
