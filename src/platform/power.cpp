/*
 * Asks systemd-logind over D-Bus to put the computer to sleep or to keep it awake, and looks up
 * the user's name. Both classes build their calls with one helper and do nothing without a
 * connected bus. The sleep lock lives as long as the file descriptor that logind hands out: hold()
 * keeps it, release() or the destructor closes it.
 */
#include "platform/power.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <pwd.h>
#include <unistd.h>

namespace
{

QDBusMessage logindCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        method);
}

} // namespace

LogindPower::LogindPower(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

bool LogindPower::enableShutdownPrivilege(bool suspend)
{
    if (!m_bus.isConnected())
        return false;
    const QDBusReply<QString> answer = m_bus.call(
        logindCall(suspend ? QStringLiteral("CanSuspend") : QStringLiteral("CanHibernate")));
    // "challenge" would need someone to authenticate, which a sleep after a
    // recording cannot wait for.
    return answer.isValid() && answer.value() == QLatin1String("yes");
}

bool LogindPower::SetSystemPowerState(bool suspend, bool force)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call
        = logindCall(suspend ? QStringLiteral("Suspend") : QStringLiteral("Hibernate"));
    // logind's argument is "interactive", the reverse of force: with force it may not ask for a
    // password.
    call << !force;
    return m_bus.call(call).type() == QDBusMessage::ReplyMessage;
}

LogindSleepBlocker::LogindSleepBlocker(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

LogindSleepBlocker::~LogindSleepBlocker()
{
    release();
}

void LogindSleepBlocker::hold()
{
    // A second hold would overwrite the descriptor, and the first lock could no longer be
    // released.
    if (m_fd >= 0 || !m_bus.isConnected())
        return;
    QDBusMessage call = logindCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Vantolo") << QStringLiteral("録音中")
         << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_bus.call(call);
    // The reply closes its own descriptor when it goes away, so a duplicate has to keep the lock.
    if (reply.isValid() && reply.value().isValid())
        m_fd = ::dup(reply.value().fileDescriptor());
}

void LogindSleepBlocker::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QString systemUserName()
{
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}
