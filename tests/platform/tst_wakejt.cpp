// The task-scheduler tool jt: creating, replacing and deleting the wake job and arming the wake.
#include "platform/powerwake.h"
#include "platform/powerwakelet.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// A program folder holding jt.exe and Startup, whose wakes are recorded, not armed.
struct Folder {
    // Each Folder gets its own copies of the built programs, so jobs and records of one test
    // cannot reach another. VANTOLO_PROGRAM_DIR is a string literal set at build time and is
    // joined with "/" by the compiler.
    Folder()
    {
        for (const char *name : { "jt.exe", "Startup" })
            QFile::copy(QStringLiteral(VANTOLO_PROGRAM_DIR "/") + QLatin1String(name),
                dir.filePath(QLatin1String(name)));
    }
    // status is the exit code, or -1 if the program did not finish within 10 seconds, or -2 if it
    // crashed.
    struct Run {
        int status;
        QByteArray out, err;
    };
    // Runs the copied jt.exe to its end with the folder as working directory. The environment
    // variable names the file that takes the wake record: armed.log unless the caller passes
    // another path.
    Run jt(const QStringList &args, const QString &record = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VANTOLO_WAKE_RECORD"), record.isEmpty() ? log() : record);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(dir.filePath(QStringLiteral("jt.exe")), args);
        if (!p.waitForFinished(10000))
            return { -1, {}, {} };
        return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            p.readAllStandardOutput(), p.readAllStandardError() };
    }
    // The creation line of AddTask.bat, split as the batch runner splits it.
    QStringList create(const QDateTime &when) const
    {
        // For 5 March 2030, 07:27 this gives StartDate=3/5/2030 and StartTime=07:27. "secret"
        // stands in the password place, so that a test can check that it is not echoed.
        return { "/sc", "taro", "secret", "/ctj", "StartDate=" + when.toString("M/d/yyyy"),
            "StartTime=" + when.toString("HH:mm"), "Disabled=0", "Type=once", "/sj", "Creator=XQ",
            "ApplicationName=" + dir.path() + "\\Startup.exe", "Comment=ResumeVL",
            "SystemRequired=1", "DeleteWhenDone=1", "/saj", "ResumeVL.job", "/pj" };
    }
    QString log() const { return dir.filePath(QStringLiteral("armed.log")); }
    // If no wake was ever recorded the file does not exist, the open fails and readAll returns
    // nothing, so the list is empty rather than an error.
    QStringList logLines() const
    {
        QFile f(log());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Reads the store from disk on each call, which is how the test sees what the separate jt
    // process wrote. An empty optional means there is no such job.
    std::optional<WakeJob> job() const
    {
        return WakeJobStore(WakeJobStore::folderOf(dir.path()))
            .load(QStringLiteral("ResumeVL.job"));
    }
    // The expected record for a start at 07:27 on 5 March 2030 is "arm ResumeVL.job
    // 2030-03-05T07:27:00" and the program path. Seconds are zero because the job keeps minutes
    // only, and "\Startup.exe" has become the local file Startup.
    QString armLine(const QDateTime &when) const
    {
        return QStringLiteral("arm ResumeVL.job %1 %2")
            .arg(when.toString("yyyy-MM-ddTHH:mm:00"), dir.filePath(QStringLiteral("Startup")));
    }

    QTemporaryDir dir;
};

} // namespace

class TestWakeJt : public QObject
{
    Q_OBJECT

private slots:
    void createReplaceDelete()
    {
        Folder f;
        // A day ahead, because a start that has passed is refused and arms nothing.
        const QDateTime first = QDateTime::currentDateTime().addDays(1);
        Folder::Run run = f.jt(f.create(first));
        QCOMPARE(run.status, 0);
        QVERIFY(run.err.isEmpty());
        QVERIFY(run.out.contains("ApplicationName=" + f.dir.path().toUtf8() + "\\Startup.exe"));
        QVERIFY(!run.out.contains("secret"));
        QCOMPARE(f.job()->value("StartTime"), first.toString("HH:mm"));
        QCOMPARE(f.logLines(), QStringList { f.armLine(first) });

        // The batch deletes the old job before it creates the new one.
        const QDateTime second = first.addDays(1).addSecs(3600);
        QCOMPARE(f.jt({ "/sd", "ResumeVL.job" }).status, 0);
        QVERIFY(!f.job());
        QCOMPARE(f.jt(f.create(second)).status, 0);
        QCOMPARE(f.job()->value("StartDate"), second.toString("M/d/yyyy"));
        // The record only grows, so the whole list shows the order: the old wake is disarmed
        // before the new one is armed.
        QCOMPARE(f.logLines(),
            QStringList({ f.armLine(first), "disarm ResumeVL.job record", f.armLine(second) }));

        // Saving over a job that was not deleted first disarms its wake too.
        QCOMPARE(f.jt(f.create(first)).status, 0);
        // The first three lines were compared above; mid(3) leaves those added by this save.
        QCOMPARE(
            f.logLines().mid(3), QStringList({ "disarm ResumeVL.job record", f.armLine(first) }));

        QCOMPARE(f.jt({ "/sd", "ResumeVL.job" }).status, 0);
        QVERIFY(!f.job());
        QCOMPARE(f.jt({ "/sd", "ResumeVL.job" }).status, 0); // nothing left to delete
    }

    void jobKeptWhenNoWakeCanBeArmed()
    {
        Folder f;
        // A folder in place of the record file: nothing can be armed.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("blocked")));
        const Folder::Run run = f.jt(f.create(QDateTime::currentDateTime().addDays(1)),
            f.dir.filePath(QStringLiteral("blocked")));
        // Failing to arm gives exit code 1 and a single error line, yet the job itself stays
        // stored with an empty Armed value.
        QCOMPARE(run.status, 1);
        QVERIFY(run.err.startsWith("jt: ResumeVL.job: "));
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(f.job().has_value());
        QCOMPARE(f.job()->value("Armed"), QString());
    }

    void startsThatArmNothing_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("status");
        // An empty start is a valid request for a job without a wake, hence status 0; an
        // impossible date or a past one is an error.
        QTest::newRow("no reservation: empty date and time") << ""
                                                             << "" << 0;
        QTest::newRow("not a date") << "2/30/2030"
                                    << "07:00" << 1;
        QTest::newRow("passed") << "3/5/2016"
                                << "07:27" << 1;
    }

    void startsThatArmNothing()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        Folder f;
        const Folder::Run run = f.jt({ "/sc", "/ctj", "StartDate=" + date, "StartTime=" + time,
            "Disabled=0", "Type=once", "/saj", "ResumeVL.job" });
        QTEST(run.status, "status");
        // An error text must appear exactly when the status is not 0. In every row the job is
        // stored and nothing is armed.
        QCOMPARE(run.err.isEmpty(), run.status == 0);
        QVERIFY(f.job().has_value());
        QVERIFY(f.logLines().isEmpty());
    }

    void unknownCommandIsReported()
    {
        Folder f;
        const Folder::Run run = f.jt({ "/zz", "x", "/pj" });
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QByteArray("jt: unknown command /zz\n"));
    }

    // The newer component keeps its task in the same store, so the tool deletes it.
    void componentUsesTheSameStore()
    {
        Folder f;
        // It writes to the same armed.log that jt is given, so records from this process and from
        // the tool end up in one list.
        RecordingWakeArmer armer(f.log());
        JobStoreWakeTaskComponent component(WakeJobStore::folderOf(f.dir.path()), armer);
        const QDateTime when = QDateTime::currentDateTime().addDays(1);
        // The component takes date and time as one string in year-first order, but must store them
        // in the form jt uses, which the StartTime check confirms.
        QVERIFY(component.AddTask(when.toString("yyyy/MM/dd HH:mm:00"),
            f.dir.path() + QStringLiteral("\\Startup.exe"), QStringLiteral("ResumeVL"),
            QStringLiteral("Vantolo")));
        QCOMPARE(f.job()->value("StartTime"), when.toString("HH:mm"));
        QCOMPARE(f.logLines(), QStringList { f.armLine(when) });
        QCOMPARE(f.jt({ "/sd", "ResumeVL.job" }).status, 0);
        QVERIFY(!f.job());
        // The second line comes from jt's deletion: the tool also disarms a wake that the
        // component had armed.
        QCOMPARE(f.logLines().size(), 2);

        // A blank start stores a job without arming, like the empty date and time given to jt, so
        // the record stays at two lines.
        QVERIFY(component.AddTask(
            QStringLiteral(" "), QString(), QStringLiteral("ResumeVL"), QStringLiteral("Vantolo")));
        QVERIFY(f.job().has_value());
        QCOMPARE(f.logLines().size(), 2);
    }

    void startupEndsAtOnceIgnoringArguments()
    {
        Folder f;
        QProcess a, b;
        // Two copies run at the same time, one with arguments and one without; both must end by
        // themselves with code 0.
        a.start(f.dir.filePath(QStringLiteral("Startup")), { "/x", "anything" });
        b.start(f.dir.filePath(QStringLiteral("Startup")));
        QVERIFY(a.waitForFinished(5000));
        QVERIFY(b.waitForFinished(5000));
        QCOMPARE(a.exitStatus(), QProcess::NormalExit);
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QVERIFY(a.readAll().isEmpty());
    }
};

QTEST_MAIN(TestWakeJt)
#include "tst_wakejt.moc"
