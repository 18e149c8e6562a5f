/*
 * Turns a request for a one-time run into a job of "Key=Value" settings and hands it to
 * replaceWakeJob, which saves it and arms its wake. The armer is only referenced, so it must
 * outlive the component.
 */
#include "platform/powerwakelet.h"

#include "platform/powerwake.h"

JobStoreWakeTaskComponent::JobStoreWakeTaskComponent(QString jobsFolder, WakeArmer &armer)
    : m_jobsFolder(std::move(jobsFolder))
    , m_armer(armer)
{
}

bool JobStoreWakeTaskComponent::AddTask(const QString &startAt, const QString &program,
    const QString &taskName, const QString &programName)
{
    WakeJob job;
    // The same trigger keys as the task-scheduler tool's, so one store serves both.
    const QDateTime when
        = QDateTime::fromString(startAt.trimmed(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // Seconds are dropped: "2024/03/05 07:08:30" gives StartDate 3/5/2024 and StartTime 07:08.
    if (when.isValid()) {
        job.set(QStringLiteral("StartDate"), when.date().toString(QStringLiteral("M/d/yyyy")));
        job.set(QStringLiteral("StartTime"), when.time().toString(QStringLiteral("HH:mm")));
    } else if (!startAt.trimmed().isEmpty()) {
        // A malformed time is kept as StartDate alone; without a StartTime the job has no start,
        // so no wake is armed.
        job.set(QStringLiteral("StartDate"), startAt.trimmed());
    }
    job.set(QStringLiteral("Type"), QStringLiteral("once"));
    job.set(QStringLiteral("ApplicationName"), program);
    job.set(QStringLiteral("Creator"), programName);
    job.set(QStringLiteral("SystemRequired"), QStringLiteral("1"));
    job.set(QStringLiteral("DeleteWhenDone"), QStringLiteral("1"));
    QString error;
    return replaceWakeJob(
        WakeJobStore(m_jobsFolder), m_armer, taskName + QStringLiteral(".job"), job, &error);
}
