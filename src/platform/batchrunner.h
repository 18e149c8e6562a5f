#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// Starts a batch file and tells whether it still runs. The caller waits for it
// by asking isRunning() while it lets the event loop run.
class BatchRunner
{
public:
    virtual ~BatchRunner() = default;
    // False when the batch cannot be started (nothing runs then). The account
    // password that a jt.exe line carries after "/sc" and the user name is left
    // out of that line: jt keeps no password, and a command line can be read by
    // every user of the machine.
    virtual bool start(const QString &batchFile, const QString &accountPassword) = 0;
    virtual bool isRunning() const = 0;
    // Once the batch has finished: whether its last program ran and ended with
    // status 0. A batch's result is its last command's, as the command
    // interpreter's is; a program that could not be run counts as failed.
    virtual bool succeeded() const = 0;
};

// One line of a batch file, split as the command interpreter splits it.
struct BatchLine {
    QString command; // "cd", or the program named by the line
    QStringList arguments;
};

// Splits a line at blanks outside double quotes; the quotes themselves are
// dropped, as a program's own command-line parsing drops them.
BatchLine parseBatchLine(const QString &line);

// The line without the account password of its jt.exe "/sc USER PASSWORD /ctj"
// part; other lines, and lines without that password there, as they are.
QString withoutAccountPassword(const QString &line, const QString &password);

// Runs a batch file (ANSI code page, CR LF lines) line by line, one process at
// a time, without a console: "cd" changes the folder of the following lines, any
// other line runs a program. A program named without a folder is taken from the
// current folder only. A line that cannot run is skipped, as the command
// interpreter goes on after a failed line.
class ProcessBatchRunner : public QObject, public BatchRunner
{
    Q_OBJECT
public:
    ProcessBatchRunner();
    ~ProcessBatchRunner() override;

    bool start(const QString &batchFile, const QString &accountPassword) override;
    bool isRunning() const override { return m_running; }
    bool succeeded() const override { return m_succeeded; }

private:
    void runNext();

    QList<BatchLine> m_lines;
    QString m_folder;
    bool m_running = false;
    bool m_succeeded = false;
    std::unique_ptr<QProcess> m_process;
};
