#include "platform/slotsocket.h"

#include <QtTest>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// The socket array on its own, with a raw loopback client that reads only when told.
class TestSlotSocket : public QObject
{
    Q_OBJECT

    // A listening array whose slot 1 holds a raw client's connection with a small
    // receive buffer; the client's descriptor is returned.
    static int connectClient(SocketArray &sockets)
    {
        sockets.load(0);
        if (!sockets.listen(0, 0))
            return -1;
        connect(&sockets, &SocketArray::connectionRequest, &sockets, [&](int, qintptr request) {
            sockets.load(1);
            sockets.accept(1, request);
        });
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(sockets.localPort(0)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return -1;
        if (!QTest::qWaitFor([&] { return sockets.state(1) == SocketArray::Connected; }, 5000))
            return -1;
        return client;
    }

    // Reads everything the client has been sent until the count is reached or the
    // condition holds; returns the bytes read.
    static qint64 drain(int client, qint64 expected, const std::function<bool()> &done)
    {
        qint64 received = 0;
        char buffer[65536];
        [[maybe_unused]] const bool reached = QTest::qWaitFor(
            [&] {
                for (;;) {
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n <= 0)
                        break;
                    received += n;
                }
                return received >= expected && done();
            },
            20000);
        return received; // the caller compares it
    }

private slots:
    void sendReportsWhatTheSystemTook()
    {
        SocketArray sockets;
        const int client = connectClient(sockets);
        QVERIFY(client >= 0);
        int completes = 0;
        QList<qint64> handedOver;
        connect(&sockets, &SocketArray::sendComplete, this, [&](int) { ++completes; });
        connect(&sockets, &SocketArray::handedOver, this,
            [&](int, qint64 bytes) { handedOver.append(bytes); });

        // Taken at once: complete now, and no event follows.
        const QByteArray chunk(2704, 'c');
        QCOMPARE(sockets.send(1, chunk.constData(), chunk.size()), SocketArray::Sent::Out);
        QCOMPARE(sockets.bytesToWrite(1), 0);
        QTest::qWait(100);
        QCOMPARE(completes, 0);

        // More than the system holds while the client does not read: the rest waits in
        // the socket, and one event follows once it is out.
        const QByteArray big(8 * 1024 * 1024, 'b');
        QCOMPARE(sockets.send(1, big.constData(), big.size()), SocketArray::Sent::Pending);
        QVERIFY(sockets.bytesToWrite(1) > 0);
        QCOMPARE(drain(client, chunk.size() + big.size(), [&] { return completes > 0; }),
            chunk.size() + big.size());
        QCOMPARE(completes, 1);
        QCOMPARE(handedOver, QList<qint64>({ chunk.size(), big.size() }));

        sockets.close(1);
        QCOMPARE(sockets.send(1, chunk.constData(), chunk.size()), SocketArray::Sent::Refused);
        ::close(client);
    }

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
