#pragma once

#include <QString>

class WakeArmer;

// The wake-task component of newer Windows versions: registers a one-time task
// that runs a program at a time and may wake the computer.
class WakeTaskComponent
{
public:
    virtual ~WakeTaskComponent() = default;
    // startAt "yyyy/mm/dd hh:mm:ss", the program's Windows-style path, the task
    // name and the registering program's name. False when the call fails.
    virtual bool AddTask(const QString &startAt, const QString &program, const QString &taskName,
        const QString &programName)
        = 0;
};

// The component over the same job store as the task-scheduler tool: the task is
// kept as "<task name>.job" in the jobs folder, replacing an earlier one, and its
// wake is armed through the armer.
class JobStoreWakeTaskComponent : public WakeTaskComponent
{
public:
    JobStoreWakeTaskComponent(QString jobsFolder, WakeArmer &armer);
    bool AddTask(const QString &startAt, const QString &program, const QString &taskName,
        const QString &programName) override;

private:
    QString m_jobsFolder;
    WakeArmer &m_armer;
};
