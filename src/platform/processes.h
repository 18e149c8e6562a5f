#pragma once

#include <QList>
#include <QString>

// The window-enumeration stand-in. Linux programs such as the converter have no
// window that another program could find, so each of the current user's
// processes stands for one top-level window: its process name is the window's
// title, and the newest process is the topmost window (a program that starts
// comes to the front).
struct ProcessWindow {
    qint64 pid = 0;
    // The process's start time (clock ticks since boot): with the pid it tells
    // the same process from a later one that reuses the number.
    quint64 startTime = 0;
    QString title;
};

class ProcessWindows
{
public:
    virtual ~ProcessWindows() = default;
    // The top-level windows in their Z order, topmost first.
    virtual QList<ProcessWindow> topLevelWindows() = 0;
    // Ends the window's process at once when it still runs; false when it has
    // ended already or cannot be ended.
    virtual bool terminateIfWindow(const ProcessWindow &window) = 0;
};

// Over /proc: the processes whose real user is this program's, zombies left out.
class LinuxProcessWindows : public ProcessWindows
{
public:
    QList<ProcessWindow> topLevelWindows() override;
    bool terminateIfWindow(const ProcessWindow &window) override;
};

// Starting a program without waiting for it, as the shell's "Open" does.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // parameters: the command-line text after the program's name (split at
    // blanks). False when the program could not be started.
    virtual bool open(const QString &program, const QString &parameters) = 0;
};

class DetachedLauncher : public ProgramLauncher
{
public:
    bool open(const QString &program, const QString &parameters) override;
};
