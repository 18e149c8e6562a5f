/*
 * Swaps a window's procedure for one that denies the suspend query, and puts the old one back on
 * stop. colOldProc ties the steps together: starting stores the replaced procedure, the hook
 * forwards other messages to it, and stopping or destruction takes it out again.
 */
#include "recording/denysleep.h"

#include "platform/power.h"

// The members are built in declaration order, which this list relies on: the blocker, then the
// windows built on it, then the handle they create.
LogindDenySleep::LogindDenySleep()
    : m_ownBlocker(std::make_unique<LogindSleepBlocker>())
    , m_ownWindows(std::make_unique<PowerBroadcastWindows>(*m_ownBlocker))
    , m_windows(*m_ownWindows)
    , m_settingsWindow(m_ownWindows->createWindow())
{
}

LogindDenySleep::LogindDenySleep(PowerBroadcastWindows &windows, WindowHandle settingsWindow)
    : m_windows(windows)
    , m_settingsWindow(settingsWindow)
{
}

LogindDenySleep::~LogindDenySleep()
{
    // The installed hooks capture this object, so they must go before it does. keys() returns a
    // copy, which lets StopDenySleep take entries out during the loop.
    if (colOldProc)
        for (const QString &key : colOldProc->keys())
            StopDenySleep(key.toLongLong());
}

void LogindDenySleep::StartDenySleep(WindowHandle hWnd)
{
    bDenySleep = true;
    const QString key = QString::number(hWnd);
    // Installed already: hooking again would lose the procedure to go back to.
    if (colOldProc && colOldProc->contains(key))
        return;
    WindowProc old = m_windows.SetWindowProc(
        hWnd, [this](WindowHandle h, quint32 uMsg, quintptr wParam, qintptr lParam) {
            return DenySleepWndProc(h, uMsg, wParam, lParam);
        });
    if (!colOldProc)
        colOldProc.emplace();
    colOldProc->insert(key, old);
}

void LogindDenySleep::StopDenySleep(WindowHandle hWnd)
{
    bDenySleep = false;
    const QString key = QString::number(hWnd);
    if (!colOldProc || !colOldProc->contains(key))
        return;
    // take() also drops the entry, so a second stop changes no procedure and a later start hooks
    // the window afresh.
    m_windows.SetWindowProc(hWnd, colOldProc->take(key));
}

qint32 LogindDenySleep::DenySleepWndProc(
    WindowHandle hWnd, quint32 uMsg, quintptr wParam, qintptr lParam)
{
    const WindowProc old = colOldProc ? colOldProc->value(QString::number(hWnd)) : WindowProc();
    // Other power broadcasts are answered with 0 here and do not reach the replaced procedure.
    if (uMsg == power::WM_POWERBROADCAST)
        return wParam == power::PBT_APMQUERYSUSPEND ? power::BROADCAST_QUERY_DENY : 0;
    return PowerBroadcastWindows::CallWindowProc(old, hWnd, uMsg, wParam, lParam);
}
