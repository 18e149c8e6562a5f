/*
 * Splits a batch file into commands and runs them one after another through QProcess. start()
 * fills the queue and calls runNext(), which launches one program and returns; the signal handlers
 * record the result and call runNext() again, so progress depends on the event loop.
 */
#include "platform/batchrunner.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

BatchLine parseBatchLine(const QString &line)
{
    QStringList words;
    QString word;
    bool inQuotes = false;
    bool inWord = false;
    for (const QChar ch : line) {
        if (ch == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            // A quote begins a word even when nothing follows, so "" yields an empty argument.
            inWord = true;
        } else if (!inQuotes && (ch == QLatin1Char(' ') || ch == QLatin1Char('\t'))) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(ch);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    BatchLine parsed;
    if (!words.isEmpty())
        parsed.command = words.takeFirst();
    parsed.arguments = words;
    return parsed;
}

QString withoutAccountPassword(const QString &line, const QString &password)
{
    if (password.isEmpty()
        || parseBatchLine(line).command.compare(QLatin1String("jt.exe"), Qt::CaseInsensitive) != 0)
        return line;
    // The later search needs "/ctj" right after the password, so in "/sc joe joe /ctj" the user
    // name is left alone.
    const qsizetype account = line.indexOf(QLatin1String("/sc "), 0, Qt::CaseInsensitive);
    if (account < 0)
        return line;
    // The password may hold blanks: it is found by its text, not split into words.
    const qsizetype at
        = line.indexOf(QLatin1Char(' ') + password + QLatin1String(" /ctj"), account + 3);
    if (at < 0)
        return line;
    // Drops the password and the blank before it: "/sc U P /ctj" becomes "/sc U /ctj".
    return line.left(at) + line.mid(at + 1 + password.size());
}

ProcessBatchRunner::ProcessBatchRunner() = default;

ProcessBatchRunner::~ProcessBatchRunner()
{
    if (m_process) {
        // Disconnected first, since the finished handler would otherwise start the next line
        // during destruction.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool ProcessBatchRunner::start(const QString &batchFile, const QString &accountPassword)
{
    if (m_running)
        return false;
    QFile file(batchFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = codepage::fromAnsi(file.readAll());
    m_lines.clear();
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        BatchLine parsed = parseBatchLine(withoutAccountPassword(line, accountPassword));
        if (!parsed.command.isEmpty())
            m_lines.append(parsed);
    }
    m_folder = QFileInfo(batchFile).absolutePath();
    // Both flags are set before runNext(), which clears m_running at once when no line can run.
    // Such a batch counts as started but not succeeded.
    m_running = true;
    m_succeeded = false;
    runNext();
    return true;
}

void ProcessBatchRunner::runNext()
{
    while (!m_lines.isEmpty()) {
        const BatchLine line = m_lines.takeFirst();
        if (line.command.compare(QLatin1String("cd"), Qt::CaseInsensitive) == 0) {
            // Joining the arguments lets an unquoted folder name contain single blanks. A missing
            // folder leaves m_folder as it was, and "cd" never changes the result.
            const QString target = QDir(m_folder).absoluteFilePath(line.arguments.join(u' '));
            if (!line.arguments.isEmpty() && QFileInfo(target).isDir())
                m_folder = target;
            continue;
        }
        const QString program = line.command.contains(QLatin1Char('/'))
            ? line.command
            : QDir(m_folder).filePath(line.command);
        if (!QFileInfo(program).isExecutable()) {
            m_succeeded = false;
            continue;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setWorkingDirectory(m_folder);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        QProcess *process = m_process.get();
        connect(process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) {
                m_succeeded = exitStatus == QProcess::NormalExit && exitCode == 0;
                // The process is still emitting this signal, so it is deleted later; runNext()
                // would otherwise destroy it when it assigns m_process.
                m_process.release()->deleteLater();
                runNext();
            });
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // After other errors, such as a crash, finished still follows; going on here too would
            // advance the queue twice.
            if (error != QProcess::FailedToStart)
                return;
            m_succeeded = false;
            m_process.release()->deleteLater();
            runNext();
        });
        process->start(program, line.arguments);
        return;
    }
    m_running = false;
}
