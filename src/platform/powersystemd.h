#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// systemd's D-Bus types for transient units (org.freedesktop.systemd1.Manager).
struct SystemdProperty {
    QString name;
    QDBusVariant value;
};
using SystemdProperties = QList<SystemdProperty>;

struct SystemdAuxUnit {
    QString name;
    SystemdProperties properties;
};
using SystemdAuxUnits = QList<SystemdAuxUnit>;

struct SystemdExecCommand {
    QString path;
    QStringList argv;
    bool ignoreFailure = false;
};
using SystemdExecCommands = QList<SystemdExecCommand>;

struct SystemdCalendarTimer {
    QString base;
    QString spec;
};
using SystemdCalendarTimers = QList<SystemdCalendarTimer>;

Q_DECLARE_METATYPE(SystemdProperty)
Q_DECLARE_METATYPE(SystemdAuxUnit)
Q_DECLARE_METATYPE(SystemdExecCommand)
Q_DECLARE_METATYPE(SystemdCalendarTimer)

QDBusArgument &operator<<(QDBusArgument &arg, const SystemdProperty &p);
const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdProperty &p);
QDBusArgument &operator<<(QDBusArgument &arg, const SystemdAuxUnit &u);
const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdAuxUnit &u);
QDBusArgument &operator<<(QDBusArgument &arg, const SystemdExecCommand &c);
const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdExecCommand &c);
QDBusArgument &operator<<(QDBusArgument &arg, const SystemdCalendarTimer &t);
const QDBusArgument &operator>>(const QDBusArgument &arg, SystemdCalendarTimer &t);

// Registers the types above with Qt D-Bus (once is enough; repeating is harmless).
void registerSystemdTypes();

// A one-time transient timer "<base>.timer" that wakes the system and starts
// "<base>.service", which runs the program as the calling user.
class SystemdWakeTimer
{
public:
    explicit SystemdWakeTimer(QDBusConnection bus);
    bool start(const QString &base, const QDateTime &when, const QString &program, QString *error);
    void stop(const QString &base);
    // Whether start() is allowed, asked without starting anything: systemd runs,
    // and this user is the superuser or polkit lets it manage units without a
    // password.
    bool mayStart() const;

private:
    QDBusConnection m_bus;
};
