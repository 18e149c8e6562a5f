// The real program: files it creates are owner-only, a capture device that cannot be opened ends
// it, and a recording folder or a streaming port that cannot be used leaves it up.
#include "support/realprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{

// Port 0 lets the system pick a free port, and the probe gives it up on return, so the number is a
// good guess and not a reservation. Two calls may give the same number, which is why callers also
// check that their two ports differ. 0 means the probe could not listen.
int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// The permission bits of a file; -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st {
    };
    // The mask keeps the permission and special bits and drops the file type, so a plain
    // owner-only file gives 0600 and the caller can test the bits of group and others directly.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The whole answer to one request for a page, or nothing when none comes.
QByteArray fetch(int port, const QByteArray &path)
{
    // The waits block without an event loop. That works here because the server is another
    // process; a server on this thread could not answer meanwhile.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!client.waitForConnected(5000))
        return {};
    client.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // The answer's end is the server closing the connection. Ten seconds without a byte also end
    // the loop, and the caller then gets what came so far.
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(10000))
        answer += client.readAll();
    // Bytes that arrive together with the close are still in the buffer when the loop ends, so
    // they are read once more.
    return answer + client.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestWebProgram : public QObject
{
    Q_OBJECT
private slots:
    void ownFilesAndAFailedEncoderStart()
    {
        // The program runs from a copy in a temporary folder, so the settings, reservation and
        // lock files it makes there can be examined and vanish with the test.
        QTemporaryDir dir;
        QVERIFY(copyProgramFiles(dir.path(), { "vantolo", "defaults.ini" }));
        const int webPort = freePort();
        const int streamPort = freePort();
        QVERIFY(webPort > 0 && streamPort > 0 && webPort != streamPort);
        {
            QFile ini(dir.filePath("setting.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n"
                      "[Device]\r\nVersion=2\r\nAudio=No_Such_Device\r\n[WebServer]\r\nPort="
                + QByteArray::number(webPort) + "\r\n[Streaming]\r\nPort="
                + QByteArray::number(streamPort) + "\r\n[Preset]\r\nInitialize=1\r\n");
        }
        QProcess program;
        program.setProcessEnvironment(headlessProgramEnvironment(dir.filePath("config")));
        // A child inherits the umask it is started under. With 0 nothing is masked out, so
        // owner-only files can come only from modes the program itself asks for. The old umask is
        // put back before the check that may leave the test.
        const mode_t umask = ::umask(0);
        program.start(dir.filePath("vantolo"), {});
        const bool started = program.waitForStarted();
        ::umask(umask);
        QVERIFY(started);

        // Each try drops the last attempt and connects anew, as the program needs time until it
        // listens. The connection that succeeds stays open and later carries the page request.
        QTcpSocket client;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                client.abort();
                client.connectToHost(QHostAddress::LocalHost, quint16(webPort));
                return client.waitForConnected(200);
            }(),
            20000);
        for (const char *name : { "reserve_day.dat", "reserve_week.dat", "vantolo.lock" }) {
            // A missing file gives -1 and fails on the first half of the check. The message shows
            // the mode in octal, as 644 for a file that others may read.
            const int mode = modeOf(dir.filePath(name));
            QVERIFY2(mode >= 0 && (mode & 0077) == 0,
                qPrintable(QStringLiteral("%1: %2").arg(name).arg(mode, 0, 8)));
        }

        // The tuning page starts the idle encoder, whose device is missing.
        client.write("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(client.waitForBytesWritten(5000));
        QVERIFY(program.waitForFinished(30000));
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(errors.contains("デバイスがありません。"), errors.constData());
        // A crash would also end the process, so both are checked: it left by itself, and with an
        // exit code that tells of failure.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
    }

    // A timed recording into a folder that went away, and a stream whose port
    // another program holds: each is told on standard error, and the program
    // stays up and answers its pages.
    void unusableFolderOrPortLeavesTheProgramUp_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("road");
        QTest::newRow("folder removed, timed recording") << "folder"
                                                         << "timed";
        QTest::newRow("port held, timed recording") << "port"
                                                    << "timed";
        QTest::newRow("port held, tuning page") << "port"
                                                << "page";
    }
    void unusableFolderOrPortLeavesTheProgramUp()
    {
        QFETCH(QString, cause);
        QFETCH(QString, road);
        QTemporaryDir dir;
        QVERIFY(copyProgramFiles(dir.path(), { "vantolo", "defaults.ini" }));
        const int webPort = freePort();
        const int streamPort = freePort();
        QVERIFY(webPort > 0 && streamPort > 0 && webPort != streamPort);
        const QString folder = dir.filePath("rec");
        QTcpServer other;
        // Just one thing is broken in each row. With the port held, the folder exists; with the
        // folder missing, the port stays free.
        if (cause == "port") {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(other.listen(QHostAddress::LocalHost, quint16(streamPort)));
        }
        writeFile(dir.filePath("setting.ini"),
            "[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n"
            "[Device]\r\nVersion=2\r\nAudio=Test_Tone\r\n[WebServer]\r\nPort="
                + QByteArray::number(webPort) + "\r\n[Streaming]\r\nPort="
                + QByteArray::number(streamPort) + "\r\n[Files]\r\nLocation="
                + QFile::encodeName(folder) + "\r\n[Preset]\r\nInitialize=1\r\n");
        // The reservation file is written before the start, so the program finds it when it loads
        // its list. Started at 10:15:20, the test reserves 10:15 to 10:17; at 10:15:45 it first
        // waits 16 seconds, into 10:16:01, and reserves 10:16 to 10:18.
        const QString dayFile = dir.filePath("reserve_day.dat");
        if (road == "timed") {
            // Due in the minute the program starts in, with time to load the list.
            if (QTime::currentTime().second() > 40)
                QTest::qWait((61 - QTime::currentTime().second()) * 1000);
            QDateTime start = QDateTime::currentDateTime();
            start.setTime(QTime(start.time().hour(), start.time().minute()));
            const QString form = "yyyy/MM/dd hh:mm";
            writeFile(dayFile,
                "\"" + start.toString(form).toLatin1() + "\",\""
                    + start.addSecs(120).toString(form).toLatin1() + "\",\"FM2\",\"\"\r\n");
        }

        QProcess program;
        QProcessEnvironment env = headlessProgramEnvironment(dir.filePath("config"));
        env.insert("VANTOLO_TEST_AUDIO", "1");
        program.setProcessEnvironment(env);
        program.start(dir.filePath("vantolo"), {});
        QVERIFY(program.waitForStarted());
        QByteArray errors;
        // The whole message is compared, with the folder or port filled in. For a held port one
        // word depends on the road: a timed start speaks of recording, the tuning page of
        // broadcasting.
        const QByteArray told = cause == "folder"
            ? "録音ファイルの保存場所「" + QFile::encodeName(folder)
                + "」に書き込めないため、録音を開始できませんでした。\r\n"
                  "録音ファイルの保存場所を確認してください。"
            : "ストリーミングのポート番号 " + QByteArray::number(streamPort)
                + " はほかのアプリケーションが使用中で開けないため、"
                + (road == "timed" ? "録音" : "放送")
                + "を開始できませんでした。\r\n設定画面で空きポート番号から新しいポート番号を"
                  "選択してください。";
        if (road == "page") {
            QTRY_VERIFY_WITH_TIMEOUT(
                fetch(webPort, "/default.asp").startsWith("HTTP/1.1 200"), 20000);
        } else {
            // The one-time reservation is done with, as one whose file could not be written.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    QFile f(dayFile);
                    return f.open(QIODevice::ReadOnly) && f.size() == 0;
                }(),
                30000);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(
            (errors += program.readAllStandardError()).contains(told), errors.constData(), 10000);
        QVERIFY(!errors.contains("デバイスがありません。"));

        // A second more gives a late exit time to show; the state is then checked both before and
        // after another page is fetched.
        QTest::qWait(1000);
        QCOMPARE(program.state(), QProcess::Running);
        const QByteArray page = fetch(webPort, "/default.asp");
        QVERIFY2(page.startsWith("HTTP/1.1 200"), page.constData());
        QCOMPARE(program.state(), QProcess::Running);
        if (cause == "port")
            QVERIFY(other.isListening());
        // The program must not make the missing folder anew either.
        if (cause == "folder")
            QVERIFY(!QFileInfo::exists(folder));

        // The program has to end in an orderly way on the terminate signal. If it needs to be
        // killed, the exit status is no longer normal and the next check fails.
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWebProgram)
#include "tst_webprogram.moc"
