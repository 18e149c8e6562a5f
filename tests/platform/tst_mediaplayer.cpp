// The media-player stand-in: its installed marker and playing an HTTP stream.
#include "platform/mediaplayer.h"
#include "platform/systemfolder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

class MediaPlayerTest : public QObject
{
    Q_OBJECT
private slots:
    // Start-up asks whether the player is installed; that must not load libmpv.
    void askingDoesNotLoadTheLibrary()
    {
        const auto loaded = [] {
            for (const char *name : { "libmpv.so.2", "libmpv.so.1", "libmpv.so" })
                if (void *handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
                    dlclose(handle);
                    return true;
                }
            return false;
        };
        QVERIFY(!loaded());
        const bool installed = mediaplayer::available();
        QVERIFY(!loaded());
        QCOMPARE(mediaplayer::create() != nullptr, installed);
        QCOMPARE(loaded(), installed);
    }

    // The system folder names the player installed exactly when it can be made.
    void markerFollowsThePlayer()
    {
        QTemporaryDir dir;
        systemfolder::refresh(dir.path());
        const bool marker
            = QFile::exists(systemfolder::path(dir.path()) + QStringLiteral("/wmp.dll"));
        QCOMPARE(marker, mediaplayer::available());
        QCOMPARE(mediaplayer::create() != nullptr, marker);
    }

    // The player fetches the URL it is given over HTTP and lets go of it when closed.
    void playsAnHttpUrlAndCloses()
    {
        std::unique_ptr<MediaPlayer> player = mediaplayer::create();
        if (!player)
            QSKIP("libmpv is not installed here");
        QTcpServer stream;
        QVERIFY(stream.listen(QHostAddress::LocalHost, 0));
        player->setMute(true);
        player->setUrl(QStringLiteral("http://127.0.0.1:%1/").arg(stream.serverPort()));
        QVERIFY(stream.waitForNewConnection(15000));
        QTcpSocket *client = stream.nextPendingConnection();
        QTRY_VERIFY_WITH_TIMEOUT(
            client->bytesAvailable() > 0 || client->waitForReadyRead(100), 15000);
        QVERIFY(client->readAll().startsWith("GET / HTTP/1."));
        client->write("HTTP/1.0 200 OK\r\nContent-Type: audio/x-ms-wma\r\n\r\n");
        client->flush();
        player->close();
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 15000);
    }
};

QTEST_MAIN(MediaPlayerTest)
#include "tst_mediaplayer.moc"
