// A full disk under the program folder: every file that the program rewrites keeps
// what it held, the action that wanted the write says that it failed, and the same
// action stores its change once there is room again.
#include "core/settings.h"
#include "pages/reservespage.h"
#include "platform/codepage.h"
#include "platform/powerwake.h"
#include "recording/duetimer.h"
#include "recording/recordingscheduler.h"
#include "recording/reservationfiles.h"
#include "recording/schedulerservices.h"
#include "recording/wakeup.h"
#include "settings/apply.h"
#include "settings/settingsform.h"
#include "support/fakepower.h"
#include "support/fakes.h"
#include "support/fakesubsystems.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace
{

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty one. A
// comparison of before and after can therefore also state that no file was there, as for
// AddTask.bat.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// The program folder on a small disk of its own, with the program's parts that
// write files there.
struct Rig {
    // The order of the members matters: the disk is set up on the folder of p before the files
    // object is made, and the timers, the batch runner and the task component exist before the
    // objects that are handed them.
    Rig()
        : disk(p.dir.path(), 256 * 1024)
        , files(p.dir.path(), timCheckReserve, timRec)
        , wake(*p.context, batch, component)
    {
    }

    QString path(const QString &name) const { return p.path(name); }
    // The temporary files of whole-file writes left anywhere in the folder.
    QStringList leftovers() const
    {
        // Hidden files and subfolders are searched too, so a temporary file beside the wake job in
        // the Tasks folder is found as well.
        QStringList found;
        QDirIterator it(p.dir.path(), { QStringLiteral("*.tmp-*") }, QDir::Files | QDir::Hidden,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }
    // The reservations page after a press of one of its buttons; fields: pairs of a
    // form value's position (R1 1, R2 2, Year 3 .. Date 5, D0 6 .. D6 12, Hour 13 ..
    // MinE 16, Reserve 17, T1 18) and its text.
    QByteArray reservesPage(const QString &button, const QStringList &fields)
    {
        // The page takes 19 texts, and positions that no pair names stay empty. The index counts
        // from 0 here, with the pressed button at 0.
        QStringList values(19);
        values[0] = button;
        for (int i = 0; i + 1 < fields.size(); i += 2)
            values[fields.at(i).toInt()] = fields.at(i + 1);
        return ReservesPage(*p.context, files, values).bytes().toByteArray();
    }
    bool pageSays(const QByteArray &page, const char16_t *text) const
    {
        // The page's bytes are in the ANSI code page, so the message is converted to it before the
        // search; its UTF-16 text would not be found in them.
        return page.contains(codepage::toAnsi(QString::fromUtf16(text)));
    }
    WakeJob job(const QDateTime &start) const
    {
        WakeJob job;
        job.set(QStringLiteral("StartDate"), start.toString(QStringLiteral("M/d/yyyy")));
        job.set(QStringLiteral("StartTime"), start.toString(QStringLiteral("HH:mm")));
        job.set(QStringLiteral("ApplicationName"), path(QStringLiteral("Startup")));
        return job;
    }

    TestProgram p;
    SmallDisk disk;
    DueTimer timCheckReserve { std::chrono::seconds(2), [] {} };
    DueTimer timRec { std::chrono::seconds(1), [] {} };
    ReservationFiles files;
    FakeBatchRunner batch;
    FakeWakeTaskComponent component;
    WakeUp wake;
    FakeSubsystems subsystems;
    QTemporaryDir outside; // off the small disk: the wake log and the recording folder
    RecordingWakeArmer armer { outside.filePath(QStringLiteral("wakes.log")) };
    WakeJobStore jobs { WakeJobStore::folderOf(p.dir.path()) };
};

// Two lines, so that after one is removed the other still has to be in the file. The literals are
// UTF-8 and are converted to the ANSI code page when a case writes them.
const QByteArray DayLines = "\"2026/12/20 07:30\",\"2026/12/20 08:00\",\"AM1\",\"朝\"\r\n"
                            "\"2026/12/21 21:00\",\"2026/12/21 22:00\",\"FM2\",\"夜\"\r\n";
const QByteArray WeekLines = "\"月水金\",\"21:00\",\"22:00\",\"FM1\",\"\"\r\n"
                             "\"土\",\"06:00\",\"07:00\",\"AM3\",\"朝の便\"\r\n";

// One kind of file: how it is found before, and the program's own operation that
// rewrites it. act gives true when the operation says that the change was stored.
struct Case {
    QString file;
    std::function<void(Rig &)> before;
    std::function<bool(Rig &)> act;
    mode_t mode; // of the file once rewritten; 0 where no file stays
};

// A failing QVERIFY returns from this function alone and the caller runs on. The test therefore
// asks currentTestFailed() after the preparation.
void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.write(bytes) == bytes.size());
    f.setPermissions(permissions);
}

const QFile::Permissions Private = QFile::ReadOwner | QFile::WriteOwner;

// Builds the whole table anew on each call, sorted by name. The functions in it outlive this call,
// so those that use its locals capture them by value.
QMap<QString, Case> cases()
{
    const auto dayFile = [](Rig &r) {
        writeFile(r.files.dayFile(), codepage::toAnsi(QString::fromUtf8(DayLines)), Private);
    };
    const auto weekFile = [](Rig &r) {
        writeFile(r.files.weekFile(), codepage::toAnsi(QString::fromUtf8(WeekLines)), Private);
    };
    const auto settingFile = [](Rig &r) {
        r.p.context->ini.PutIni(
            QStringLiteral("WebServer"), QStringLiteral("Port"), QStringLiteral("3031"));
        r.p.context->ini.PutIni(
            QStringLiteral("Station-1"), QStringLiteral("Name"), QStringLiteral("ラジオ日本"));
    };
    const auto registryFile = [](Rig &r) {
        QVERIFY(r.p.context->reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT,
            QStringLiteral("Software\\Vantolo\\Test"), QString(), QStringLiteral("5")));
    };
    const auto recordedFile = [](Rig &r) {
        r.p.context->ini.PutRecordedIni(QStringLiteral("2026-12-17_07h30m__AM1.wma"),
            QStringLiteral("Title"), QStringLiteral("朝"));
        r.p.context->ini.PutRecordedIni(QStringLiteral("2026-12-18_07h30m__AM1.wma"),
            QStringLiteral("Title"), QStringLiteral("昼"));
    };
    // Captured by the wake job's two functions, so preparation and action of one Case work from
    // the same moment, even if midnight passes between them.
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);

    QMap<QString, Case> table;
    table.insert("reserve_day.dat: a one-time reservation added on the page",
        { QLatin1String(reservations::DayFileName), dayFile,
            [](Rig &r) {
                // The pairs spell a single reservation on 2026/12/22 from 09:00 to 10:00. Success
                // is read off the reply: the failure message must not be on the page.
                const QByteArray page = r.reservesPage(QString::fromUtf16(ReserveAddCaption),
                    { "1", "Single", "2", "V3", "3", "2026", "4", "12", "5", "22", "13", "09", "14",
                        "00", "15", "10", "16", "00", "18", "新番組" });
                return !r.pageSays(page, ReserveAddFailed);
            },
            0600 });
    table.insert("reserve_day.dat: the scheduler removes a recorded line",
        { QLatin1String(reservations::DayFileName), dayFile,
            [](Rig &r) { return r.files.RemoveRecorded(QStringLiteral("2026/12/20 07:30")); },
            0600 });
    table.insert("reserve_day.dat: a one-time reservation deleted on the page",
        { QLatin1String(reservations::DayFileName), dayFile,
            [](Rig &r) {
                // The value at 17 is the list of selected entries, each followed by a comma. A
                // one-time entry is named by its start, a weekly one further down by its days and
                // start, as in "月水金|21:00,".
                const QByteArray page = r.reservesPage(
                    QString::fromUtf16(ReserveDeleteCaption), { "17", "2026/12/21 21:00," });
                return !r.pageSays(page, ReserveDeleteFailed);
            },
            0600 });
    table.insert("reserve_week.dat: a weekly reservation added on the page",
        { QLatin1String(reservations::WeekFileName), weekFile,
            [](Rig &r) {
                // Position 7 is D1, and the times run from 23:30 to 00:30, so this weekly
                // reservation passes midnight.
                const QByteArray page = r.reservesPage(QString::fromUtf16(ReserveAddCaption),
                    { "1", "Everyweek", "2", "V9", "7", "ON", "13", "23", "14", "30", "15", "00",
                        "16", "30" });
                return !r.pageSays(page, ReserveAddFailed);
            },
            0600 });
    table.insert("reserve_week.dat: a weekly reservation deleted on the page",
        { QLatin1String(reservations::WeekFileName), weekFile,
            [](Rig &r) {
                const QByteArray page = r.reservesPage(
                    QString::fromUtf16(ReserveDeleteCaption), { "17", "月水金|21:00," });
                return !r.pageSays(page, ReserveDeleteFailed);
            },
            0600 });
    table.insert("setting.ini and registry.dat: Apply",
        { IniEdit::SettingFileName,
            [=](Rig &r) {
                settingFile(r);
                registryFile(r);
                // Protecting a text here has the key made while there is room, so the later
                // failure comes from storing the settings and not from making the key.
                QVERIFY(r.p.secrets.protect(QStringLiteral("key made before the disk fills")));
            },
            [](Rig &r) {
                SettingsForm form;
                form.webPort = QStringLiteral("4001");
                form.streamingPort = QStringLiteral("4002");
                form.connectionLimit = QStringLiteral("1");
                form.user = QStringLiteral("radio");
                form.password = QStringLiteral("secret");
                form.folder = r.outside.path();
                // The action runs twice on one Rig. Without this the message of the first, failed
                // run would still be listed and make the second look failed too.
                r.p.messages.shown.clear();
                const bool applied
                    = SettingsApply(*r.p.context, r.subsystems, r.subsystems).Command1_Click(form);
                const bool told = std::any_of(r.p.messages.shown.cbegin(),
                    r.p.messages.shown.cend(), [](const MessageRequest &m) {
                        return m.text == QString::fromUtf16(SettingsNotStoredMessage);
                    });
                // Both signs have to agree: Apply reports success and the message about settings
                // not stored was not shown.
                return applied && !told;
            },
            0600 });
    table.insert("setting.ini: one key",
        { IniEdit::SettingFileName, settingFile,
            [](Rig &r) {
                // The failure is read from the counter of failed writes, so its value is taken
                // just before and compared after the call.
                const quint64 failed = r.p.context->ini.failedSettingWrites();
                r.p.context->ini.PutIni(QStringLiteral("Station-1"), QStringLiteral("Name"),
                    QStringLiteral("文化放送"));
                return r.p.context->ini.failedSettingWrites() == failed;
            },
            0600 });
    table.insert("registry.dat: a value",
        { RegistryStore::FileName, registryFile,
            [](Rig &r) {
                // The value changes from 5 to 1, so the rewritten file must differ from the one
                // found before.
                return r.p.context->reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT,
                    QStringLiteral("Software\\Vantolo\\Test"), QString(), QStringLiteral("1"));
            },
            0644 });
    table.insert("recorded.ini: a recording's entry",
        { IniEdit::RecordedFileName, recordedFile,
            [](Rig &r) {
                return IniFile(r.path(IniEdit::RecordedFileName))
                    .setValue(QStringLiteral("2026-12-19_07h30m__AM1.wma"), QStringLiteral("Start"),
                        QStringLiteral("2026/12/19 07:30"));
            },
            0600 });
    table.insert("recorded.ini: a deleted file's entry",
        { IniEdit::RecordedFileName, recordedFile,
            [](Rig &r) {
                return r.p.context->ini.DeleteRecordedSection(
                    QStringLiteral("2026-12-17_07h30m__AM1.wma"));
            },
            0600 });
    table.insert("Tasks/ResumeVL.job: the wake job replaced",
        { WakeJobStore::FolderName + QStringLiteral("/ResumeVL.job"),
            [=](Rig &r) {
                QString error;
                QVERIFY2(replaceWakeJob(r.jobs, r.armer, QStringLiteral("ResumeVL.job"),
                             r.job(tomorrow), &error),
                    qPrintable(error));
            },
            [=](Rig &r) {
                QString error;
                const bool saved = replaceWakeJob(r.jobs, r.armer, QStringLiteral("ResumeVL.job"),
                    r.job(tomorrow.addDays(1)), &error);
                // The job that stays has its wake armed.
                QFile log(r.outside.filePath(QStringLiteral("wakes.log")));
                log.open(QIODevice::ReadOnly);
                const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
                const QDateTime armed = saved ? tomorrow.addDays(1) : tomorrow;
                // With a full disk saved is false and the last armed wake must still be
                // tomorrow's: false == true gives false, the failure the test expects. If the log
                // showed another time, false == false would give true and the test would fail.
                // With room both sides are true.
                return saved
                    == lines.last().contains(
                        armed.toString(QStringLiteral("yyyy-MM-ddTHH:mm")).toUtf8());
            },
            0644 });
    table.insert("AddTask.bat: the wake task registered",
        { WakeUp::BatchName, [](Rig &) {},
            [](Rig &r) {
                // The batch holds the password: readable by this user alone, and gone afterwards.
                return r.wake.RegisterWakeTask(QStringLiteral("12/20/2026"),
                           QStringLiteral("07:27"), QStringLiteral("taro"),
                           QStringLiteral("secret"))
                    && r.batch.starts == 1 && r.batch.permissions == Private;
            },
            0 });
    return table;
}

// Notes the recordings that the scheduler starts.
class StartedRecordings : public SchedulerServices
{
public:
    explicit StartedRecordings(AppContext &app)
        : m_app(app)
    {
    }
    void stopEncoder() override { m_app.bEncoding = false; }
    void TuneToPreset(const QString &id) override { m_tuned = id; }
    void waitBetweenTunings() override { }
    // Notes the id tuned last, so the scheduler has to tune before it starts a recording for the
    // right station to appear here. Setting bEncoding makes the run look active until
    // stopEncoder() clears it.
    bool startArchiveRun() override
    {
        started << m_tuned;
        m_app.bEncoding = true;
        return true;
    }
    void setRecordingLamps(bool) override { }
    bool renewWakeUpTask() override { return false; }
    void SleepComputer() override { }

    QStringList started;

private:
    AppContext &m_app;
    QString m_tuned;
};

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void keptWhenTheDiskIsFull_data()
    {
        QTest::addColumn<QString>("name");
        // The rows carry just the names, and the test looks its Case up again by name. keys()
        // returns a list of its own, so the loop does not depend on the temporary map.
        for (const QString &name : cases().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void keptWhenTheDiskIsFull()
    {
        QFETCH(QString, name);
        const Case c = cases().value(name);
        Rig r;
        if (!r.disk.mounted())
            QSKIP("a full disk needs a tmpfs in a mount namespace of the test's own (root only)");
        c.before(r);
        // A failed check inside before() ends that function only. Going on would compare against a
        // file that was never properly prepared.
        if (QTest::currentTestFailed())
            return;
        const QString file = r.path(c.file);
        const QByteArray before = readAll(file);
        // The disk is filled after the file has been prepared and read; the space comes back
        // further down when the file named filler is removed.
        QVERIFY(r.disk.fill());

        // The first run has to report its failure. The two checks after it make sure that the old
        // content is whole and no temporary file stays behind.
        QVERIFY2(!c.act(r), "the failed write was not told");
        QCOMPARE(readAll(file), before);
        QCOMPARE(r.leftovers(), QStringList());

        // Room again: the same action stores its change.
        QVERIFY(QFile::remove(r.path(QStringLiteral("filler"))));
        QVERIFY2(c.act(r), "the write failed with room on the disk");
        QCOMPARE(r.leftovers(), QStringList());
        // Mode 0 marks a file that is deleted after use, so it has to be absent even after the run
        // that succeeded.
        if (c.mode == 0) {
            QCOMPARE(readAll(file), QByteArray("<missing>"));
            return;
        }
        QVERIFY(readAll(file) != before);
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mask removes the file type and leaves the permission bits. They must match exactly,
        // so a rewrite that leaves the file more widely readable fails here.
        QCOMPARE(st.st_mode & 07777, c.mode);
    }

    // A one-time line whose time has passed stays in its file while the disk is
    // full, and the next one-time reservation is recorded all the same.
    void passedLineHoldsUpNoLaterOne()
    {
        TestProgram p;
        SmallDisk disk(p.dir.path(), 256 * 1024);
        if (!disk.mounted())
            QSKIP("a full disk needs a tmpfs in a mount namespace of the test's own (root only)");
        StartedRecordings services(*p.context);
        RecordingScheduler scheduler(*p.context, services);
        // At the first recording tick, 10:00:30, the AM1 line ended an hour and 30 seconds after
        // its 09:00 start would have been overdue, past its 09:30 end, while the FM2 line begins
        // 30 seconds later.
        const QByteArray lines = "\"2026/12/17 09:00\",\"2026/12/17 09:30\",\"AM1\",\"\"\r\n"
                                 "\"2026/12/17 10:01\",\"2026/12/17 10:30\",\"FM2\",\"\"\r\n";
        writeFile(scheduler.files().dayFile(), lines, Private);
        writeFile(scheduler.files().weekFile(), {}, Private);
        // The check timer runs once while there is still room, before the disk is filled, so the
        // scheduler has met both files by then.
        scheduler.timCheckReserve_Timer();
        QVERIFY(disk.fill());

        p.clock.time = QDateTime(QDate(2026, 12, 17), QTime(10, 0, 30));
        // This tick comes after the end of the AM1 line, whose removal cannot be stored now. The
        // next tick, at exactly 10:01, has to start FM2 all the same.
        scheduler.timRec_Timer();
        p.clock.time = QDateTime(QDate(2026, 12, 17), QTime(10, 1, 0));
        scheduler.timRec_Timer();
        // AM1 must not appear: a line left in the file because its removal failed is not recorded
        // late.
        QCOMPARE(services.started, QStringList { QStringLiteral("FM2") });
        QCOMPARE(readAll(scheduler.files().dayFile()), lines);
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
