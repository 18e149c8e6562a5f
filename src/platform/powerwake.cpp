/*
 * Keeps wake-up jobs as files of key=value lines and gets the computer to wake for them.
 * replaceWakeJob() and deleteWakeJob() tie the two halves together: a store loads and saves the
 * job, an armer sets or cancels its wake. arm() gives back a word for the way it used, which is
 * saved in the job under Armed; a later disarm() needs that word to undo the same way. An empty
 * word means that nothing is armed. createWakeArmer() picks between the real system and an armer
 * that only writes a log.
 */
#include "platform/powerwake.h"

#include "platform/powersystemd.h"
#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>

namespace
{

const QString RtcAlarm = QStringLiteral("/sys/class/rtc/rtc0/wakealarm");

bool writeRtc(const QString &text)
{
    QFile file(RtcAlarm);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toLatin1() + '\n';
    // write() may only fill QFile's buffer; the flush hands the text to the kernel, whose refusal
    // shows up here.
    return file.write(bytes) == bytes.size() && file.flush();
}

// Makes a name that is valid for a systemd unit: "Morning News.job" gives "vantolo-Morning_News".
// Arming and disarming must both go through it to meet the same timer.
QString unitBase(const QString &jobName)
{
    QString base = jobName;
    if (base.endsWith(QLatin1String(".job"), Qt::CaseInsensitive))
        base.chop(4);
    for (QChar &ch : base)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != QLatin1Char('-'))
            ch = QLatin1Char('_');
    return QStringLiteral("vantolo-") + base;
}

} // namespace

// The first match counts, whatever its case. A missing key and an empty value look the same to the
// caller.
QString WakeJob::value(const QString &key) const
{
    for (const auto &pair : values)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    return {};
}

// Overwrites the first match in place, so the order of the keys and their spelling survive a save.
void WakeJob::set(const QString &key, const QString &value)
{
    for (auto &pair : values)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    values.append({ key, value });
}

// Month comes first in the date, and the seconds of the time are optional. If either part is
// missing or malformed the result is invalid, which replaceWakeJob() tests for.
QDateTime WakeJob::startTime() const
{
    const QDate date
        = QDate::fromString(value(QStringLiteral("StartDate")), QStringLiteral("M/d/yyyy"));
    const QString timeText = value(QStringLiteral("StartTime"));
    QTime time = QTime::fromString(timeText, QStringLiteral("H:mm"));
    if (!time.isValid())
        time = QTime::fromString(timeText, QStringLiteral("H:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString WakeJob::program() const
{
    // systemd runs only programs given by an absolute path.
    return QFileInfo(localProgramPath(value(QStringLiteral("ApplicationName")))).absoluteFilePath();
}

// Turns "dir\tool.exe" into "dir/tool.exe", and into "dir/tool" when only that file exists. If
// neither exists, the name keeps its ending.
QString localProgramPath(const QString &windowsPath)
{
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo::exists(path) && path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
        && QFileInfo::exists(path.chopped(4)))
        path.chop(4);
    return path;
}

WakeJobStore::WakeJobStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString WakeJobStore::folderOf(const QString &programDir)
{
    return programDir + QLatin1Char('/') + FolderName;
}

std::optional<WakeJob> WakeJobStore::load(const QString &name) const
{
    QFile file(QDir(m_folder).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    WakeJob job;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Only the first '=' separates, so "Title=a=b" gives the value "a=b". Lines without a key,
        // such as the empty one after the last newline, are dropped.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            job.values.append(
                { QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)) });
    }
    return job;
}

bool WakeJobStore::save(const QString &name, const WakeJob &job) const
{
    if (!QDir().mkpath(m_folder))
        return false;
    QByteArray bytes;
    for (const auto &pair : job.values) {
        QString value = pair.second;
        // A line break in a value would make load() read the rest as another line.
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        bytes += pair.first.toUtf8() + '=' + value.toUtf8() + '\n';
    }
    const QString path = QDir(m_folder).filePath(name);
    wholefile::removeLeftovers(path);
    return wholefile::replace(path, bytes, 0644);
}

bool WakeJobStore::remove(const QString &name) const
{
    return QFile::remove(QDir(m_folder).filePath(name));
}

QString SystemWakeArmer::arm(
    const QString &jobName, const QDateTime &when, const QString &program, QString *error)
{
    QString systemdError;
    SystemdWakeTimer timer(QDBusConnection::systemBus());
    if (timer.start(unitBase(jobName), when, program, &systemdError))
        return QStringLiteral("systemd");
    // The old alarm is cleared first because the kernel refuses a new time while one is pending.
    // This way only wakes the machine; the program is not started by it.
    if (QFileInfo(RtcAlarm).isWritable() && writeRtc(QStringLiteral("0"))
        && writeRtc(QString::number(when.toSecsSinceEpoch())))
        return QStringLiteral("rtc");
    *error = QStringLiteral("no wake could be armed (systemd: %1; RTC alarm not writable)")
                 .arg(systemdError);
    return {};
}

void SystemWakeArmer::disarm(const QString &jobName, const QString &how)
{
    if (how == QLatin1String("systemd"))
        SystemdWakeTimer(QDBusConnection::systemBus()).stop(unitBase(jobName));
    else if (how == QLatin1String("rtc"))
        writeRtc(QStringLiteral("0"));
}

// Only looks at permissions, so arm() can still fail after a true.
bool SystemWakeArmer::mayArm() const
{
    // The ways that arm() tries, in its order.
    return SystemdWakeTimer(QDBusConnection::systemBus()).mayStart()
        || QFileInfo(RtcAlarm).isWritable();
}

RecordingWakeArmer::RecordingWakeArmer(QString logFile)
    : m_logFile(std::move(logFile))
{
}

// A null error is allowed, as disarm() has nowhere to report to.
bool RecordingWakeArmer::append(const QString &line, QString *error)
{
    QFile file(m_logFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(m_logFile);
        return false;
    }
    file.write(line.toUtf8() + '\n');
    return true;
}

QString RecordingWakeArmer::arm(
    const QString &jobName, const QDateTime &when, const QString &program, QString *error)
{
    if (!append(QStringLiteral("arm %1 %2 %3")
                    .arg(jobName, when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), program),
            error))
        return {};
    // Must not be empty, or replaceWakeJob() would take it for a failure.
    return QStringLiteral("record");
}

void RecordingWakeArmer::disarm(const QString &jobName, const QString &how)
{
    append(QStringLiteral("disarm %1 %2").arg(jobName, how), nullptr);
}

// A log that does not exist yet will be created by append(), which needs a writable folder.
bool RecordingWakeArmer::mayArm() const
{
    const QFileInfo log(m_logFile);
    return log.exists() ? log.isFile() && log.isWritable()
                        : QFileInfo(log.absolutePath()).isWritable();
}

std::unique_ptr<WakeArmer> createWakeArmer()
{
    // The variable's value is the path of the log.
    if (qEnvironmentVariableIsSet("VANTOLO_WAKE_RECORD"))
        return std::make_unique<RecordingWakeArmer>(qEnvironmentVariable("VANTOLO_WAKE_RECORD"));
    return std::make_unique<SystemWakeArmer>();
}

// Cancels the old wake, arms the new one, then saves the job. A bad or past start, or a failed
// arming, still saves the job, only without a wake, and returns false with the reason in error.
bool replaceWakeJob(
    const WakeJobStore &store, WakeArmer &armer, const QString &name, WakeJob job, QString *error)
{
    // The old job stays saved until the new one replaces it: a job that cannot be
    // saved (a full disk) leaves the old one, with its wake armed again.
    const std::optional<WakeJob> old = store.load(name);
    const QString oldHow = old ? old->value(QStringLiteral("Armed")) : QString();
    // This must come before the new arming: both wakes can share one timer name or the one RTC
    // alarm, so a later disarm would cancel the new wake.
    if (!oldHow.isEmpty())
        armer.disarm(name, oldHow);
    bool ok = true;
    QString how;
    const QDateTime when = job.startTime();
    // Tells a job with no start at all, which is saved unarmed and counts as success, from one
    // whose start cannot be read.
    const bool hasStart = !job.value(QStringLiteral("StartDate")).isEmpty()
        || !job.value(QStringLiteral("StartTime")).isEmpty();
    if (hasStart && !when.isValid()) {
        *error = QStringLiteral("the start is not a date and time");
        ok = false;
    } else if (when.isValid() && when <= QDateTime::currentDateTime()) {
        *error = QStringLiteral("the start has passed");
        ok = false;
    } else if (when.isValid() && job.value(QStringLiteral("Disabled")) != QLatin1String("1")) {
        // Skipped for a job with Disabled set to 1, which is saved without a wake and is no error.
        how = armer.arm(name, when, job.program(), error);
        ok = !how.isEmpty();
    }
    // Set even when empty, so that an Armed value the caller passed in does not outlive the wake
    // it stood for.
    job.set(QStringLiteral("Armed"), how);
    if (!store.save(name, job)) {
        *error = QStringLiteral("cannot save the job %1: %2").arg(name, qt_error_string(errno));
        // Without a saved job nothing would remember how to cancel this wake.
        if (how.size())
            armer.disarm(name, how);
        const QDateTime oldWhen = old ? old->startTime() : QDateTime();
        // A start that has passed meanwhile is not armed again.
        if (!oldHow.isEmpty() && oldWhen > QDateTime::currentDateTime()) {
            QString ignored;
            // Its error goes to a dummy, so the caller still sees why saving failed.
            armer.arm(name, oldWhen, old->program(), &ignored);
        }
        return false;
    }
    return ok;
}

void deleteWakeJob(const WakeJobStore &store, WakeArmer &armer, const QString &name)
{
    const std::optional<WakeJob> old = store.load(name);
    if (!old)
        return;
    // The way of arming is known only from the file, so the wake is cancelled before the file is
    // removed.
    const QString how = old->value(QStringLiteral("Armed"));
    if (!how.isEmpty())
        armer.disarm(name, how);
    store.remove(name);
}
