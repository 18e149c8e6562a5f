// The slot socket: what a send hands over, a peer's close, and waiting until everything is sent.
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

    // A peer that asks and closes its side at once still gets the whole answer: its
    // close is reported only once what waits has gone out; what is sent after it
    // still goes out.
    // The request comes whole, and a peer that resets is reported as closed.
    void peerCloseAfterWhatWaits()
    {
        SocketArray sockets;
        const int client = connectClient(sockets);
        QVERIFY(client >= 0);
        QStringList events;
        QByteArray request;
        const QByteArray answer(4 * 1024 * 1024, 'a');
        connect(&sockets, &SocketArray::dataArrival, this, [&](int slot, qint64 bytes) {
            QCOMPARE(bytes, qint64(4));
            request += sockets.getData(slot);
            events.append("data");
            QCOMPARE(
                sockets.send(slot, answer.constData(), answer.size()), SocketArray::Sent::Pending);
        });
        connect(&sockets, &SocketArray::sendComplete, this, [&](int) { events.append("sent"); });
        connect(&sockets, &SocketArray::peerClosed, this, [&](int slot) {
            events.append("closed");
            QCOMPARE(sockets.state(slot), SocketArray::Closing);
        });
        QCOMPARE(::send(client, "GET ", 4, 0), ssize_t(4));
        QCOMPARE(::shutdown(client, SHUT_WR), 0);
        QTRY_COMPARE(events, QStringList({ "data" }));
        QTest::qWait(100);
        QCOMPARE(events, QStringList({ "data" })); // the answer still waits for the client
        QCOMPARE(drain(client, answer.size(), [&] { return events.size() == 3; }),
            qint64(answer.size()));
        QCOMPARE(events, QStringList({ "data", "sent", "closed" }));
        QCOMPARE(request, QByteArray("GET "));
        QCOMPARE(sockets.send(1, "x", 1), SocketArray::Sent::Out);
        char last = 0;
        QVERIFY(QTest::qWaitFor([&] { return ::recv(client, &last, 1, MSG_DONTWAIT) == 1; }));
        QCOMPARE(last, 'x');
        ::close(client);

        // A reset (close with unread data) is the peer's way of closing too.
        SocketArray other;
        const int rude = connectClient(other);
        QVERIFY(rude >= 0);
        bool closed = false;
        connect(&other, &SocketArray::peerClosed, this, [&](int) { closed = true; });
        const QByteArray hello("hello");
        QCOMPARE(other.send(1, hello.constData(), hello.size()), SocketArray::Sent::Out);
        QTest::qWait(50);
        ::close(rude); // "hello" unread: the system resets the connection
        QTRY_VERIFY(closed);
        QCOMPARE(other.state(1), SocketArray::Closing);
    }

    void sendCompleteWaitsForEverythingHandedOver()
    {
        SocketArray sockets;
        const int client = connectClient(sockets);
        QVERIFY(client >= 0);
        int completes = 0;
        connect(&sockets, &SocketArray::sendComplete, this, [&](int) { ++completes; });

        // A small send goes out at once; a large one behind it cannot while the client
        // does not read, so nothing has completed yet.
        const QByteArray head("head\r\n\r\n");
        const QByteArray body(8 * 1024 * 1024, 'x');
        QVERIFY(sockets.sendData(1, head));
        QVERIFY(sockets.sendData(1, body));
        QTest::qWait(200);
        QCOMPARE(completes, 0);

        QCOMPARE(drain(client, head.size() + body.size(), [&] { return completes > 0; }),
            head.size() + body.size());
        QVERIFY(completes > 0);
        ::close(client);
    }
};

QTEST_GUILESS_MAIN(TestSlotSocket)
#include "tst_slotsocket.moc"
