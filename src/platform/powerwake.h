#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

// A scheduled wake job: its settings as the task-scheduler tool was given them
// (trigger and job properties, "Key=Value"), the account it runs under (never
// the password) and how its wake was armed.
struct WakeJob {
    QString value(const QString &key) const;
    void set(const QString &key, const QString &value);

    // The one-time start from StartDate ("m/d/yyyy") and StartTime ("hh:mm");
    // invalid when either is missing or malformed.
    QDateTime startTime() const;
    // ApplicationName as a path of this system.
    QString program() const;

    QList<QPair<QString, QString>> values;
};

// A Windows-style path ("folder\Startup.exe") as a path of this system: the
// separators turned around, and ".exe" left out when only the name without it exists.
QString localProgramPath(const QString &windowsPath);

// The folder of job files ("<name>", one "Key=Value" per line, UTF-8).
class WakeJobStore
{
public:
    explicit WakeJobStore(QString folder);
    std::optional<WakeJob> load(const QString &name) const;
    bool save(const QString &name, const WakeJob &job) const;
    bool remove(const QString &name) const;

    // The jobs folder of a program folder.
    static QString folderOf(const QString &programDir);
    static inline const QString FolderName = QStringLiteral("Tasks");

private:
    QString m_folder;
};

// Arms and disarms the one-time wake of a job.
class WakeArmer
{
public:
    virtual ~WakeArmer() = default;
    // Arms a wake at the time that runs the program. Gives how it was armed, or
    // the empty text with the reason in *error.
    virtual QString arm(
        const QString &jobName, const QDateTime &when, const QString &program, QString *error)
        = 0;
    virtual void disarm(const QString &jobName, const QString &how) = 0;
    // Whether arm() can succeed for this user, asked without arming anything.
    virtual bool mayArm() const = 0;
};

// The real wake: a transient systemd timer with WakeSystem=true on the system
// manager, or else the RTC wake alarm when it is writable.
class SystemWakeArmer : public WakeArmer
{
public:
    QString arm(const QString &jobName, const QDateTime &when, const QString &program,
        QString *error) override;
    void disarm(const QString &jobName, const QString &how) override;
    bool mayArm() const override;
};

// Arms nothing real: appends what it would arm to a file (for tests).
class RecordingWakeArmer : public WakeArmer
{
public:
    explicit RecordingWakeArmer(QString logFile);
    QString arm(const QString &jobName, const QDateTime &when, const QString &program,
        QString *error) override;
    void disarm(const QString &jobName, const QString &how) override;
    // When the file can be written.
    bool mayArm() const override;

private:
    bool append(const QString &line, QString *error);
    QString m_logFile;
};

// The recording armer when VANTOLO_WAKE_RECORD names a file, the real one otherwise.
std::unique_ptr<WakeArmer> createWakeArmer();

// Replaces the stored job of that name: its old wake is disarmed, the new one
// armed when the job has a start, and the job is saved even when arming fails.
// False with the reason in *error when the job could not be armed or saved; a
// job that could not be saved leaves the old one as it was, its wake armed again.
bool replaceWakeJob(
    const WakeJobStore &store, WakeArmer &armer, const QString &name, WakeJob job, QString *error);

// Deletes the stored job and disarms its wake; a missing job is no failure.
void deleteWakeJob(const WakeJobStore &store, WakeArmer &armer, const QString &name);
