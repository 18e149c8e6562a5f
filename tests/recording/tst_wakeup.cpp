// The wake registration: the nearest resume date, the batch file and its run, renewal.
#include "core/settings.h"
#include "platform/batchrunner.h"
#include "platform/codepage.h"
#include "platform/powerwake.h"
#include "recording/wakeup.h"
#include "recording/wakeuppassword.h"
#include "support/fakepower.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest>

namespace
{

// Writes in the ANSI code page, as the reservation files and the weekday letters in them are
// stored, and replaces any earlier content.
void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(codepage::toAnsi(text));
}

// Local time with the seconds at zero.
QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// A program folder with a wake-up over fakes.
struct Rig {
    Rig()
        : wake(*program.context, batch, component)
    {
    }
    // Writes both files even for empty texts. That is a different case from files that do not
    // exist, which missingFilesGiveTheMarker covers.
    void reserve(const QString &day, const QString &week)
    {
        writeFile(program.path(QStringLiteral("reserve_day.dat")), day);
        writeFile(program.path(QStringLiteral("reserve_week.dat")), week);
    }
    // Members are built in the order they are declared. wake is constructed from the three above
    // it and must stay last, or it would be given objects that do not exist yet.
    TestProgram program;
    FakeBatchRunner batch;
    FakeWakeTaskComponent component;
    WakeUp wake;
};

const QString Wed = QStringLiteral("水");

} // namespace

// The tests go from the inside out: the search for the next wake time, the bytes of the batch,
// registration and renewal over fakes, and then the real batch runner with the real jt.exe or a
// small script in its place.
class TestWakeUp : public QObject
{
    Q_OBJECT

private slots:
    void nearestResumeDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("week");
        // The lead in minutes. An empty text leaves the setting unset, which gives the default of
        // 3.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("resumeAt");
        // The same moment as resumeAt, split into the forms that the job tool takes:
        // month/day/year without leading zeros, and hours and minutes with them.
        QTest::addColumn<QString>("resumeDate");
        QTest::addColumn<QString>("resumeTime");

        const QDateTime wednesday9pm = at(2016, 3, 2, 21, 0);
        // 07:30 less the default three minutes is 07:27.
        QTest::newRow("one-time, default lead")
            << at(2016, 3, 1, 10, 0)
            << "\"2016/03/05 07:30\",\"2016/03/05 08:00\",\"FM1\",\"news\"\r\n"
            << ""
            << ""
            << "2016/03/05 07:27"
            << "3/5/2016"
            << "07:27";
        // At 21:00 today's start at 20:00 is over, so the search moves on a full week, from 2 to 9
        // March, and takes the three minutes off there.
        QTest::newRow("weekly today, start passed: next week (d = 7)")
            << wednesday9pm << ""
            << "\"水\",\"20:00\",\"21:00\",\"AM1\",\"\"\r\n"
            << ""
            << "2016/03/09 19:57"
            << "3/9/2016"
            << "19:57";
        // A start in the current minute does not count as passed, so it is not moved to next week,
        // although the wake time of 20:57 already lies behind the clock.
        QTest::newRow("weekly today at this minute (d = 0)")
            << wednesday9pm << ""
            << "\"水\",\"21:00\",\"22:00\",\"AM1\",\"\"\r\n"
            << ""
            << "2016/03/02 20:57"
            << "3/2/2016"
            << "20:57";
        // Thursday is one day after the Wednesday of the clock: 3 March, 08:00 less three minutes.
        QTest::newRow("weekly Thursday: tomorrow") << wednesday9pm << ""
                                                   << "\"木\",\"08:00\",\"09:00\",\"AM1\",\"t\"\r\n"
                                                   << ""
                                                   << "2016/03/03 07:57"
                                                   << "3/3/2016"
                                                   << "07:57";
        // The longest way to another weekday: from Sunday 6 March on to Saturday 12 March.
        QTest::newRow("Saturday seen on a Sunday (d = 6)")
            << at(2016, 3, 6, 10, 0) << ""
            << "\"土\",\"09:00\",\"10:00\",\"FM2\",\"\"\r\n"
            << ""
            << "2016/03/12 08:57"
            << "3/12/2016"
            << "08:57";
        // Zero is a lead of its own and does not fall back to the default. The line has no title
        // field, which a one-time reservation may lack.
        QTest::newRow("lead 0 wakes at the start")
            << at(2016, 3, 1, 10, 0) << "\"2016/03/05 07:30\",\"2016/03/05 08:00\",\"FM1\"\r\n"
            << ""
            << "0"
            << "2016/03/05 07:30"
            << "3/5/2016"
            << "07:30";
        QTest::newRow("lead 10") << at(2016, 3, 1, 10, 0)
                                 << "\"2016/03/05 07:30\",\"2016/03/05 08:00\",\"FM1\"\r\n"
                                 << ""
                                 << "10"
                                 << "2016/03/05 07:20"
                                 << "3/5/2016"
                                 << "07:20";
        // 00:01 less three minutes is 23:58 on the day before, so the date must be taken after the
        // subtraction: 3/4, not 3/5.
        QTest::newRow("lead crosses midnight")
            << at(2016, 3, 1, 10, 0) << "\"2016/03/05 00:01\",\"2016/03/05 01:00\",\"FM1\"\r\n"
            << ""
            << ""
            << "2016/03/04 23:58"
            << "3/4/2016"
            << "23:58";
        // A text that is no number falls back to the default, not to zero.
        QTest::newRow("lead not a number counts as 3")
            << at(2016, 3, 1, 10, 0) << "\"2016/03/05 07:30\",\"2016/03/05 08:00\",\"FM1\"\r\n"
            << ""
            << "soon"
            << "2016/03/05 07:27"
            << "3/5/2016"
            << "07:27";
        // 4.6 becomes 5 and gives 07:25; cutting off the fraction would give 07:26.
        QTest::newRow("fractional lead rounds to whole minutes")
            << at(2016, 3, 1, 10, 0) << "\"2016/03/05 07:30\",\"2016/03/05 08:00\",\"FM1\"\r\n"
            << ""
            << "4.6"
            << "2016/03/05 07:25"
            << "3/5/2016"
            << "07:25";
        // Counted as zero. Taken as it stands, -5 would put the wake at 07:35, after the recording
        // has begun.
        QTest::newRow("negative lead wakes at the start")
            << at(2016, 3, 1, 10, 0) << "\"2016/03/05 07:30\",\"2016/03/05 08:00\",\"FM1\"\r\n"
            << ""
            << "-5"
            << "2016/03/05 07:30"
            << "3/5/2016"
            << "07:30";
        // One-time starts are not compared with the clock: 07:30 has passed at 08:00 but still
        // wins over the weekly 09:00 of the same day and the start on the next day. Only weekly
        // starts are moved forward.
        QTest::newRow("past one-time start is still the earliest")
            << at(2016, 3, 5, 8, 0)
            << "\"2016/03/05 07:30\",\"2016/03/05 09:00\",\"FM1\",\"\"\r\n"
               "\"2016/03/06 07:30\",\"2016/03/06 08:00\",\"FM1\",\"\"\r\n"
            << "\"日月火水木金土\",\"09:00\",\"10:00\",\"AM1\",\"\"\r\n"
            << ""
            << "2016/03/05 07:27"
            << "3/5/2016"
            << "07:27";
        // The candidates are 4 March 06:00 from the day file and, from the week file, 3 March
        // 08:00 and 4 March 05:00. The earliest is neither the first line read nor the earliest
        // time of day.
        QTest::newRow("earliest of both files")
            << wednesday9pm << "\"2016/03/04 06:00\",\"2016/03/04 07:00\",\"FM1\",\"\"\r\n"
            << "\"木\",\"08:00\",\"09:00\",\"AM1\",\"\"\r\n\"金\",\"05:00\",\"06:00\",\"AM1\","
               "\"\"\r\n"
            << ""
            << "2016/03/03 07:57"
            << "3/3/2016"
            << "07:57";
        // With no candidate the marker stays in strResumeAt, and the date and time are empty.
        QTest::newRow("empty files") << wednesday9pm << ""
                                     << ""
                                     << "" << WakeUp::FarFuture << ""
                                     << "";
        // Six lines, each broken in one way: a one-time line with a single comma, a word for a
        // date, 30 February, an unknown weekday letter, a weekly line with two commas, and a word
        // for a time. Each is skipped, and nothing is left.
        QTest::newRow("no weekday letter, too few commas, not a date-time")
            << wednesday9pm
            << "\"2016/03/04 06:00\",\"FM1\"\r\n\"tomorrow 06:00\",\"x\",\"FM1\",\"\"\r\n"
               "\"2016/02/30 06:00\",\"2016/02/30 07:00\",\"FM1\",\"\"\r\n"
            << "\"X\",\"08:00\",\"09:00\",\"AM1\",\"\"\r\n\"木\",\"08:00\",\"AM1\"\r\n"
               "\"木\",\"soon\",\"09:00\",\"AM1\",\"\"\r\n"
            << "" << WakeUp::FarFuture << ""
            << "";
    }

    void nearestResumeDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, day);
        QFETCH(QString, week);
        QFETCH(QString, before);
        Rig rig;
        rig.program.clock.time = now;
        rig.reserve(day, week);
        // The setting is written only when the row has a lead, so the other rows really test the
        // default.
        if (!before.isEmpty())
            rig.program.context->ini.put(settings::ResumeBefore, before);
        // The search returns nothing to the caller here; its three results are read from the
        // members of the wake-up.
        rig.wake.GetNearestResumeDate();
        QTEST(rig.wake.strResumeAt, "resumeAt");
        QTEST(rig.wake.strResumeDate, "resumeDate");
        QTEST(rig.wake.strResumeTime, "resumeTime");
    }

    // reserve() is not called, so neither file exists; the outcome is the same as for empty files.
    void missingFilesGiveTheMarker()
    {
        Rig rig;
        rig.wake.GetNearestResumeDate();
        QCOMPARE(rig.wake.strResumeAt, WakeUp::FarFuture);
        QVERIFY(rig.wake.strResumeDate.isEmpty() && rig.wake.strResumeTime.isEmpty());
    }

    void batchBytes()
    {
        // The folder name 録音 must come out as two code page bytes for each character, not as
        // UTF-8. The order of the lines matters: change to the program folder, drop the old job,
        // then create the new one under the same name. The password stands here in plain text,
        // which is why the file's permissions and its deletion are tested below.
        const QByteArray expected = QByteArray("cd \"/opt/\x98\x5e\x89\xb9\"\r\n"
                                               "jt.exe /sd ResumeVL.job\r\n"
                                               "jt.exe /sc taro p@ss /ctj StartDate=3/5/2016 "
                                               "StartTime=07:27 Disabled=0 Type=once /sj "
                                               "Creator=XQ ApplicationName=\"/opt/\x98\x5e\x89\xb9"
                                               "\\Startup.exe\" Comment=\"ResumeVL\" "
                                               "SystemRequired=1 DeleteWhenDone=1 /saj "
                                               "ResumeVL.job /pj\r\n");
        QCOMPARE(WakeUp::wakeTaskBatch(QStringLiteral("/opt/録音"), QStringLiteral("3/5/2016"),
                     QStringLiteral("07:27"), QStringLiteral("taro"), QStringLiteral("p@ss")),
            expected);
    }

    void registerRunsTheBatchAndDeletesIt()
    {
        Rig rig;
        // An earlier file, readable by everyone, is replaced.
        writeFile(rig.program.path(WakeUp::BatchName), QStringLiteral("old\r\n"));
        // The old file's read permission for others must not pass to the new one, which holds the
        // password.
        QFile::setPermissions(rig.program.path(WakeUp::BatchName),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QVERIFY(rig.wake.RegisterWakeTask(QStringLiteral("3/5/2016"), QStringLiteral("07:27"),
            QStringLiteral("taro"), QStringLiteral("secret")));
        QCOMPARE(rig.batch.starts, 1);
        // The fake notes the permissions at the start of the batch, so this is the state while the
        // file is in use, not after it.
        QCOMPARE(rig.batch.permissions, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(rig.batch.contents,
            WakeUp::wakeTaskBatch(rig.program.dir.path(), QStringLiteral("3/5/2016"),
                QStringLiteral("07:27"), QStringLiteral("taro"), QStringLiteral("secret")));
        // Waited until the batch was done.
        QCOMPARE(rig.batch.polls, rig.batch.runningPolls + 1);
        QVERIFY(!QFile::exists(rig.program.path(WakeUp::BatchName)));
        // With the rig's default OS version the batch is the only way taken; componentOnVista
        // shows the other.
        QVERIFY(rig.component.calls.isEmpty());
    }

    void batchThatCannotStartIsDeleted()
    {
        Rig rig;
        rig.batch.startSucceeds = false;
        QVERIFY(!rig.wake.RegisterWakeTask(QStringLiteral("3/5/2016"), QStringLiteral("07:27"),
            QStringLiteral("taro"), QStringLiteral("secret")));
        // The contents reached the runner, so the file with the password was already on disk when
        // the start failed; deleting it is therefore needed on this path too.
        QVERIFY(rig.batch.contents.contains("secret"));
        QVERIFY(!QFile::exists(rig.program.path(WakeUp::BatchName)));
    }

    void batchThatCannotBeWritten()
    {
        Rig rig;
        // A folder with the batch file's name cannot be opened for writing, so registration has to
        // give up before it starts anything.
        QVERIFY(QDir(rig.program.dir.path()).mkdir(WakeUp::BatchName));
        QVERIFY(!rig.wake.RegisterWakeTask(QStringLiteral("3/5/2016"), QStringLiteral("07:27"),
            QStringLiteral("taro"), QStringLiteral("secret")));
        QCOMPARE(rig.batch.starts, 0);
    }

    void componentOnVista_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // The component's first argument is the wake time, put together again from the two parts:
        // 3/5/2016 and 07:27 become 2016/03/05 07:27:00.
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("armed");
        QTest::newRow("wake time") << "3/5/2016"
                                   << "07:27"
                                   << "2016/03/05 07:27:00" << true;
        // Without a reservation the component is still called, with a single blank for the time.
        QTest::newRow("no reservation") << ""
                                        << ""
                                        << " " << true;
        QTest::newRow("no wake could be armed") << "3/5/2016"
                                                << "07:27"
                                                << "2016/03/05 07:27:00" << false;
    }

    void componentOnVista()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(bool, armed);
        Rig rig;
        // This version record sends the registration to the component; the batch must not be
        // started at all.
        rig.program.osVersion.record = { 6, 1, 7601, 2 };
        rig.component.result = armed;
        // The component's answer is passed on as it is, so a wake that was not armed is reported
        // as false.
        QCOMPARE(rig.wake.RegisterWakeTask(date, time, QStringLiteral("taro"), QString()), armed);
        QCOMPARE(rig.batch.starts, 0);
        QCOMPARE(rig.component.calls.size(), 1);
        QFETCH(QString, first);
        QCOMPARE(rig.component.calls.at(0),
            QStringList({ first, rig.program.dir.path() + QStringLiteral("\\Startup.exe"),
                QStringLiteral("ResumeVL"), QStringLiteral("Vantolo") }));
    }

    void renewal_data()
    {
        QTest::addColumn<QString>("wakeUp");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("armed"); // the batch's result
        // Whether the batch is started at all, as distinct from registered, which is what
        // renewWakeTask returns.
        QTest::addColumn<bool>("ran");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QByteArray>("dateAndTime");
        // The clock stands at 2016/03/05 07:00.
        const QString at0705
            = QStringLiteral("\"2016/03/05 07:05\",\"2016/03/05 08:00\",\"FM1\"\r\n");
        const QString at0704
            = QStringLiteral("\"2016/03/05 07:04\",\"2016/03/05 08:00\",\"FM1\"\r\n");
        // 07:05 less the default three minutes is 07:02, two minutes after the clock, which is
        // enough for a registration.
        QTest::newRow("two minutes ahead") << "1" << at0705 << true << true << true
                                           << QByteArray("StartDate=3/5/2016 StartTime=07:02 ");
        // The batch runs but its result is false, and the renewal must hand that on instead of
        // taking a started batch for a success.
        QTest::newRow("two minutes ahead, no wake could be armed")
            << "1" << at0705 << false << true << false
            << QByteArray("StartDate=3/5/2016 StartTime=07:02 ");
        // 07:04 gives a wake at 07:01, only one minute ahead: nothing is started and the result is
        // false.
        QTest::newRow("one minute ahead")
            << "1" << at0704 << true << false << false << QByteArray();
        // The batch runs with an empty date and time. Its line that drops the old job comes first,
        // so a wake for a reservation since deleted does not stay behind.
        QTest::newRow("nothing reserved")
            << "1"
            << "" << true << true << true << QByteArray("StartDate= StartTime= ");
        QTest::newRow("wake-up off") << "0" << at0705 << true << false << false << QByteArray();
    }

    void renewal()
    {
        QFETCH(QString, wakeUp);
        QFETCH(QString, day);
        QFETCH(bool, armed);
        Rig rig;
        rig.program.clock.time = at(2016, 3, 5, 7, 0);
        rig.reserve(day, QString());
        rig.program.context->ini.put(settings::WakeUp, wakeUp);
        rig.program.context->ini.put(settings::WakeUserName, QStringLiteral("taro"));
        // Stored scrambled; the batch below must hold the plain pw.
        rig.program.context->ini.put(
            settings::WakePassword, ConvertPassword(QStringLiteral("SET"), QStringLiteral("pw")));
        rig.batch.result = armed;
        QFETCH(bool, ran);
        QTEST(rig.wake.renewWakeTask(), "registered");
        QCOMPARE(rig.batch.starts, ran ? 1 : 0);
        // The fake has contents to compare only when the batch was started.
        if (ran) {
            QFETCH(QByteArray, dateAndTime);
            QVERIFY(rig.batch.contents.contains("jt.exe /sc taro pw /ctj " + dateAndTime));
        }
    }

    // The real batch runner hands the real jt.exe its lines: the job is saved
    // in the jobs folder and its wake recorded instead of armed.
    void realBatchHandsJtTheJob()
    {
        Rig rig;
        const QString dir = rig.program.dir.path();
        // The batch changes to the rig's folder and calls jt.exe there, so the tool has to lie in
        // it.
        QVERIFY(QFile::copy(QStringLiteral(VANTOLO_PROGRAM_DIR "/jt.exe"), dir + "/jt.exe"));
        const QString record = dir + QStringLiteral("/armed.log");
        // Set in the test's own environment, from which the batch's processes inherit it. It has
        // to be in place before the registration starts them.
        qputenv("VANTOLO_WAKE_RECORD", record.toLocal8Bit());
        ProcessBatchRunner runner;
        // A second wake-up over the same settings, with the real runner; rig.wake keeps the fake
        // one.
        WakeUp wake(*rig.program.context, runner, rig.component);
        // The real tool works with the real clock, so the date is reckoned from now and lies
        // ahead.
        const QDateTime when = QDateTime::currentDateTime().addDays(2);
        QVERIFY(wake.RegisterWakeTask(when.toString("M/d/yyyy"), when.toString("HH:mm"),
            QStringLiteral("taro"), QStringLiteral("secret")));
        qunsetenv("VANTOLO_WAKE_RECORD");
        QVERIFY(!QFile::exists(rig.program.path(WakeUp::BatchName)));

        const std::optional<WakeJob> job
            = WakeJobStore(WakeJobStore::folderOf(dir)).load(QStringLiteral("ResumeVL.job"));
        QVERIFY(job.has_value());
        QCOMPARE(job->value("StartDate"), when.toString("M/d/yyyy"));
        // The job keeps the program path with the backslash from the batch, while the wake record
        // below names the same file with a slash.
        QCOMPARE(job->value("ApplicationName"), dir + QStringLiteral("\\Startup.exe"));
        QCOMPARE(job->value("Account"), QStringLiteral("taro"));
        QCOMPARE(job->value("Armed"), QStringLiteral("record"));
        QFile jobFile(WakeJobStore::folderOf(dir) + QStringLiteral("/ResumeVL.job"));
        QVERIFY(jobFile.open(QIODevice::ReadOnly));
        // The job file stays on disk after the batch is deleted, so it may hold the account name
        // but not the password.
        QVERIFY(!jobFile.readAll().contains("secret"));
        QFile log(record);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Compares the whole log, so exactly one wake was recorded. Its seconds are zero, as the
        // batch carries only hours and minutes.
        QCOMPARE(log.readAll(),
            QStringLiteral("arm ResumeVL.job %1 %2\n")
                .arg(when.toString("yyyy-MM-ddTHH:mm:00"), dir + QStringLiteral("/Startup.exe"))
                .toUtf8());
    }

    // The result says whether the real jt.exe armed the wake: a system that
    // allows no wake (a record file that cannot be written), or no tool at all,
    // gives false, so that the computer is not put to sleep without a wake.
    void realBatchTellsWhetherTheWakeWasArmed_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("armed");
        QTest::newRow("armed") << "armed" << true;
        QTest::newRow("no wake can be armed") << "blocked" << false;
        QTest::newRow("no jt.exe") << "no tool" << false;
    }
    void realBatchTellsWhetherTheWakeWasArmed()
    {
        QFETCH(QString, setup);
        Rig rig;
        const QString dir = rig.program.dir.path();
        if (setup != "no tool")
            QVERIFY(QFile::copy(QStringLiteral(VANTOLO_PROGRAM_DIR "/jt.exe"), dir + "/jt.exe"));
        const QString record = dir + QStringLiteral("/armed.log");
        // A folder named like the record file makes the record impossible to write, which jt.exe
        // has to report as a wake not armed.
        if (setup == "blocked")
            QVERIFY(QDir(dir).mkdir(QStringLiteral("armed.log")));
        qputenv("VANTOLO_WAKE_RECORD", record.toLocal8Bit());
        ProcessBatchRunner runner;
        WakeUp wake(*rig.program.context, runner, rig.component);
        const QDateTime when = QDateTime::currentDateTime().addDays(2);
        // Kept in a variable so that the environment is restored before the comparison, which
        // leaves the function when it fails.
        const bool registered = wake.RegisterWakeTask(when.toString("M/d/yyyy"),
            when.toString("HH:mm"), QStringLiteral("taro"), QStringLiteral("secret"));
        qunsetenv("VANTOLO_WAKE_RECORD");
        QTEST(registered, "armed");
        // Holds for all three rows: the batch file goes even when the tool reports a failure or
        // does not exist.
        QVERIFY(!QFile::exists(rig.program.path(WakeUp::BatchName)));
    }

    // A registration asked for while another's batch runs is not lost: it runs
    // after that batch, so the later wake time is the one that stays.
    void registrationDuringAnotherBatchRunsAfterIt()
    {
        Rig rig;
        bool second = false;
        // Queued before the outer registration begins. No event loop turns until that one waits
        // for its batch, so the second call falls into the middle of the first.
        QTimer::singleShot(0, [&] {
            second = rig.wake.RegisterWakeTask(QStringLiteral("3/6/2016"), QStringLiteral("08:00"),
                QStringLiteral("taro"), QStringLiteral("pw"));
        });
        QVERIFY(rig.wake.RegisterWakeTask(QStringLiteral("3/5/2016"), QStringLiteral("07:27"),
            QStringLiteral("taro"), QStringLiteral("pw")));
        // Assigned when the inner call returns, which has happened by the time the outer one is
        // back.
        QVERIFY(second);
        QCOMPARE(rig.batch.runs.size(), 2);
        // The order of the runs is the point: the second batch drops the job of the first and
        // leaves the one for 3/6/2016.
        QVERIFY(rig.batch.runs.at(0).contains("StartDate=3/5/2016 StartTime=07:27 "));
        QVERIFY(rig.batch.runs.at(1).contains("StartDate=3/6/2016 StartTime=08:00 "));
        QVERIFY(!QFile::exists(rig.program.path(WakeUp::BatchName)));
    }

    // Power/Password as this version stores it (protected) and as earlier ones
    // did (scrambled); the batch file and the runner get the plain text.
    void storedPasswordForms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("handed");
        QTest::newRow("protected") << "protected"
                                   << "p w";
        QTest::newRow("scrambled") << "scrambled"
                                   << "p w";
        QTest::newRow("empty") << "empty"
                               << "";
        // A password that can no longer be read counts as empty; the protected text itself must
        // not be handed on as if it were the password.
        QTest::newRow("protected, key lost") << "lost"
                                             << "";
    }
    void storedPasswordForms()
    {
        QFETCH(QString, form);
        Rig rig;
        AppContext &ctx = *rig.program.context;
        if (form == "scrambled")
            ctx.ini.put(settings::WakePassword, ConvertPassword("SET", "p w"));
        else if (form != "empty")
            ctx.ini.put(settings::WakePassword, *protectWakePassword(ctx, "p w"));
        // The removal must succeed, which also shows that protecting the password had created a
        // key file.
        if (form == "lost")
            QVERIFY(QFile::remove(rig.program.path(QStringLiteral("secret.key"))));
        ctx.ini.put(settings::WakeUserName, QStringLiteral("taro"));
        // No reservation files are written here. The batch runs all the same, with an empty date
        // and time, and only the account part is compared.
        rig.wake.registerForNextReservation();
        QFETCH(QString, handed);
        QCOMPARE(rig.batch.password, handed);
        // With an empty password two blanks stand between the user and /ctj; batchLineSplitting
        // shows that they give no empty word.
        QVERIFY(rig.batch.contents.contains("jt.exe /sc taro " + handed.toLatin1() + " /ctj "));
    }

    // The account password stays in the batch file but never reaches a command
    // line, where every user of the machine could read it; one with blanks is
    // taken whole. The stand-in jt.exe writes down each argument it was given.
    void accountPasswordNeverOnTheCommandLine_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The arguments expected from /sc on. With the password held back, /ctj follows directly
        // on the user, or on /sc when there is none.
        QTest::addColumn<QStringList>("account");
        QTest::newRow("plain") << "taro"
                               << "secret" << QStringList { "/sc", "taro", "/ctj" };
        // Two blanks inside the password: split at blanks, it would leave a word behind among the
        // arguments.
        QTest::newRow("with blanks") << "taro"
                                     << "two  words" << QStringList { "/sc", "taro", "/ctj" };
        // Only the password may be taken out. The user name with the same text stays, once.
        QTest::newRow("same as the user") << "taro"
                                          << "taro" << QStringList { "/sc", "taro", "/ctj" };
        QTest::newRow("no user") << ""
                                 << "secret" << QStringList { "/sc", "/ctj" };
        QTest::newRow("no password") << "taro"
                                     << "" << QStringList { "/sc", "taro", "/ctj" };
    }
    void accountPasswordNeverOnTheCommandLine()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        Rig rig;
        const QString args = rig.program.path(QStringLiteral("args.log"));
        // Writes each argument on a line of its own and appends, because the batch calls jt.exe
        // twice. arg() fills in %1 and leaves the %s for printf.
        writeFile(rig.program.path(QStringLiteral("jt.exe")),
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(args));
        // A newly written file is not executable, and the runner could not start it without this.
        QVERIFY(QFile::setPermissions(rig.program.path(QStringLiteral("jt.exe")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ProcessBatchRunner runner;
        WakeUp wake(*rig.program.context, runner, rig.component);
        QVERIFY(wake.RegisterWakeTask(
            QStringLiteral("3/5/2016"), QStringLiteral("07:27"), user, password));

        QFile log(args);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList given = QString::fromUtf8(log.readAll()).split(u'\n');
        const qsizetype sc = given.indexOf(QStringLiteral("/sc"));
        // Above zero, not just found: the arguments of the first call, which drops the old job,
        // come before it.
        QVERIFY(sc > 0);
        QFETCH(QStringList, account);
        QCOMPARE(given.mid(sc, account.size()), account);
        // Skipped when the password equals the user name, since that word rightly appears among
        // the arguments.
        if (!password.isEmpty() && password != user)
            for (const QString &word : password.split(u' ', Qt::SkipEmptyParts))
                QVERIFY(!given.contains(word));
        QVERIFY(given.contains(QStringLiteral("ResumeVL.job")));
    }

    void batchLineSplitting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        // Quotes keep the blank inside the word together and are themselves removed.
        QTest::newRow("cd") << "cd \"/a b/c\"" << QStringList { "cd", "/a b/c" };
        // Quotes may open in the middle of a word without splitting it, and a backslash is an
        // ordinary character, not an escape.
        QTest::newRow("quoted inside a word")
            << "jt.exe ApplicationName=\"/a b\\Startup.exe\" Comment=\"ResumeVL\""
            << QStringList { "jt.exe", "ApplicationName=/a b\\Startup.exe", "Comment=ResumeVL" };
        // A run of blanks separates only once. Such a line arises when the user or the password is
        // empty.
        QTest::newRow("doubled blanks")
            << "jt.exe /sc  /ctj" << QStringList { "jt.exe", "/sc", "/ctj" };
        // Quotes with nothing between them do give a word, an empty one, unlike doubled blanks.
        QTest::newRow("empty quotes") << "x \"\"" << QStringList { "x", "" };
    }

    void batchLineSplitting()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        const BatchLine parsed = parseBatchLine(line);
        // The parser returns the first word apart from the rest; they are joined again to compare
        // the line as one list.
        QCOMPARE(QStringList(parsed.command) + parsed.arguments, words);
    }
};

QTEST_MAIN(TestWakeUp)
#include "tst_wakeup.moc"
