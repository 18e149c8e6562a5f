/*
 * Turns the text into a QUrl for Qt's desktop handler; the caller gets no result.
 */
#include "app/systemdesktopshell.h"

#include <QDesktopServices>
#include <QUrl>

void SystemDesktopShell::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}
