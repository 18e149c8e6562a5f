/*
 * Maps window handles to procedures and turns their answers to the suspend query into one held or
 * released sleep blocker. The answers are taken only when SetWindowProc() installs a procedure, so
 * a procedure that later changes its mind has no effect until the next installation.
 */
#include "platform/powerbroadcast.h"

#include "platform/power.h"

PowerBroadcastWindows::PowerBroadcastWindows(SleepBlocker &blocker)
    : m_blocker(blocker)
{
}

WindowHandle PowerBroadcastWindows::createWindow()
{
    const WindowHandle hWnd = m_next++;
    // Answering 0 is no denial, so a new window needs no updateBlocker().
    m_procs.insert(hWnd, [](WindowHandle, quint32, quintptr, qintptr) { return 0; });
    return hWnd;
}

WindowProc PowerBroadcastWindows::SetWindowProc(WindowHandle hWnd, WindowProc proc)
{
    const auto it = m_procs.find(hWnd);
    if (it == m_procs.end() || !proc)
        return {};
    WindowProc old = std::exchange(it.value(), std::move(proc));
    // Runs after the exchange, so that the query reaches the new procedure.
    updateBlocker();
    return old;
}

qint32 PowerBroadcastWindows::CallWindowProc(
    const WindowProc &proc, WindowHandle hWnd, quint32 uMsg, quintptr wParam, qintptr lParam)
{
    return proc ? proc(hWnd, uMsg, wParam, lParam) : 0;
}

qint32 PowerBroadcastWindows::SendMessage(
    WindowHandle hWnd, quint32 uMsg, quintptr wParam, qintptr lParam)
{
    const auto it = m_procs.constFind(hWnd);
    return it == m_procs.constEnd() ? 0 : CallWindowProc(it.value(), hWnd, uMsg, wParam, lParam);
}

// One denial among all windows is enough. A procedure must not create windows while it is asked,
// since that changes the hash being walked.
void PowerBroadcastWindows::updateBlocker()
{
    bool denied = false;
    for (auto it = m_procs.constBegin(); it != m_procs.constEnd(); ++it)
        if (it.value()(it.key(), power::WM_POWERBROADCAST, power::PBT_APMQUERYSUSPEND, 0)
            == power::BROADCAST_QUERY_DENY)
            denied = true;
    if (denied)
        m_blocker.hold();
    else
        m_blocker.release();
}
