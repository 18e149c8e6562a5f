#include "platform/slotsocket.h"

#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// The socket array on its own, with a raw loopback client that reads only when told.
class TestSlotSocket : public QObject
{
    Q_OBJECT
private slots:
    void sendCompleteWaitsForEverythingHandedOver()
    {
        SocketArray sockets;
        sockets.load(0);
        QVERIFY(sockets.listen(0, 0));
        connect(&sockets, &SocketArray::connectionRequest, this, [&](int, qintptr request) {
            sockets.load(1);
            sockets.accept(1, request);
        });
        int completes = 0;
        connect(&sockets, &SocketArray::sendComplete, this, [&](int) { ++completes; });

        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(client >= 0);
        const int small = 4096;
        ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(sockets.localPort(0)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QTRY_COMPARE(sockets.state(1), SocketArray::Connected);

        // A small send goes out at once; a large one behind it cannot while the client
        // does not read, so nothing has completed yet.
        const QByteArray head("head\r\n\r\n");
        const QByteArray body(8 * 1024 * 1024, 'x');
        QVERIFY(sockets.sendData(1, head));
        QVERIFY(sockets.sendData(1, body));
        QTest::qWait(200);
        QCOMPARE(completes, 0);

        qint64 received = 0;
        char buffer[65536];
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (;;) {
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n <= 0)
                        break;
                    received += n;
                }
                return received == head.size() + body.size() && completes > 0;
            },
            20000));
        ::close(client);
    }
};

QTEST_GUILESS_MAIN(TestSlotSocket)
#include "tst_slotsocket.moc"
