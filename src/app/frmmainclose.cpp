// The end of the settings window, which is the end of the program, and its menus.
#include "app/frmabout.h"
#include "app/frmmain.h"
#include "core/appcontext.h"
#include "platform/messagebox.h"
#include "settings/settingsexit.h"
#include "settings/settingswindowexit.h"

#include <QCloseEvent>

namespace
{
// The help viewer's context for the table of contents.
constexpr int HelpContents = 0;
} // namespace

void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!m_exitSteps)
        return;
    SettingsExit exit(m_ctx, *this, *m_exitSteps);
    exit.Form_QueryUnload();
    exit.Form_Unload();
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
