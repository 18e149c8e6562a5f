/*
 * Opens the stored local help file, whatever context number is given.
 */
#include "platform/desktophelp.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopHelp::openHelp(int)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile));
}
