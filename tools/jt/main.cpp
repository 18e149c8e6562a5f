// jt.exe: keeps scheduled wake jobs in the jobs folder beside it and arms their
// wake. Commands run in order on one active job:
//   /sd NAME...            delete jobs (and disarm their wakes)
//   /sc USER [PASSWORD]    the account of the active job (the password is not kept)
//   /ctj KEY=VALUE...      trigger of the active job (StartDate=m/d/yyyy StartTime=hh:mm ...)
//   /sj KEY=VALUE...       properties of the active job (ApplicationName=... ...)
//   /saj NAME              save the active job under NAME and arm its wake
//   /pj                    print the active job
// Exit status 0 when every command succeeded, 1 otherwise; each failure is one
// line on standard error.

#include "platform/powerwake.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace
{

bool isCommand(const QString &arg)
{
    return arg.startsWith(QLatin1Char('/'));
}

void fail(const QString &message)
{
    std::fprintf(stderr, "jt: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const WakeJobStore store(WakeJobStore::folderOf(QCoreApplication::applicationDirPath()));
    const std::unique_ptr<WakeArmer> armer = createWakeArmer();

    WakeJob job;
    bool ok = true;
    qsizetype i = 0;
    // The arguments of the command at i - 1, up to the next command.
    const auto operands = [&args, &i](qsizetype most = -1) {
        QStringList taken;
        while (i < args.size() && !isCommand(args.at(i)) && (most < 0 || taken.size() < most))
            taken.append(args.at(i++));
        return taken;
    };
    while (i < args.size()) {
        const QString command = args.at(i++).toLower();
        if (command == QLatin1String("/sd")) {
            for (const QString &name : operands())
                deleteWakeJob(store, *armer, name);
        } else if (command == QLatin1String("/sc")) {
            const QStringList account = operands(2);
            job.set(QStringLiteral("Account"), account.value(0));
        } else if (command == QLatin1String("/ctj") || command == QLatin1String("/sj")) {
            for (const QString &setting : operands()) {
                const qsizetype eq = setting.indexOf(QLatin1Char('='));
                if (eq <= 0) {
                    fail(QStringLiteral("%1: not a KEY=VALUE setting: %2").arg(command, setting));
                    ok = false;
                    continue;
                }
                job.set(setting.left(eq), setting.mid(eq + 1));
            }
        } else if (command == QLatin1String("/saj")) {
            const QStringList name = operands(1);
            if (name.isEmpty()) {
                fail(QStringLiteral("/saj: no job name"));
                ok = false;
                continue;
            }
            QString error;
            if (!replaceWakeJob(store, *armer, name.at(0), job, &error)) {
                fail(QStringLiteral("%1: %2").arg(name.at(0), error));
                ok = false;
            }
        } else if (command == QLatin1String("/pj")) {
            for (const auto &pair : job.values)
                std::printf("%s=%s\n", pair.first.toLocal8Bit().constData(),
                    pair.second.toLocal8Bit().constData());
        } else {
            fail(QStringLiteral("unknown command %1").arg(command));
            operands();
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
