/*
 * Arms and cancels a one-time wake-up by asking systemd over D-Bus for a transient timer and a
 * service with the same base name. The stream operators turn the plain structs into the structures
 * of systemd's interface, and the constructor registers them before a call can carry them. start()
 * first stops a timer of that name, then sends timer and service in one call; the timer starts the
 * service because their names match. mayStart() only asks and changes nothing.
 */
#include "platform/powersystemd.h"

#include "platform/polkit.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace
{

const QString Service = QStringLiteral("org.freedesktop.systemd1");
const QString Path = QStringLiteral("/org/freedesktop/systemd1");
const QString Manager = QStringLiteral("org.freedesktop.systemd1.Manager");

template <typename T> QDBusVariant variant(const T &value)
{
    return QDBusVariant(QVariant::fromValue(value));
}

QString userName()
{
    const passwd *pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

} // namespace

// Writes the D-Bus structure (sv). The order of the fields is the wire format, so the reading
// operator must keep the same one.
QDBusArgument &operator<<(QDBusArgument &arg, const SystemdProperty &p)
{
    arg.beginStructure();
    arg << p.name << p.value;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdProperty &p)
{
    arg.beginStructure();
    arg >> p.name >> p.value;
    arg.endStructure();
    return arg;
}

// Writes (sa(sv)): the unit's name, then its properties through the operator above.
QDBusArgument &operator<<(QDBusArgument &arg, const SystemdAuxUnit &u)
{
    arg.beginStructure();
    arg << u.name << u.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdAuxUnit &u)
{
    arg.beginStructure();
    arg >> u.name >> u.properties;
    arg.endStructure();
    return arg;
}

// Writes (sasb): the path, the argument list and the flag.
QDBusArgument &operator<<(QDBusArgument &arg, const SystemdExecCommand &c)
{
    arg.beginStructure();
    arg << c.path << c.argv << c.ignoreFailure;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdExecCommand &c)
{
    arg.beginStructure();
    arg >> c.path >> c.argv >> c.ignoreFailure;
    arg.endStructure();
    return arg;
}

// Writes (ss): the kind of timer and its time.
QDBusArgument &operator<<(QDBusArgument &arg, const SystemdCalendarTimer &t)
{
    arg.beginStructure();
    arg << t.base << t.spec;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdCalendarTimer &t)
{
    arg.beginStructure();
    arg >> t.base >> t.spec;
    arg.endStructure();
    return arg;
}

// The lists need their own registration beside their elements, because the calls carry them as
// arrays.
void registerSystemdTypes()
{
    qDBusRegisterMetaType<SystemdProperty>();
    qDBusRegisterMetaType<SystemdProperties>();
    qDBusRegisterMetaType<SystemdAuxUnit>();
    qDBusRegisterMetaType<SystemdAuxUnits>();
    qDBusRegisterMetaType<SystemdExecCommand>();
    qDBusRegisterMetaType<SystemdExecCommands>();
    qDBusRegisterMetaType<SystemdCalendarTimer>();
    qDBusRegisterMetaType<SystemdCalendarTimers>();
}

SystemdWakeTimer::SystemdWakeTimer(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    registerSystemdTypes();
}

bool SystemdWakeTimer::start(
    const QString &base, const QDateTime &when, const QString &program, QString *error)
{
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("no D-Bus connection");
        return false;
    }
    // A timer of an earlier job with this name would make the new one fail.
    stop(base);

    // The full date makes OnCalendar match once; 6:30 is written as 06:30:00. WakeSystem lets the
    // timer wake a suspended machine, and without RemainAfterElapse systemd unloads the timer once
    // it has fired.
    const SystemdProperties timer {
        { QStringLiteral("Description"), variant(QStringLiteral("Vantolo wake-up")) },
        { QStringLiteral("TimersCalendar"),
            variant(SystemdCalendarTimers { { QStringLiteral("OnCalendar"),
                when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) } }) },
        { QStringLiteral("WakeSystem"), variant(true) },
        { QStringLiteral("RemainAfterElapse"), variant(false) },
    };
    // The program is also its own argv[0] and gets no further arguments. The true is
    // ignoreFailure: a bad exit code does not mark the service as failed.
    SystemdProperties service {
        { QStringLiteral("Description"), variant(QStringLiteral("Vantolo wake-up launcher")) },
        { QStringLiteral("ExecStart"),
            variant(SystemdExecCommands { { program, { program }, true } }) },
        { QStringLiteral("WorkingDirectory"), variant(QFileInfo(program).absolutePath()) },
    };
    const QString user = userName();
    if (!user.isEmpty())
        service.append({ QStringLiteral("User"), variant(user) });

    QDBusMessage call = QDBusMessage::createMethodCall(
        Service, Path, Manager, QStringLiteral("StartTransientUnit"));
    // The service travels as an auxiliary unit: it is created along with the timer but not started
    // by this call. Mode "fail" refuses the start if it conflicts with a job already queued.
    call << base + QStringLiteral(".timer") << QStringLiteral("fail") << QVariant::fromValue(timer)
         << QVariant::fromValue(SystemdAuxUnits { { base + QStringLiteral(".service"), service } });
    const QDBusReply<QDBusObjectPath> reply = m_bus.call(call);
    if (!reply.isValid()) {
        *error = reply.error().message();
        return false;
    }
    return true;
}

// The reply is ignored, since start() also calls this when no such timer exists and systemd then
// answers with an error.
void SystemdWakeTimer::stop(const QString &base)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call
        = QDBusMessage::createMethodCall(Service, Path, Manager, QStringLiteral("StopUnit"));
    call << base + QStringLiteral(".timer") << QStringLiteral("replace");
    m_bus.call(call);
}

bool SystemdWakeTimer::mayStart() const
{
    // The connection is tested first because interface() is null without one.
    if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(Service))
        return false;
    // systemd asks polkit only for callers other than the superuser.
    return ::geteuid() == 0
        || polkitAllows(m_bus, QStringLiteral("org.freedesktop.systemd1.manage-units"));
}
