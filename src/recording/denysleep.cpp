#include "recording/denysleep.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

LogindDenySleep::~LogindDenySleep()
{
    StopDenySleep();
}

void LogindDenySleep::StartDenySleep()
{
    bDenySleep = true;
    if (m_inhibitorFd >= 0)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        bus);
    QDBusReply<QDBusUnixFileDescriptor> reply
        = logind.call(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("Vantolo"),
            QStringLiteral("録音中"), QStringLiteral("block"));
    if (reply.isValid() && reply.value().isValid())
        m_inhibitorFd = ::dup(reply.value().fileDescriptor());
}

void LogindDenySleep::StopDenySleep()
{
    bDenySleep = false;
    if (m_inhibitorFd >= 0) {
        ::close(m_inhibitorFd);
        m_inhibitorFd = -1;
    }
}
