// Fakes of the batch runner, wake component, power management and sleep blocker.
#pragma once

#include "platform/batchrunner.h"
#include "platform/power.h"
#include "platform/powerwakelet.h"

#include <QFile>
#include <QStringList>

// A batch that "runs" for a few polls and keeps what the batch file held at its
// start; like the real runner it starts no second batch while one runs.
class FakeBatchRunner : public BatchRunner
{
public:
    bool start(const QString &batchFile, const QString &accountPassword) override
    {
        ++starts;
        QFile file(batchFile);
        if (file.open(QIODevice::ReadOnly))
            contents = file.readAll();
        password = accountPassword;
        permissions = file.permissions()
            & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        if (!startSucceeds || pollsLeft > 0)
            return false;
        pollsLeft = runningPolls;
        runs.append(contents);
        return true;
    }
    bool isRunning() const override
    {
        ++polls;
        return pollsLeft-- > 0;
    }
    bool succeeded() const override { return result; }

    bool startSucceeds = true;
    bool result = true; // what the batch's last program ended with
    int runningPolls = 3;
    int starts = 0;
    mutable int polls = 0;
    mutable int pollsLeft = 0;
    QByteArray contents;
    QString password;
    QList<QByteArray> runs; // the batch files of the starts that ran
    QFileDevice::Permissions permissions;
};

class FakeWakeTaskComponent : public WakeTaskComponent
{
public:
    bool AddTask(const QString &startAt, const QString &program, const QString &taskName,
        const QString &programName) override
    {
        calls.append(QStringList { startAt, program, taskName, programName });
        return result;
    }
    bool result = true;
    QList<QStringList> calls;
};

class FakePower : public PowerManagement
{
public:
    bool enableShutdownPrivilege(bool suspend) override
    {
        privilegeAsked.append(suspend);
        return privilege;
    }
    bool SetSystemPowerState(bool suspend, bool force) override
    {
        states.append(suspend);
        forced = force;
        return true;
    }
    bool privilege = true;
    QList<bool> privilegeAsked;
    QList<bool> states; // true: suspend, false: hibernate
    bool forced = false;
};

class FakeSleepBlocker : public SleepBlocker
{
public:
    void hold() override { held = true; }
    void release() override { held = false; }
    bool held = false;
};
