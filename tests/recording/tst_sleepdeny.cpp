// Denying sleep while recording: the power hook installed, kept and removed.
#include "platform/powerbroadcast.h"
#include "recording/denysleep.h"
#include "support/fakepower.h"

#include <QtTest>

namespace
{

// Stands for any message that is not a power broadcast and must pass through the hook.
constexpr quint32 WM_PAINT = 0x0F;

// The order of the members matters: windows uses blocker, and the hook needs windows and hWnd. The
// hook is destroyed before all three, while it can still put the old procedure back.
struct Rig {
    Rig()
        : windows(blocker)
        , hWnd(windows.createWindow())
        , hook(windows, hWnd)
    {
        // The settings window's own procedure answers 42 to everything.
        windows.SetWindowProc(hWnd, [this](WindowHandle, quint32 msg, quintptr, qintptr) {
            seen << msg;
            return 42;
        });
    }
    qint32 query()
    {
        return windows.SendMessage(hWnd, power::WM_POWERBROADCAST, power::PBT_APMQUERYSUSPEND, 0);
    }
    FakeSleepBlocker blocker;
    PowerBroadcastWindows windows;
    WindowHandle hWnd;
    LogindDenySleep hook;
    QList<quint32> seen;
};

} // namespace

class TestSleepDeny : public QObject
{
    Q_OBJECT

private slots:
    void hookInstalledAndRemoved()
    {
        Rig rig;
        QVERIFY(!rig.blocker.held);
        QVERIFY(!rig.hook.colOldProc);

        rig.hook.StartDenySleep();
        QVERIFY(rig.hook.bDenySleep);
        // The saved procedure is kept under the window's number as text. The container itself is
        // unset until the first start and is emptied, not unset, by the stop.
        QVERIFY(rig.hook.colOldProc && rig.hook.colOldProc->contains(QString::number(rig.hWnd)));
        rig.seen.clear();
        QCOMPARE(rig.query(), power::BROADCAST_QUERY_DENY);
        QVERIFY(rig.blocker.held);
        // A resume notice is answered with 0; power broadcasts stay with the hook.
        QCOMPARE(rig.windows.SendMessage(
                     rig.hWnd, power::WM_POWERBROADCAST, power::PBT_APMRESUMESUSPEND, 0),
            0);
        QVERIFY(rig.seen.isEmpty());
        // Everything else reaches the window's own procedure.
        QCOMPARE(rig.windows.SendMessage(rig.hWnd, WM_PAINT, 0, 0), 42);
        QCOMPARE(rig.seen, QList<quint32> { WM_PAINT });

        rig.hook.StopDenySleep();
        QVERIFY(!rig.hook.bDenySleep);
        QVERIFY(rig.hook.colOldProc->isEmpty());
        QVERIFY(!rig.blocker.held);
        QCOMPARE(rig.query(), 42);
    }

    // The second start must not save the hook itself as the old procedure. If it did, stopping
    // would put the hook back and the answer 42 would not return.
    void secondStartKeepsTheWayBack()
    {
        Rig rig;
        rig.hook.StartDenySleep();
        rig.hook.StartDenySleep();
        rig.hook.StopDenySleep();
        QCOMPARE(rig.query(), 42);
        QVERIFY(!rig.blocker.held);
    }

    void stopWithoutHookOnlyClearsTheFlag()
    {
        Rig rig;
        // The flag is set by hand, with no procedure saved. Stopping then has nothing to restore
        // and must leave the window's own procedure in place.
        rig.hook.bDenySleep = true;
        rig.hook.StopDenySleep();
        QVERIFY(!rig.hook.bDenySleep);
        QVERIFY(!rig.hook.colOldProc);
        QCOMPARE(rig.query(), 42);
    }

    void hookGoesWithTheProgram()
    {
        FakeSleepBlocker blocker;
        PowerBroadcastWindows windows(blocker);
        const WindowHandle hWnd = windows.createWindow();
        {
            LogindDenySleep hook(windows, hWnd);
            hook.StartDenySleep();
            QVERIFY(blocker.held);
        }
        QVERIFY(!blocker.held);
        // No procedure was set on this window, so 0 is its plain answer once the hook has gone out
        // of scope without a stop.
        QCOMPARE(
            windows.SendMessage(hWnd, power::WM_POWERBROADCAST, power::PBT_APMQUERYSUSPEND, 0), 0);
    }
};

QTEST_MAIN(TestSleepDeny)
#include "tst_sleepdeny.moc"
