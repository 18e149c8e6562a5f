// The recording scheduler: one-time and weekly runs, housekeeping, sleep afterwards, the watch.
#include "platform/codepage.h"
#include "recording/recordingscheduler.h"
#include "recording/schedulerservices.h"
#include "support/fakes.h"

#include <QFile>
#include <QtTest>

#include <functional>

namespace
{

// Records the scheduler's calls as a log; an encoder run is on between
// startArchiveRun and stopEncoder.
class FakeSchedulerServices : public SchedulerServices
{
public:
    explicit FakeSchedulerServices(AppContext &app)
        : m_app(app)
    {
    }
    void stopEncoder() override
    {
        log << "stop";
        m_app.bEncoding = false;
    }
    void TuneToPreset(const QString &id) override { log << "tune " + id; }
    void waitBetweenTunings() override
    {
        log << "wait";
        if (duringWait)
            duringWait();
    }
    bool startArchiveRun() override
    {
        log << "run " + m_app.ini.GetIni("Station", "Current") + " " + m_app.strRecTitle;
        if (refuses)
            return false;
        m_app.bEncoding = true;
        return true;
    }
    void setRecordingLamps(bool lit) override { log << (lit ? "lamps on" : "lamps off"); }
    bool renewWakeUpTask() override
    {
        log << "renew";
        if (duringRenewal)
            duringRenewal();
        return registers;
    }
    void SleepComputer() override { log << "sleep"; }

    QStringList log;
    bool registers = false;
    // The encoder refuses to start (the recording folder or the port).
    bool refuses = false;
    std::function<void()> duringWait;
    // Runs inside the renewal, as the message loop runs while the batch file works.
    std::function<void()> duringRenewal;

private:
    AppContext &m_app;
};

const QStringList StartLog(const QString &station, const QString &title)
{
    return { "lamps on", "tune " + station, "wait", "tune " + station,
        "run " + station + " " + title };
}
const QStringList StopLog { "lamps off", "stop", "renew" };

void writeLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    for (const QString &line : lines)
        f.write(codepage::toAnsi(line) + "\r\n");
}

QString dayLine(const QString &start, const QString &end, const QString &station,
    const QString &title = QString())
{
    return QStringLiteral("\"%1\",\"%2\",\"%3\",\"%4\"").arg(start, end, station, title);
}

QString weekLine(const QString &days, const QString &start, const QString &end,
    const QString &station, const QString &title = QString())
{
    return QStringLiteral("\"%1\",\"%2\",\"%3\",\"%4\",\"%5\"")
        .arg(days, start, end, station, title);
}

// 2026-12-14 is a Monday.
QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}

// A program folder with the scheduler over a fake of the rest of the program.
struct Scheduler {
    Scheduler()
        : services(*p.context)
        , scheduler(*p.context, services)
    {
        day({});
        week({});
    }
    void day(const QStringList &lines)
    {
        writeLines(scheduler.files().dayFile(), lines);
        scheduler.timCheckReserve_Timer();
    }
    void week(const QStringList &lines)
    {
        writeLines(scheduler.files().weekFile(), lines);
        scheduler.timCheckReserve_Timer();
    }
    // One scheduler tick at the time; returns what it did.
    QStringList tickAt(const QDateTime &time)
    {
        p.clock.time = time;
        services.log.clear();
        scheduler.timRec_Timer();
        return services.log;
    }
    QStringList dayFileLines() { return reservations::readLines(scheduler.files().dayFile()); }

    TestProgram p;
    FakeSchedulerServices services;
    RecordingScheduler scheduler;
};

} // namespace

class TestRecordingScheduler : public QObject
{
    Q_OBJECT
private slots:
    void oneTimeStartAndStop()
    {
        Scheduler s;
        const QString line = dayLine("2026/12/14 07:30", "2026/12/14 08:00", "FM1", "ニュース");
        s.day({ line });
        QCOMPARE(s.scheduler.List1, QStringList { line });
        QCOMPARE(s.tickAt(at(14, 7, 29, 59)), QStringList());
        QCOMPARE(s.tickAt(at(14, 7, 30, 0)), StartLog("FM1", "ニュース"));
        AppContext &app = *s.p.context;
        QVERIFY(app.bRecording);
        QVERIFY(!app.bManualRec);
        QCOMPARE(s.scheduler.strRecKind, QString("Day"));
        QVERIFY(s.scheduler.timRec.isActive());
        QCOMPARE(s.tickAt(at(14, 7, 30, 1)), QStringList()); // no second start in the minute
        QCOMPARE(s.tickAt(at(14, 7, 59, 59)), QStringList());
        QCOMPARE(s.tickAt(at(14, 8, 0, 0)), StopLog);
        QVERIFY(!app.bRecording);
        QVERIFY(s.scheduler.List1.isEmpty());
        QCOMPARE(s.dayFileLines(), QStringList());
        QCOMPARE(s.scheduler.strRecKind, QString());
    }

    void aRunningEncoderIsStoppedFirst()
    {
        Scheduler s;
        s.day({ dayLine("2026/12/14 07:30", "2026/12/14 08:00", "AM2") });
        s.p.context->bEncoding = true; // a listener's broadcast
        QCOMPARE(s.tickAt(at(14, 7, 30, 0)), QStringList { "stop" } + StartLog("AM2", ""));
    }

    void housekeeping_data()
    {
        QTest::addColumn<bool>("manualRecording");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<bool>("removed");
        // 07:30 to 08:00
        QTest::newRow("missed after a manual recording") << false << at(14, 7, 31, 10) << true;
        QTest::newRow("kept while a manual recording runs") << true << at(14, 7, 31, 10) << false;
        QTest::newRow("ended while the program was off") << false << at(14, 9, 0, 0) << true;
        QTest::newRow("ended, also while recording") << true << at(14, 8, 0, 1) << true;
        QTest::newRow("not yet due") << false << at(14, 7, 29, 0) << false;
    }
    void housekeeping()
    {
        QFETCH(bool, manualRecording);
        QFETCH(QDateTime, time);
        QFETCH(bool, removed);
        Scheduler s;
        const QString line = dayLine("2026/12/14 07:30", "2026/12/14 08:00", "AM1");
        const QString later = dayLine("2026/12/15 07:30", "2026/12/15 08:00", "AM1");
        s.day({ later, line });
        s.p.context->bRecording = manualRecording;
        s.p.context->bManualRec = manualRecording;
        const QStringList log = s.tickAt(time);
        QVERIFY(!log.contains("lamps on"));
        QVERIFY(!log.contains("stop")); // a manual recording is never stopped here
        // The watch runs at once after a removal and reloads the list.
        const QStringList expected = removed ? QStringList { later } : QStringList { line, later };
        QCOMPARE(s.scheduler.List1, expected);
        QCOMPARE(s.dayFileLines(), (removed ? expected : QStringList { later, line }));
        QCOMPARE(log, removed ? QStringList { "renew" } : QStringList());
    }

    void twoWeeklyEntriesAtOneMinute()
    {
        Scheduler s;
        s.week({ weekLine("月", "21:00", "22:00", "AM1", "upper"),
            weekLine("月火", "21:00", "21:30", "FM2", "lower"),
            weekLine("火", "20:59", "21:30", "FM3", "other day") });
        QCOMPARE(s.tickAt(at(14, 21, 0, 0)), StartLog("FM2", "lower"));
        QCOMPARE(s.scheduler.strRecKind, QString("Week"));
        QCOMPARE(s.scheduler.strWeekEnd, QString("2026/12/14 21:30"));
        QCOMPARE(s.tickAt(at(14, 21, 29, 59)), QStringList());
        QCOMPARE(s.tickAt(at(14, 21, 30, 0)), StopLog);
        QCOMPARE(s.tickAt(at(14, 21, 30, 1)), QStringList());
        QCOMPARE(reservations::readLines(s.scheduler.files().weekFile()).size(), 3);
    }

    void weeklyAcrossMidnight()
    {
        Scheduler s;
        s.week(
            { weekLine("月", "23:30", "00:30", "FM1"), weekLine("月", "00:10", "00:20", "AM1") });
        QCOMPARE(s.tickAt(at(13, 23, 59, 0)), QStringList()); // Sunday: Monday's 00:10 waits
        QCOMPARE(s.tickAt(at(14, 0, 10, 0)), StartLog("AM1", ""));
        QCOMPARE(s.tickAt(at(14, 0, 20, 0)), StopLog);
        QCOMPARE(s.tickAt(at(14, 23, 30, 0)), StartLog("FM1", ""));
        QCOMPARE(s.scheduler.strWeekEnd, QString("2026/12/15 00:30"));
        QCOMPARE(s.tickAt(at(14, 23, 59, 59)), QStringList());
        QCOMPARE(s.tickAt(at(15, 0, 29, 59)), QStringList());
        QCOMPARE(s.tickAt(at(15, 0, 30, 0)), StopLog);
    }

    void weeklyWinsOverOneTime()
    {
        Scheduler s;
        const QString oneTime = dayLine("2026/12/14 19:00", "2026/12/14 20:00", "AM1", "day");
        s.day({ oneTime });
        s.week({ weekLine("月", "19:00", "19:30", "FM1", "week") });
        QCOMPARE(s.tickAt(at(14, 19, 0, 0)),
            StartLog("AM1", "day") + QStringList { "stop" } + StartLog("FM1", "week"));
        QCOMPARE(s.scheduler.strRecKind, QString("Week"));
        QCOMPARE(s.dayFileLines(), QStringList { oneTime });
        QCOMPARE(s.tickAt(at(14, 19, 30, 0)), StopLog);
        QCOMPARE(s.dayFileLines(), QStringList { oneTime });
        // Its start passed while the weekly one recorded: dropped, not recorded late.
        QCOMPARE(s.tickAt(at(14, 19, 30, 1)), QStringList { "renew" });
        QCOMPARE(s.dayFileLines(), QStringList());
    }

    void sleepAfterwards_data()
    {
        QTest::addColumn<QString>("sleep");
        QTest::addColumn<QString>("wakeUp");
        QTest::addColumn<bool>("registers");
        QTest::addColumn<bool>("startedByHand");
        QTest::addColumn<bool>("sleeps");
        QTest::newRow("sleep, no wake-up") << "1"
                                           << "0" << false << false << true;
        QTest::newRow("sleep, wake task registered") << "1"
                                                     << "1" << true << false << true;
        QTest::newRow("sleep, wake time too close or not armed") << "1"
                                                                 << "1" << false << false << false;
        QTest::newRow("no sleep") << "0"
                                  << "0" << true << false << false;
        // The player window's record button, pressed while the batch file that
        // registers the wake task ran (only with wake-up on does the renewal wait
        // in the message loop), so that everything else asks for the sleep.
        QTest::newRow("recording started by hand meanwhile") << "1"
                                                             << "1" << true << true << false;
    }
    void sleepAfterwards()
    {
        QFETCH(QString, sleep);
        QFETCH(QString, wakeUp);
        QFETCH(bool, registers);
        QFETCH(bool, startedByHand);
        QFETCH(bool, sleeps);
        Scheduler s;
        s.p.context->ini.put(settings::SleepAfterRecording, sleep);
        s.p.context->ini.put(settings::WakeUp, wakeUp);
        s.services.registers = registers;
        s.day({ dayLine("2026/12/14 07:30", "2026/12/14 08:00", "AM1") });
        s.week({ weekLine("月", "09:00", "09:10", "AM1") });
        s.tickAt(at(14, 7, 30));
        if (startedByHand)
            s.services.duringRenewal = [&s] {
                s.p.context->bRecording = true;
                s.p.context->bManualRec = true;
            };
        QCOMPARE(
            s.tickAt(at(14, 8, 0)), StopLog + (sleeps ? QStringList { "sleep" } : QStringList()));
        if (startedByHand) {
            // The recording started by hand runs on, stopped by no later tick.
            QCOMPARE(s.tickAt(at(14, 8, 0, 1)), QStringList());
            QCOMPARE(s.tickAt(at(14, 9, 10)), QStringList());
            QVERIFY(s.p.context->bRecording);
            return;
        }
        s.tickAt(at(14, 9, 0));
        QCOMPARE(
            s.tickAt(at(14, 9, 10)), StopLog + (sleeps ? QStringList { "sleep" } : QStringList()));
    }

    // A timed recording whose file could not be written further, or that could
    // not start at all, ends as at its end (the one-time line goes, the wake task
    // is renewed) but without the sleep, and is not started again in its minute.
    void timedRecordingCutShort_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refused");
        QTest::newRow("one-time, file could not be written") << "Day" << false;
        QTest::newRow("one-time, could not start") << "Day" << true;
        QTest::newRow("weekly, file could not be written") << "Week" << false;
        QTest::newRow("weekly, could not start") << "Week" << true;
    }
    void timedRecordingCutShort()
    {
        QFETCH(QString, kind);
        QFETCH(bool, refused);
        Scheduler s;
        AppContext &app = *s.p.context;
        app.ini.put(settings::SleepAfterRecording, "1");
        app.ini.put(settings::WakeUp, "1");
        s.services.registers = true;
        const QString later = dayLine("2026/12/15 07:30", "2026/12/15 08:00", "AM2");
        if (kind == "Day")
            s.day({ dayLine("2026/12/14 07:30", "2026/12/14 08:00", "AM1"), later });
        else
            s.week({ weekLine("月", "07:30", "08:00", "AM1") });
        s.services.refuses = refused;
        if (refused) {
            QCOMPARE(s.tickAt(at(14, 7, 30)),
                (StartLog("AM1", "") + QStringList { "lamps off", "renew" }));
        } else {
            QCOMPARE(s.tickAt(at(14, 7, 30)), StartLog("AM1", ""));
            // As the end of the file does before it tells the scheduler.
            app.bRecording = false;
            app.bEncoding = false;
            s.services.log.clear();
            s.scheduler.recordingCutShort();
            QCOMPARE(s.services.log, QStringList { "renew" });
        }
        QVERIFY(!app.bRecording);
        QCOMPARE(s.scheduler.strRecKind, QString());
        if (kind == "Day")
            QCOMPARE(s.dayFileLines(), QStringList { later });

        s.services.refuses = false;
        QCOMPARE(s.tickAt(at(14, 7, 30, 30)), QStringList());
        QCOMPARE(s.tickAt(at(14, 8, 0)), QStringList());
        if (kind == "Week")
            QCOMPARE(s.tickAt(at(21, 7, 30)), StartLog("AM1", "")); // next Monday
        else
            QCOMPARE(s.tickAt(at(15, 7, 30)), StartLog("AM2", ""));
    }

    // Stopping at its own end does not depend on the line staying first.
    void oneTimeStopsAtItsOwnEnd_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("line deleted") << "delete";
        QTest::newRow("earlier reservation added") << "earlier";
        QTest::newRow("no tick in the end's second") << "late";
    }
    void oneTimeStopsAtItsOwnEnd()
    {
        QFETCH(QString, change);
        Scheduler s;
        const QString running = dayLine("2026/12/14 07:30", "2026/12/14 08:00", "AM1");
        const QString next = dayLine("2026/12/14 09:00", "2026/12/14 10:00", "AM2");
        const QString earlier = dayLine("2026/12/14 07:00", "2026/12/14 09:30", "AM3");
        s.day({ running, next });
        s.tickAt(at(14, 7, 30));
        if (change == "delete")
            s.scheduler.files().RemoveRecorded("2026/12/14 07:30");
        if (change == "earlier")
            s.scheduler.files().AddDayReserve("2026", "12", "14", "07", "00", "09", "30", "V3", "");
        s.scheduler.timCheckReserve_Timer();
        QCOMPARE(s.tickAt(at(14, 7, 59, 59)), QStringList());
        const QDateTime end = change == "late" ? at(14, 8, 0, 3) : at(14, 8, 0, 0);
        QCOMPARE(s.tickAt(end), StopLog);
        // Only its own line goes; the one after it and one added meanwhile stay.
        const QStringList left
            = change == "earlier" ? QStringList { next, earlier } : QStringList { next };
        QCOMPARE(s.dayFileLines(), left);
        s.scheduler.timCheckReserve_Timer();
        QCOMPARE(s.scheduler.List1, (change == "earlier" ? QStringList { earlier, next } : left));
    }

    void ticksDoNotNest()
    {
        Scheduler s;
        s.week({ weekLine("月", "21:00", "22:00", "AM1") });
        s.p.clock.time = at(14, 21, 0);
        int nested = 0;
        s.services.duringWait = [&] {
            // A reservation added through the page while the tick waits switches
            // timRec on again; the tick that lets in must not start anything.
            s.scheduler.files().AddWeekReserve({ "", "ON" }, "23", "00", "23", "30", "V1", "");
            QVERIFY(s.scheduler.timRec.isActive());
            s.scheduler.timRec_Timer();
            ++nested;
        };
        s.services.log.clear();
        s.scheduler.timRec_Timer();
        QCOMPARE(nested, 1);
        QCOMPARE(s.services.log, StartLog("AM1", ""));
        QCOMPARE(s.scheduler.strWeekEnd, QString("2026/12/14 22:00"));
        QVERIFY(s.scheduler.timRec.isActive());
    }

    // Reservations added more often than the scheduler ticks, refused ones as
    // well, move neither timer's next tick: the due recording still starts.
    void addsDoNotHoldUpTheTicks()
    {
        Scheduler s;
        s.week({ weekLine("月", "21:00", "22:00", "FM2") });
        s.p.clock.time = at(14, 21, 0);
        s.services.log.clear();
        s.scheduler.start();
        QTimer adds;
        QObject::connect(&adds, &QTimer::timeout, [&s] {
            // No such station: nothing is stored, but both timers are switched.
            s.scheduler.files().AddWeekReserve({ "", "ON" }, "21", "00", "22", "00", "V99", "");
        });
        adds.start(300);
        QTRY_COMPARE_WITH_TIMEOUT(s.services.log, StartLog("FM2", ""), 20000);
        QVERIFY(s.scheduler.timCheckReserve.isActive());
    }

    // More old lines than a removal rewrites: the day file stays as it is, and
    // the weekly entries record all the same.
    void staleDayFileHoldsUpNoWeeklyRecording()
    {
        Scheduler s;
        QStringList old;
        for (int i = 0; i <= ReservationFiles::RemoveLineLimit; ++i)
            old << dayLine("2020/01/01 07:00", "2020/01/01 08:00", "AM1");
        s.day(old);
        s.week({ weekLine("月", "21:00", "22:00", "FM2") });
        QCOMPARE(s.tickAt(at(14, 21, 0)), StartLog("FM2", ""));
        QCOMPARE(s.tickAt(at(14, 22, 0)), StopLog);
        QCOMPARE(s.dayFileLines().size(), old.size());
    }

    // A timed recording ended by hand leaves no kind behind that would stop a
    // later manual recording.
    void manualRecordingIsNotStopped()
    {
        Scheduler s;
        const QString line = dayLine("2026/12/14 07:30", "2026/12/14 08:00", "AM1");
        const QString later = dayLine("2026/12/14 08:30", "2026/12/14 09:00", "AM1");
        s.day({ line, later });
        AppContext &app = *s.p.context;
        s.tickAt(at(14, 7, 30));
        app.bRecording = false; // the player's stop button
        app.bEncoding = false;
        // Stopped by hand, the reservation is not started again but dropped.
        QCOMPARE(s.tickAt(at(14, 7, 40)), QStringList { "renew" });
        QCOMPARE(s.scheduler.strRecKind, QString());
        QCOMPARE(s.dayFileLines(), QStringList { later });
        app.bRecording = true; // a manual recording
        app.bManualRec = true;
        QCOMPARE(s.tickAt(at(14, 8, 30, 0)), QStringList());
        QCOMPARE(s.tickAt(at(14, 9, 0, 0)), QStringList());
        QCOMPARE(s.tickAt(at(14, 9, 0, 1)), QStringList { "renew" }); // the ended line goes
        QVERIFY(app.bRecording);
        QCOMPARE(s.dayFileLines(), QStringList());
    }

    void handEditedLines()
    {
        Scheduler s;
        const QStringList broken { "\"\",\"2026/12/14 07:00\",\"AM1\",\"\"", "!no commas",
            dayLine("2026/12/14 7:00 tomorrow", "2026/12/14 08:00", "AM1"),
            dayLine("2026/12/14 07:10", "soon", "AM1") };
        const QString good = dayLine("2026/12/14 07:30", "2026/12/14 08:00", "FM4");
        s.day(broken + QStringList { good });
        s.week({ weekLine("月", "21:00", "21:10", "AM5"), weekLine("月", "21:00", "25:99", "AM1"),
            weekLine("月", "21:0", "21:10", "AM1"), "\"月\",\"21:30\"" });
        QCOMPARE(s.tickAt(at(14, 7, 29)), QStringList());
        QCOMPARE(s.tickAt(at(14, 7, 30)), StartLog("FM4", ""));
        QCOMPARE(s.tickAt(at(14, 8, 0)), StopLog);
        QCOMPARE(s.dayFileLines(), broken);
        QCOMPARE(s.tickAt(at(14, 21, 0)), StartLog("AM5", ""));
        QCOMPARE(s.tickAt(at(14, 21, 10)), StopLog);
    }

    void watch()
    {
        Scheduler s;
        s.services.log.clear();
        s.scheduler.timCheckReserve_Timer();
        QCOMPARE(s.services.log, QStringList()); // nothing changed
        const QStringList lines { dayLine("2026/12/15 07:30", "2026/12/15 08:00", "AM1"), "",
            dayLine("2026/12/14 07:30", "2026/12/14 08:00", "AM1") };
        writeLines(s.scheduler.files().dayFile(), lines);
        s.scheduler.timCheckReserve_Timer();
        QCOMPARE(s.services.log, QStringList { "renew" });
        QCOMPARE(s.scheduler.List1, (QStringList { lines[2], lines[0] })); // sorted, no empty line
        const QStringList week { weekLine("火", "07:00", "08:00", "AM1"),
            weekLine("月", "07:00", "08:00", "AM1") };
        writeLines(s.scheduler.files().weekFile(), week);
        s.scheduler.timCheckReserve_Timer();
        QCOMPARE(s.scheduler.List2, week); // file order
        // A vanished file empties nothing.
        QVERIFY(QFile::remove(s.scheduler.files().dayFile()));
        s.services.log.clear();
        s.scheduler.timCheckReserve_Timer();
        QCOMPARE(s.scheduler.List1.size(), 2);
        QCOMPARE(s.services.log, QStringList());
    }
};

QTEST_MAIN(TestRecordingScheduler)
#include "tst_recordingscheduler.moc"
