#pragma once

#include <QString>

// What the settings window's close and unload steps ask of the rest of the
// program. The composition root implements it; tests record the calls.
class SettingsWindowExit
{
public:
    virtual ~SettingsWindowExit() = default;

    // Ends the process whose window title contains the text; nothing when none runs.
    virtual void TerminateByTitle(const QString &title) = 0;
    // The deny-sleep hook is installed on the settings window.
    virtual bool denySleepHookInstalled() const = 0;
    virtual void StopDenySleep() = 0;
    // Closes the radio's device handles; nothing when they are not open.
    virtual void CloseDevice() = 0;
    // Ends the program at once: no further handler of the program runs, and the
    // files it still holds open are closed as it ends.
    virtual void endProcess() = 0;
};
