// Fakes of the program launcher and the process windows.
#pragma once

#include "platform/processes.h"

#include <QList>
#include <QString>

// Records every program start instead of starting it.
class FakeLauncher : public ProgramLauncher
{
public:
    struct Start {
        QString program, parameters;
    };
    bool open(const QString &program, const QString &parameters) override
    {
        started.append({ program, parameters });
        return true;
    }
    QStringList parameters() const
    {
        QStringList p;
        for (const Start &s : started)
            p.append(s.parameters);
        return p;
    }
    QList<Start> started;
};

// Windows in Z order (topmost first); ending one removes it and records its pid.
class FakeProcessWindows : public ProcessWindows
{
public:
    void add(qint64 pid, const QString &title) { windows.append({ pid, quint64(pid), title }); }
    QList<ProcessWindow> topLevelWindows() override { return windows; }
    bool terminateIfWindow(const ProcessWindow &window) override
    {
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (windows[i].pid == window.pid) {
                windows.removeAt(i);
                ended.append(window.pid);
                return true;
            }
        }
        return false;
    }
    QList<ProcessWindow> windows;
    QList<qint64> ended;
};
