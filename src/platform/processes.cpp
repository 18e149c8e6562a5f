#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <optional>

#include <csignal>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace
{

struct ProcStat {
    QString name;
    char state = 0;
    quint64 startTime = 0;
};

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold blanks and
// parentheses, so it ends at the last ')'. The start time is field 22.
std::optional<ProcStat> readStat(qint64 pid)
{
    const QByteArray text = readProcFile(pid, "stat");
    const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // fields[0] is field 3 (state); field 22 is fields[19].
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    ProcStat s;
    s.name = QString::fromUtf8(text.mid(open + 1, close - open - 1));
    s.state = fields[0].at(0);
    s.startTime = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return s;
}

// The real user id from /proc/<pid>/status, or -1.
qint64 realUid(qint64 pid)
{
    for (const QByteArray &line : readProcFile(pid, "status").split('\n')) {
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            bool ok = false;
            const qint64 uid = ids.value(0).toLongLong(&ok);
            return ok ? uid : -1;
        }
    }
    return -1;
}

bool ended(char state)
{
    return state == 'Z' || state == 'X' || state == 'x';
}

} // namespace

QList<ProcessWindow> LinuxProcessWindows::topLevelWindows()
{
    const qint64 me = qint64(getuid());
    QList<ProcessWindow> windows;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        // A process that ends while it is read is simply left out.
        const std::optional<ProcStat> stat = readStat(pid);
        if (!stat || ended(stat->state) || realUid(pid) != me)
            continue;
        windows.append({ pid, stat->startTime, stat->name });
    }
    std::sort(windows.begin(), windows.end(), [](const ProcessWindow &a, const ProcessWindow &b) {
        return a.startTime != b.startTime ? a.startTime > b.startTime : a.pid > b.pid;
    });
    return windows;
}

bool LinuxProcessWindows::terminateIfWindow(const ProcessWindow &window)
{
    if (window.pid <= 0)
        return false;
    const int fd = pidfd_open(pid_t(window.pid), 0);
    if (fd < 0)
        return false;
    // Checked after the descriptor is held, so it names this very process: a
    // process that ended in between (and a new one with its number) is left alone.
    const std::optional<ProcStat> stat = readStat(window.pid);
    bool done = false;
    if (stat && !ended(stat->state) && stat->startTime == window.startTime)
        done = pidfd_send_signal(fd, SIGKILL, nullptr, 0) == 0;
    close(fd);
    return done;
}

bool DetachedLauncher::open(const QString &program, const QString &parameters)
{
    return QProcess::startDetached(program, QProcess::splitCommand(parameters));
}
