#pragma once

#include <QHash>
#include <QtGlobal>

#include <functional>

class SleepBlocker;

// Power broadcasts to the program's windows, as the window system delivers them.
namespace power
{
constexpr quint32 WM_POWERBROADCAST = 0x218;
constexpr quintptr PBT_APMQUERYSUSPEND = 0;
constexpr quintptr PBT_APMRESUMESUSPEND = 7;
constexpr qint32 BROADCAST_QUERY_DENY = 0x424D5144;
} // namespace power

using WindowHandle = qintptr;
using WindowProc = std::function<qint32(WindowHandle, quint32, quintptr, qintptr)>;

// The windows of the program with their window procedures, as far as sleep
// queries need them. Linux has no sleep query: logind refuses sleep while a
// block inhibitor is held. So whenever a window's procedure changes, the window
// is asked the query, and the inhibitor is held exactly while some window
// answers it with a denial.
class PowerBroadcastWindows
{
public:
    explicit PowerBroadcastWindows(SleepBlocker &blocker);

    // A new window whose procedure answers every message with 0.
    WindowHandle createWindow();

    // Installs a procedure and gives the one it replaces (an empty one for an
    // unknown window, which is left alone).
    WindowProc SetWindowProc(WindowHandle hWnd, WindowProc proc);
    static qint32 CallWindowProc(
        const WindowProc &proc, WindowHandle hWnd, quint32 uMsg, quintptr wParam, qintptr lParam);
    // Delivers a message through the window's current procedure.
    qint32 SendMessage(WindowHandle hWnd, quint32 uMsg, quintptr wParam, qintptr lParam);

private:
    void updateBlocker();

    SleepBlocker &m_blocker;
    QHash<WindowHandle, WindowProc> m_procs;
    WindowHandle m_next = 1;
};
