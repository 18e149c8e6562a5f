// The road of a timed recording with the real program, a fake radio and a test tone.
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "recording/reservationfiles.h"
#include "support/mediaprobe.h"
#include "support/realprogram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The real program in a copy of its program folder, with a fake radio and the
// generated test tone: a one-time reservation for the coming minute is recorded,
// and a weekly one is added and deleted through the page in headless Chromium.
class TestTimerRoad : public QObject
{
    Q_OBJECT

    QString programFile(const QString &name) const { return m_dir.filePath("program/" + name); }

    // Replaces the whole file and writes the bytes as given, so the CRLF ends in the texts below
    // stay CRLF. A failed QVERIFY leaves just this helper: the test is marked failed, but its
    // caller goes on.
    void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives a marker instead of empty bytes, so that a wait for an
    // emptied reservation file is not ended by one that is gone.
    QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir folder(m_dir.path());
        QVERIFY(folder.mkpath("program") && folder.mkpath("rec") && folder.mkpath("hid/radio"));
        const QDir built(VANTOLO_PROGRAM_DIR);
        for (const QString &name : built.entryList(QDir::Files)) {
            // Settings or reservations lying in the build folder are left behind; the run starts
            // from the files written below.
            if (name == "vantolo" || name == "defaults.ini" || name.endsWith(".prx"))
                QVERIFY(QFile::copy(built.filePath(name), programFile(name)));
        }
        m_webPort = freeLoopbackPort();
        const quint16 streamPort = freeLoopbackPort();
        QVERIFY(m_webPort != 0 && streamPort != 0);
        // The file is written in the ANSI code page, not UTF-8. The full-width station name comes
        // back in oneTimeRecording as part of the Station entry.
        write(programFile("setting.ini"),
            codepage::toAnsi(QStringLiteral(
                "[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n"
                "[Device]\r\nVersion=2\r\nAudio=Test_Tone\r\n[WebServer]\r\nPort=%1\r\n"
                "[Streaming]\r\nPort=%2\r\n[Files]\r\nLocation=%3\r\n"
                "[Station-10]\r\nName=ＴＯＫＹＯ ＦＭ\r\n")
                                 .arg(m_webPort)
                                 .arg(streamPort)
                                 .arg(m_dir.filePath("rec"))));
        // A radio SHARK 2 with 8-byte reports.
        write(m_dir.filePath("hid/radio/id"), "077d:627a\n");
        write(m_dir.filePath("hid/radio/report_descriptor"),
            QByteArray::fromHex("0600ff0901a101750895070901"
                                "9102c0"));

        // The coming minute, recorded for one minute.
        m_start = QDateTime::currentDateTime().addSecs(60);
        // Cuts the seconds off, so the start lies at most a minute ahead: at 10:15:40 the sum is
        // 10:16:40 and the start 10:16:00. The date comes from the sum, which keeps it right when
        // the minute crosses midnight.
        m_start.setTime(QTime(m_start.time().hour(), m_start.time().minute()));
        const QString form = "yyyy/MM/dd hh:mm";
        // The fields are start, end, station and title. The title holds <, > and &, and must come
        // back unchanged in recorded.ini.
        write(programFile(reservations::DayFileName),
            codepage::toAnsi(QStringLiteral("\"%1\",\"%2\",\"FM2\",\"朝の<特集> & 音楽\"\r\n")
                                 .arg(m_start.toString(form), m_start.addSecs(60).toString(form))));
        write(programFile(reservations::WeekFileName), {});

        // The environment has to be complete before start(), since the process takes it over at
        // that moment. The HID root is the folder whose radio entry was made above.
        QProcessEnvironment env = headlessProgramEnvironment(m_dir.filePath("config"));
        env.insert("VANTOLO_TEST_AUDIO", "1");
        env.insert("VANTOLO_HID_ROOT", m_dir.filePath("hid"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(programFile("vantolo"), {});
        QVERIFY(m_program.waitForStarted());
    }

    // Test slots run in the order they are declared, so the one-time recording may begin while the
    // browser is still at work.
    void weeklyThroughTheBrowser()
    {
        QProcess node;
        node.setProcessChannelMode(QProcess::ForwardedChannels);
        // Wait for the web server, then let the browser add and delete.
        const auto listening = [this] {
            // Each try takes a new socket and waits at most half a second; the macro below repeats
            // it until the server answers or 15 s are over.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_webPort);
            return probe.waitForConnected(500);
        };
        QTRY_VERIFY_WITH_TIMEOUT(listening(), 15000);
        // The script gets the address of the page and the program folder, and reports its verdict
        // through the exit code.
        node.start("node",
            { VANTOLO_SOURCE_DIR "/tests/e2e/reserves_road.mjs",
                QStringLiteral("http://127.0.0.1:%1").arg(m_webPort), programFile(QString()) });
        QVERIFY(node.waitForFinished(120000));
        QCOMPARE(node.exitCode(), 0);
    }

    // The reservation written in initTestCase is the day file's one line, so the file becoming
    // empty serves as the sign that the recording is over.
    void oneTimeRecording()
    {
        // The quoted h and m are literal letters: a start at 07:16 on 5 March 2016 gives
        // 2016-03-05_07h16m__FM2.wma.
        const QString name = m_start.toString("yyyy-MM-dd_hh'h'mm'm'") + "__FM2.wma";
        const QString archive = m_dir.filePath("rec/" + name);
        // Puts the deadline 90 s after the start, whenever this slot begins: 20 s before the start
        // gives 110000 ms, 30 s after it gives 60000 ms. That leaves 30 s beyond the recorded
        // minute.
        const int waitMs = int(QDateTime::currentDateTime().msecsTo(m_start)) + 90000;
        QTRY_VERIFY_WITH_TIMEOUT(read(programFile(reservations::DayFileName)).isEmpty(), waitMs);
        QVERIFY2(
            QFile::exists(archive), qPrintable(QDir(m_dir.filePath("rec")).entryList().join(' ')));
        QCOMPARE(read(programFile("setting.ini")).contains("[Station]\r\nCurrent=FM2\r\n"), true);
        // Read only after the wait, when the entry has been written. Its section is named after
        // the archive file.
        const IniFile recorded(programFile("recorded.ini"));
        const QString section = name;
        QCOMPARE(recorded.value(section, "Start"), m_start.toString("yyyy/MM/dd hh:mm"));
        QCOMPARE(recorded.value(section, "Station"), QString("FM2(ＴＯＫＹＯ ＦＭ)"));
        QCOMPARE(recorded.value(section, "Title"), QString("朝の<特集> & 音楽"));
        // Stopped, the archive is complete: about one minute of the tone.
        const MediaProbe probe = probeMedia(archive);
        QVERIFY(probe.opened);
        QCOMPARE(probe.codec, QString("wmav2"));
        // Ten seconds either way are allowed, as starting and stopping do not fall exactly on the
        // minute.
        QVERIFY2(probe.decodedSeconds > 50 && probe.decodedSeconds < 70,
            qPrintable(QString::number(probe.decodedSeconds)));
        QVERIFY(!read(m_dir.filePath("hid/radio/output")).isEmpty()); // the radio was tuned
    }

    void cleanupTestCase()
    {
        // The wait after the kill makes sure that the process is gone before its folder is
        // removed.
        m_program.kill();
        m_program.waitForFinished();
    }

private:
    // Declared before m_program and so destroyed after it: the folder outlives the process that
    // runs in it.
    QTemporaryDir m_dir;
    QProcess m_program;
    quint16 m_webPort = 0;
    // A whole minute, set once in initTestCase; the reservation line, the archive name and the
    // recorded entry are all derived from it.
    QDateTime m_start;
};

QTEST_MAIN(TestTimerRoad)
#include "tst_timerroad.moc"
