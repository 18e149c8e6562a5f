#include "app/desktophelp.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void DesktopHelp::openHelp(int)
{
    // The desktop would report a missing file in a window of its own.
    if (!QFileInfo(m_helpFile).isFile())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile));
}
