#pragma once

#include <QString>

class AppContext;
class BatchRunner;
class WakeTaskComponent;

// The next wake time and the one-time task that wakes the computer for it.
class WakeUp
{
public:
    WakeUp(AppContext &context, BatchRunner &batch, WakeTaskComponent &component);

    // Finds the earliest coming start of all reservations, less the lead time,
    // and leaves it in the three texts below.
    void GetNearestResumeDate();

    // Registers the wake task ResumeVL.job. True when the task was saved with its
    // wake armed (or with no start, when nothing is reserved): the batch file was
    // written and run, and the tool ended with success; on the component path, the
    // component's result. False on any failure, also a wake that could not be armed.
    bool RegisterWakeTask(
        const QString &date, const QString &time, const QString &userName, const QString &password);

    // With wake-up on, registers the task for the next wake time when that lies
    // at least 2 minutes ahead. True when RegisterWakeTask was called and succeeded,
    // so that the computer may sleep: it will wake for the next reservation.
    bool renewWakeTask();

    // Registers the task for the next wake time, whatever it is (sleep now).
    void registerForNextReservation();

    // "yyyy/mm/dd hh:mm", or the far-future marker when nothing is reserved.
    QString strResumeAt;
    // "m/d/yyyy" and "hh:mm"; both empty when nothing is reserved.
    QString strResumeDate;
    QString strResumeTime;

    static inline const QString FarFuture = QStringLiteral("2099/12/31 23:59");
    static inline const QString BatchName = QStringLiteral("AddTask.bat");
    // The task-scheduler tool that the batch runs, and the program the task starts;
    // both in the program folder (the launcher without ".exe" on this system).
    static inline const QString JobTool = QStringLiteral("jt.exe");
    static inline const QString Launcher = QStringLiteral("Startup");

    // The three lines of AddTask.bat, in the ANSI code page with CR LF.
    static QByteArray wakeTaskBatch(const QString &programDir, const QString &date,
        const QString &time, const QString &userName, const QString &password);

    // The first text handed to the component: "yyyy/mm/dd hh:mm:ss".
    static QString componentStartText(const QString &date, const QString &time);

private:
    AppContext &m_ctx;
    BatchRunner &m_batch;
    WakeTaskComponent &m_component;
    bool m_waitingForBatch = false;
};
