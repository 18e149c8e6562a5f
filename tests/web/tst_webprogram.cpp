// The real program: files it creates are owner-only, and a failed encoder start exits non-zero.
#include "support/realprogram.h"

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
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TestWebProgram : public QObject
{
    Q_OBJECT
private slots:
    void ownFilesAndAFailedEncoderStart()
    {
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
        const mode_t umask = ::umask(0);
        program.start(dir.filePath("vantolo"), {});
        const bool started = program.waitForStarted();
        ::umask(umask);
        QVERIFY(started);

        QTcpSocket client;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                client.abort();
                client.connectToHost(QHostAddress::LocalHost, quint16(webPort));
                return client.waitForConnected(200);
            }(),
            20000);
        for (const char *name : { "reserve_day.dat", "reserve_week.dat", "vantolo.lock" }) {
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
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
    }
};

QTEST_GUILESS_MAIN(TestWebProgram)
#include "tst_webprogram.moc"
