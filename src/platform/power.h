#pragma once

#include <QDBusConnection>
#include <QString>

// Putting the computer to sleep. On Linux, systemd-logind does it; whether it
// would allow this program to sleep stands for the shutdown privilege.
class PowerManagement
{
public:
    virtual ~PowerManagement() = default;
    // The privilege step: true when the system lets this program hibernate
    // (suspend false) or suspend (suspend true) without asking anyone.
    virtual bool enableShutdownPrivilege(bool suspend) = 0;
    // Hibernates or suspends. force: do not ask the user.
    virtual bool SetSystemPowerState(bool suspend, bool force) = 0;
};

class LogindPower : public PowerManagement
{
public:
    explicit LogindPower(QDBusConnection bus = QDBusConnection::systemBus());
    bool enableShutdownPrivilege(bool suspend) override;
    bool SetSystemPowerState(bool suspend, bool force) override;

private:
    QDBusConnection m_bus;
};

// Keeps the system from sleeping while held.
class SleepBlocker
{
public:
    virtual ~SleepBlocker() = default;
    virtual void hold() = 0;
    virtual void release() = 0;
};

// A logind "sleep" inhibitor in block mode: logind refuses every sleep request
// while it is held. Without a bus nothing is held.
class LogindSleepBlocker : public SleepBlocker
{
public:
    explicit LogindSleepBlocker(QDBusConnection bus = QDBusConnection::systemBus());
    ~LogindSleepBlocker() override;
    void hold() override;
    void release() override;
    bool held() const { return m_fd >= 0; }

private:
    QDBusConnection m_bus;
    int m_fd = -1;
};

// The name of the user who runs the program; empty when it cannot be found.
QString systemUserName();
