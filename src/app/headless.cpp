#include "app/headless.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace headless
{

namespace
{

QtMessageHandler qtOutput = nullptr;

// Qt's notes that are no concern of the user: that it made its own runtime
// folder because the session names none, and, where the windows are drawn
// offscreen, each window feature that this platform cannot draw (a window's
// shape, its size limits). Every other message goes out as Qt writes it.
bool noConcernOfTheUser(const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return true;
    return message.startsWith(QLatin1String("This plugin does not support")) && qGuiApp && active();
}

void writeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && noConcernOfTheUser(message))
        return;
    qtOutput(type, context, message);
}

} // namespace

void prepare()
{
    qtOutput = qInstallMessageHandler(writeQtMessage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool active()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void announce(int port, const QString &lanAddress, const QString &user, const QString &newPassword)
{
    QStringList lines;
    if (port != 0) {
        const QString suffix = (port == 80 ? QString() : QStringLiteral(":%1").arg(port))
            + QStringLiteral("/default.asp");
        QString pages = QStringLiteral("Vantolo: web pages at http://127.0.0.1") + suffix;
        if (lanAddress != QLatin1String("Failed") && !lanAddress.isEmpty())
            pages += QStringLiteral(" and http://") + lanAddress + suffix;
        lines << pages;
    }
    if (!newPassword.isEmpty())
        lines << QStringLiteral("Vantolo: user %1, password %2 (shown only this once)")
                     .arg(user, newPassword);
    if (lines.isEmpty())
        return;
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    fwrite(text.constData(), 1, size_t(text.size()), stdout);
    fflush(stdout);
}

} // namespace headless
