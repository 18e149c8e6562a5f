#pragma once

#include "encoder/archivehooks.h"
#include "platform/powerbroadcast.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class LogindSleepBlocker;

// The hook as a window procedure on the settings window that answers the sleep
// query with a denial; the window layer turns that answer into a logind block
// inhibitor, so the system refuses to sleep while the hook is installed.
class LogindDenySleep : public DenySleep
{
public:
    // Over logind on the system bus, with a window of its own for the settings window.
    LogindDenySleep();
    LogindDenySleep(PowerBroadcastWindows &windows, WindowHandle settingsWindow);
    ~LogindDenySleep() override;

    void StartDenySleep() override { StartDenySleep(m_settingsWindow); }
    void StopDenySleep() override { StopDenySleep(m_settingsWindow); }
    void StartDenySleep(WindowHandle hWnd);
    void StopDenySleep(WindowHandle hWnd);
    qint32 DenySleepWndProc(WindowHandle hWnd, quint32 uMsg, quintptr wParam, qintptr lParam);

    // The procedures that the hook replaced, by the window handle as decimal text;
    // created at the first installation.
    std::optional<QHash<QString, WindowProc>> colOldProc;

private:
    std::unique_ptr<LogindSleepBlocker> m_ownBlocker;
    std::unique_ptr<PowerBroadcastWindows> m_ownWindows;
    PowerBroadcastWindows &m_windows;
    WindowHandle m_settingsWindow;
};
