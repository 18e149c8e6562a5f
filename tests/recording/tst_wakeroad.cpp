// The wake job's road with the real program: the earliest reservation armed, renewed on change.
#include "platform/codepage.h"
#include "platform/powerwake.h"
#include "recording/reservationfiles.h"
#include "support/realprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

// The real program in a copy of its program folder with wake-up on: the watch
// hands jt.exe the wake job for the earliest reservation less the lead time,
// and hands it a new one whenever a reservation file changes. Wakes are only
// recorded (VANTOLO_WAKE_RECORD), never armed on the machine.
class TestWakeRoad : public QObject
{
    Q_OBJECT

    QString programFile(const QString &name) const { return m_dir.filePath("program/" + name); }

    void write(const QString &path, const QByteArray &bytes)
    {
        // Replaced whole, so the watch never sees a half-written file.
        QSaveFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        QVERIFY(f.commit());
    }

    QStringList recordedWakes() const
    {
        QFile f(m_dir.filePath("wakes.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The wake that the last recorded arming asks for, and the program it runs.
    std::pair<QString, QString> lastArmed() const
    {
        const QStringList armed = recordedWakes().filter(QRegularExpression("^arm "));
        if (armed.isEmpty())
            return {};
        const QStringList words = armed.last().split(' ');
        if (words.size() != 4 || words.at(1) != "ResumeVL.job")
            return { armed.last(), {} };
        return { words.at(2), QFileInfo(words.at(3)).canonicalFilePath() };
    }
    std::optional<WakeJob> job() const
    {
        return WakeJobStore(WakeJobStore::folderOf(m_dir.filePath("program"))).load("ResumeVL.job");
    }
    static QString dayLine(const QDateTime &start, const QString &station)
    {
        const QString form = "yyyy/MM/dd hh:mm";
        return QStringLiteral("\"%1\",\"%2\",\"%3\",\"\"\r\n")
            .arg(start.toString(form), start.addSecs(1800).toString(form), station);
    }
    static QString wakeText(const QDateTime &wake) { return wake.toString("yyyy-MM-ddTHH:mm:00"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("program"));
        QVERIFY(copyProgramFiles(
            m_dir.filePath("program"), { "vantolo", "jt.exe", "Startup", "defaults.ini" }));
        // No web port: the program opens no socket of its own.
        write(programFile("setting.ini"),
            "[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n"
            "[Power]\r\nWakeUp=1\r\nUserName=taro\r\n[Resume]\r\nBefore=10\r\n");

        // Whole minutes from tomorrow on, so every wake lies ahead whenever the test runs.
        const QDate tomorrow = QDate::currentDate().addDays(1);
        m_later = QDateTime(tomorrow.addDays(1), QTime(7, 30));
        m_earliest = QDateTime(tomorrow, QTime(21, 0));
        write(programFile(reservations::DayFileName),
            codepage::toAnsi(dayLine(m_later, "FM1") + dayLine(m_earliest, "AM2")));
        write(programFile(reservations::WeekFileName), {});

        QProcessEnvironment env = headlessProgramEnvironment(m_dir.filePath("config"));
        env.insert("VANTOLO_WAKE_RECORD", m_dir.filePath("wakes.log"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(programFile("vantolo"), {});
        QVERIFY(m_program.waitForStarted());
    }

    void wakeForTheEarliestReservation()
    {
        const QString startup = QFileInfo(programFile("Startup")).canonicalFilePath();
        // The watch's first tick comes 2 s after the start.
        QTRY_COMPARE_WITH_TIMEOUT(
            lastArmed(), std::make_pair(wakeText(m_earliest.addSecs(-600)), startup), 15000);
        QCOMPARE(recordedWakes().size(), 1);
        // jt.exe saves the job right after arming its wake.
        QTRY_VERIFY_WITH_TIMEOUT(job().has_value(), 5000);
        const std::optional<WakeJob> saved = job();
        QVERIFY(saved);
        QCOMPARE(saved->value("StartDate"), m_earliest.addSecs(-600).toString("M/d/yyyy"));
        QCOMPARE(saved->value("StartTime"), QString("20:50"));
        QCOMPARE(saved->value("Account"), QString("taro"));
        // The batch file holds the account password: gone once it has run.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(programFile("AddTask.bat")), 5000);
        QCOMPARE(m_program.state(), QProcess::Running);
    }

    void renewedWhenAFileChanges()
    {
        // An earlier one-time reservation: the old job goes, the new one wakes for it.
        const QDateTime morning(m_earliest.date(), QTime(6, 15));
        {
            QFile day(programFile(reservations::DayFileName));
            QVERIFY(day.open(QIODevice::Append));
            day.write(codepage::toAnsi(dayLine(morning, "FM3")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastArmed().first, wakeText(morning.addSecs(-600)), 15000);
        QCOMPARE(recordedWakes().mid(1),
            QStringList({ "disarm ResumeVL.job record", recordedWakes().last() }));

        // A weekly reservation on tomorrow's weekday, earlier still.
        const QDateTime weekly(m_earliest.date(), QTime(5, 0));
        write(programFile(reservations::WeekFileName),
            codepage::toAnsi(QStringLiteral("\"%1\",\"05:00\",\"06:00\",\"AM1\",\"\"\r\n")
                                 .arg(reservations::weekdayLetter(weekly.date()))));
        QTRY_COMPARE_WITH_TIMEOUT(lastArmed().first, wakeText(weekly.addSecs(-600)), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(
            job().value_or(WakeJob {}).value("StartTime"), QString("04:50"), 5000);
        QCOMPARE(recordedWakes().size(), 5);
    }

    void cleanupTestCase()
    {
        m_program.terminate();
        if (!m_program.waitForFinished(10000)) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_program;
    QDateTime m_earliest;
    QDateTime m_later;
};

QTEST_MAIN(TestWakeRoad)
#include "tst_wakeroad.moc"
