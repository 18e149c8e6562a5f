// Sleeping now and after a timed recording: the countdown, cancel, hibernate or suspend.
#include "app/frmsuspend.h"
#include "core/settings.h"
#include "recording/sleepnow.h"
#include "recording/sleepservices.h"
#include "recording/wakeup.h"
#include "support/fakepower.h"
#include "support/fakes.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace
{

// Records the calls in order and clears the recording and encoding flags as each stop is asked
// for, so a test can check both the order and the state left behind.
class FakeServices : public SleepServices
{
public:
    explicit FakeServices(AppContext &context)
        : ctx(context)
    {
    }
    void ManualRecordingStop() override
    {
        calls << QStringLiteral("ManualRecordingStop");
        ctx.bRecording = false;
    }
    void stopEncoder() override
    {
        calls << QStringLiteral("stopEncoder");
        ctx.bEncoding = false;
    }
    void switchRecTimerOn() override { calls << QStringLiteral("timRec on"); }
    AppContext &ctx;
    QStringList calls;
};

class FakeView : public SuspendView
{
public:
    void showCountdown() override { shown = true; }
    // Cancelling from inside the progress report acts like a click on the button in the middle of
    // the countdown. The default of -1 matches no progress value, so nothing is cancelled.
    void setProgress(int value) override
    {
        progress << value;
        if (value == cancelAt && sleep)
            sleep->cancelCountdown();
    }
    void unloadCountdown() override { unloaded = true; }
    bool shown = false;
    bool unloaded = false;
    QList<int> progress;
    int cancelAt = -1;
    SleepNow *sleep = nullptr;
};

struct Rig {
    Rig()
        : services(*program.context)
        , wake(*program.context, batch, component)
        , sleep(*program.context, wake, services, power)
    {
        // The pauses are added up instead of waited for, so a full countdown takes no real time.
        sleep.sleepMs = [this](int ms) { slept += ms; };
        sleep.setView(&view);
        view.sleep = &sleep;
    }
    TestProgram program;
    FakeBatchRunner batch;
    FakeWakeTaskComponent component;
    FakeServices services;
    FakePower power;
    FakeView view;
    WakeUp wake;
    SleepNow sleep;
    int slept = 0;
};

} // namespace

class TestSleepNow : public QObject
{
    Q_OBJECT

private slots:
    void sleepNowWhileIdle()
    {
        Rig rig;
        rig.sleep.MSleep_Click();
        QVERIFY(rig.program.messages.shown.isEmpty());
        QCOMPARE(rig.batch.starts, 1); // the wake task, also with nothing reserved
        QVERIFY(rig.batch.contents.contains("StartDate= StartTime= "));
        QVERIFY(rig.view.shown && rig.view.unloaded);
        // The values run up to 100 in 101 reports, and the pauses add up to 10,000 ms, so the user
        // has ten seconds to cancel.
        QCOMPARE(rig.view.progress.size(), 101);
        QCOMPARE(rig.view.progress.last(), 100);
        QCOMPARE(rig.slept, 100 * 100);
        QCOMPARE(rig.services.calls, QStringList { "timRec on" });
        // False asks for hibernation, which is what an empty setting means.
        QCOMPARE(rig.power.states, QList<bool> { false });
        QVERIFY(rig.power.forced);
    }

    // With Yes the recording is stopped before the encoder, and the timer comes on after both.
    // With No the list of calls stays empty.
    void sleepNowDuringRecording_data()
    {
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("No") << MessageAnswer::No << QStringList();
        QTest::newRow("Yes") << MessageAnswer::Yes
                             << QStringList { "ManualRecordingStop", "stopEncoder", "timRec on" };
    }

    void sleepNowDuringRecording()
    {
        QFETCH(MessageAnswer, answer);
        Rig rig;
        rig.program.context->bRecording = true;
        rig.program.context->bEncoding = true;
        rig.program.messages.answers << answer;
        rig.sleep.MSleep_Click();
        QCOMPARE(rig.program.messages.shown.size(), 1);
        QCOMPARE(rig.program.messages.shown.at(0).text,
            QStringLiteral("録音中です。録音を終了して休止にしますか？"));
        QCOMPARE(rig.program.messages.shown.at(0).buttons, MessageRequest::YesNo);
        QTEST(rig.services.calls, "calls");
        // Everything after the question depends on the answer: No must leave the recording
        // running, start no wake task and show no countdown.
        const bool yes = answer == MessageAnswer::Yes;
        QCOMPARE(rig.program.context->bRecording, !yes);
        QCOMPARE(rig.batch.starts, yes ? 1 : 0);
        QCOMPARE(rig.view.shown, yes);
        QCOMPARE(rig.power.states.size(), yes ? 1 : 0);
    }

    void cancelKeepsTheComputerOnAndTheTask()
    {
        Rig rig;
        rig.view.cancelAt = 30;
        rig.sleep.MSleep_Click();
        QVERIFY(rig.sleep.bSuspendCancel);
        QVERIFY(rig.view.unloaded);
        // The countdown ends at the very value where it was cancelled, before the privilege is
        // asked for.
        QCOMPARE(rig.view.progress.last(), 30);
        QVERIFY(rig.power.privilegeAsked.isEmpty());
        QVERIFY(rig.power.states.isEmpty());
        QVERIFY(rig.services.calls.isEmpty());
        // The wake task is set before the countdown begins, so cancelling does not take it back.
        QCOMPARE(rig.batch.starts, 1);

        // The next countdown starts afresh.
        rig.view.cancelAt = -1;
        rig.sleep.SleepComputer();
        QVERIFY(!rig.sleep.bSuspendCancel);
        QCOMPARE(rig.power.states.size(), 1);
    }

    // Clicking again from within a pause enters the same code a second time. The wake task is set
    // anew, hence two starts, but the running countdown goes on alone: still 101 reports and one
    // sleep.
    void sleepNowDuringTheCountdownSleepsOnce()
    {
        Rig rig;
        bool again = false;
        rig.sleep.sleepMs = [&](int) {
            if (!again && rig.view.progress.last() == 10) {
                again = true;
                rig.sleep.MSleep_Click();
            }
        };
        rig.sleep.MSleep_Click();
        QVERIFY(again);
        QCOMPARE(rig.batch.starts, 2);
        QCOMPARE(rig.power.states.size(), 1);
        QCOMPARE(rig.view.progress.size(), 101);
    }

    // Only an empty setting and the exact word Hibern hibernate. Any other text suspends, even
    // hibern in lower case.
    void hibernateOrSuspend_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("suspend");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("Hibern") << "Hibern" << false;
        QTest::newRow("Suspend") << "Suspend" << true;
        QTest::newRow("anything else") << "hibern" << true;
    }

    void hibernateOrSuspend()
    {
        QFETCH(QString, setting);
        QFETCH(bool, suspend);
        Rig rig;
        rig.program.context->ini.put(settings::HibernOrSuspend, setting);
        rig.sleep.SleepComputer();
        // The privilege is asked for with the same choice that the sleep itself then gets.
        QCOMPARE(rig.power.privilegeAsked, QList<bool> { suspend });
        QCOMPARE(rig.power.states, QList<bool> { suspend });
    }

    // The recording timer is not switched on either, so that step comes after the privilege has
    // been granted.
    void refusedPrivilegeEndsQuietly()
    {
        Rig rig;
        rig.power.privilege = false;
        rig.sleep.SleepComputer();
        QVERIFY(rig.power.states.isEmpty());
        QVERIFY(rig.services.calls.isEmpty());
        QVERIFY(rig.program.messages.shown.isEmpty());
    }

    void countdownWindow()
    {
        Rig rig;
        frmSuspend window(rig.sleep);
        // The real window takes the place of the fake view, so the countdown now drives its
        // progress bar and its button does the cancelling.
        rig.sleep.setView(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vantolo"));
        QCOMPARE(window.Label1->text(), QStringLiteral("休止状態にします．．．"));
        QCOMPARE(window.Command1->text(), QStringLiteral("キャンセル"));
        int seen = -1;
        rig.sleep.sleepMs = [&](int) {
            if (window.ProgressBar1->value() == 5) {
                QVERIFY(window.isVisible());
                seen = 5;
                window.Command1->click();
            }
        };
        rig.sleep.SleepComputer();
        // Shows that the pause at 5 was really reached; otherwise seen would still be -1 and the
        // click would not have happened.
        QCOMPARE(seen, 5);
        QVERIFY(!window.isVisible());
        QVERIFY(rig.power.states.isEmpty());
    }
};

QTEST_MAIN(TestSleepNow)
#include "tst_sleepnow.moc"
