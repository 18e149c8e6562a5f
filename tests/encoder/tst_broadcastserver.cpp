// The encoder's HTTP broadcast: late joiners, answers, the client limit, slow clients and the port.
#include "platform/encoder/broadcastserver.h"
#include "support/mediaprobe.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Its 511 bytes are written into HeaderChunk's length fields as 519, so a change of size here
// needs new length bytes there.
const QByteArray Header = QByteArray("ASF-HEADER-") + QByteArray(500, 'h');

// A plain loopback client; receiveBuffer > 0 keeps its socket buffer small.
class Client
{
public:
    // The receive buffer is set before connecting because the TCP window is agreed on during the
    // handshake; set later, it might not hold the sender back.
    explicit Client(quint16 port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
            ::close(m_fd);
            // A failed connect leaves -1, which connected() reports and the destructor skips.
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    // QVERIFY returns from this helper only: a failed send marks the test as failed, but the
    // caller goes on.
    void send(const QByteArray &bytes) { QVERIFY(::send(m_fd, bytes.data(), bytes.size(), 0) > 0); }
    void get(const QByteArray &path = "/") { send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"); }

    // Reads until `wanted` bytes came, the peer closed, or ms passed.
    QByteArray read(qsizetype wanted, int ms)
    {
        // Bytes add up in m_received over the client's whole life, so `wanted` is a total from the
        // start of the answer, head included, and not the amount still to come. read(0, 0)
        // therefore returns what is already there without waiting.
        QElapsedTimer timer;
        timer.start();
        while (m_received.size() < wanted && !m_closed && timer.elapsed() < ms) {
            pollfd p { m_fd, POLLIN, 0 };
            // A timeout is not an error here; the loop condition decides whether time is left.
            if (::poll(&p, 1, int(ms - timer.elapsed())) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative result a reset connection. Both count as
            // closed by the peer.
            if (n <= 0)
                m_closed = true;
            else
                m_received.append(buf, n);
            // The size is copied to an atomic because another thread may not look into m_received
            // while it grows.
            m_count = m_received.size();
        }
        return m_received;
    }
    // Reads the answer head and the stream header; returns the head's size.
    qsizetype readStreamStart()
    {
        // The head's length is not known beforehand, so this asks for one byte more than it has
        // until the blank line shows up. Each read returns as soon as something arrives.
        QElapsedTimer timer;
        timer.start();
        while (!m_received.contains("\r\n\r\n") && !m_closed && timer.elapsed() < 2000)
            read(m_received.size() + 1, 500);
        const qsizetype head = m_received.indexOf("\r\n\r\n") + 4;
        read(head + Header.size(), 2000);
        return head;
    }
    // Bytes received so far; may be read from another thread.
    qsizetype count() const { return m_count; }
    bool closedByPeer(int ms)
    {
        // This total can't be reached, so the read ends only at the close or after ms. Data that
        // arrives meanwhile is kept and can still be compared.
        read(std::numeric_limits<qsizetype>::max(), ms);
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
    QByteArray m_received;
    std::atomic<qsizetype> m_count { 0 };
};

QByteArray packet(int number)
{
    // The letter depends on the number: packet 1 is all B, packet 2 all C. A lost, repeated or
    // swapped neighbour thus shows in the body; the letters start over after 26 packets.
    return QByteArray(3200, char('A' + number % 26));
}

// A $D chunk of Windows Media HTTP streaming around one 3200-byte packet:
// '$' 'D', length 3208, sequence number, incarnation 0, flags 0, length again.
QByteArray dataChunk(quint32 sequence, const QByteArray &payload)
{
    // The length 3208 is 0x0c88, low byte first. It covers the 3200 bytes of payload and the 8
    // bytes after the length field: sequence number 4, incarnation 1, flags 1, repeated length 2.
    QByteArray head("$D\x88\x0c");
    for (int i = 0; i < 4; ++i)
        head += char((sequence >> (8 * i)) & 0xff);
    // The explicit size is needed because the literal starts with zero bytes, where a C string
    // would end.
    return head + QByteArray("\x00\x00\x88\x0c", 4) + payload;
}

// The $H chunk around the test header (511 bytes: length 519 = 0x0207), flags 0x0c.
const QByteArray HeaderChunk
    = QByteArray("$H\x07\x02\x00\x00\x00\x00\x00\x0c\x07\x02", 12) + Header;
// Length 4, then four zero bytes. The size is given because the literal contains zeros.
const QByteArray EndChunk("$E\x04\x00\x00\x00\x00\x00", 8);

const QByteArray DescribeRequest = "GET /default.asf HTTP/1.0\r\n"
                                   "Accept: */*\r\n"
                                   "User-Agent: NSPlayer/7.10.0.3059\r\n"
                                   "Host: 127.0.0.1\r\n"
                                   "Pragma: no-cache,rate=1.000000,stream-time=0,"
                                   "stream-offset=0:0,request-context=1,max-duration=0\r\n"
                                   "Pragma: xClientGUID={c77e7400-738a-11d2-9add-0020af0a3278}\r\n"
                                   "Connection: Close\r\n\r\n";
const QByteArray PlayRequest = "GET /default.asf HTTP/1.0\r\n"
                               "Accept: */*\r\n"
                               "User-Agent: NSPlayer/7.10.0.3059\r\n"
                               "Host: 127.0.0.1\r\n"
                               "Pragma: no-cache,rate=1.000000,request-context=2\r\n"
                               "pragma: xPlayStrm=1\r\n"
                               "Pragma: stream-switch-count=1\r\n"
                               "Pragma: stream-switch-entry=ffff:1:0 \r\n"
                               "Connection: Close\r\n\r\n";

// The count changes a little after the client's action, so tests wait for it for up to three
// seconds instead of reading it once.
bool waitForCount(const BroadcastServer &server, int count)
{
    return QTest::qWaitFor([&] { return server.clientCount() == count; }, 3000);
}

} // namespace

// Runs a real server against real loopback sockets. Most tests call startServer, connect Client
// objects, publish packets and compare the received bytes with those expected. Server and clients
// work at their own pace, so checks wait with a time limit rather than expect a result at once.
class TestBroadcastServer : public QObject
{
    Q_OBJECT

private slots:
    void lateJoinerGetsHeaderAndLastPacketsAtOnce();
    void answers_data();
    void answers();
    void clientLimit();
    void windowsMediaPlayerAsksInTwoSteps();
    void idleConnectionsHoldNoListenerPlace();
    void slowClientIsDroppedWithoutDelayingFastOne();
    void closeEndsConnectionsAndReleasesPort();
    void portInUseIsRefused();

private:
    // Listening takes the port; start then supplies the stream header and the limits. The first
    // limit is the number of listeners, the second the bytes that may wait for a client. A failed
    // listen only prints a warning, and the test then fails at its first connection.
    quint16 startServer(BroadcastServer &server, BroadcastServer::Limits limits = {})
    {
        const quint16 port = freeLoopbackPort();
        QString error;
        if (!server.listen(port, &error))
            qWarning() << error;
        server.start(Header, limits);
        return port;
    }
};

void TestBroadcastServer::lateJoinerGetsHeaderAndLastPacketsAtOnce()
{
    BroadcastServer server;
    const quint16 port = startServer(server);
    // Nobody is connected yet, so the server has to keep the last packets by itself. Packet 1 is
    // already too old when the client comes.
    for (int i = 1; i <= 3; ++i)
        server.publish(packet(i));

    // Without any further packet, the newcomer gets the header and the last two packets.
    Client client(port);
    QVERIFY(client.connected());
    client.get();
    const qsizetype headSize = client.readStreamStart();
    const QByteArray start = client.read(headSize + Header.size() + 2 * 3200, 2000);
    QVERIFY(start.startsWith("HTTP/1.0 200 OK\r\n"));
    QVERIFY(start.left(headSize).contains("Content-Type: video/x-ms-asf\r\n"));
    QCOMPARE(httpBody(start), Header + packet(2) + packet(3));

    // Then every packet in order, none twice.
    server.publish(packet(4));
    server.publish(packet(5));
    // The total counts from the start of the answer: two packets of the burst plus the two new
    // ones.
    const QByteArray all = client.read(headSize + Header.size() + 4 * 3200, 2000);
    QCOMPARE(httpBody(all), Header + packet(2) + packet(3) + packet(4) + packet(5));
    QVERIFY(!client.closedByPeer(100));
    QVERIFY(waitForCount(server, 1));
}

void TestBroadcastServer::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<bool>("getsHeader");
    QTest::addColumn<bool>("closed");

    QTest::newRow("GET /") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\n")
                           << QByteArray("HTTP/1.0 200 OK") << true << false;
    QTest::newRow("GET /default.asf") << QByteArray("GET /default.asf HTTP/1.0\r\n\r\n")
                                      << QByteArray("HTTP/1.0 200 OK") << true << false;
    // HEAD gets the same status as GET but no stream, and the connection ends.
    QTest::newRow("HEAD") << QByteArray("HEAD / HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.0 200 OK")
                          << false << true;
    QTest::newRow("POST") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                          << QByteArray("HTTP/1.0 405 Method Not Allowed") << false << true;
    QTest::newRow("not HTTP: MMS over TCP, answered at once")
        << QByteArray("\x01\x00\x00\x00\xce\xfa\x0b\xb0\x98\x00\x00\x00", 12)
        << QByteArray("HTTP/1.0 400 Bad Request") << false << true;
    // No line break ever comes, so the server must give up at some length rather than collect the
    // line without end.
    QTest::newRow("endless request line")
        << QByteArray(9000, 'x') << QByteArray("HTTP/1.0 400 Bad Request") << false << true;
}

void TestBroadcastServer::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(bool, getsHeader);
    QFETCH(bool, closed);

    BroadcastServer server;
    const quint16 port = startServer(server);
    Client client(port);
    client.send(request);
    // The read lasts the full 500 ms when the connection stays open, long enough for unwanted data
    // to show up as well.
    const QByteArray answer = client.read(std::numeric_limits<qsizetype>::max(), 500);
    QVERIFY2(answer.startsWith(statusLine + "\r\n"), answer.left(60).constData());
    // No packet was published, so the body of a listener's answer is exactly the header. In the
    // other rows it must be something else.
    QCOMPARE(httpBody(answer) == Header, getsHeader);
    QCOMPARE(client.closedByPeer(200), closed);
}

void TestBroadcastServer::clientLimit()
{
    BroadcastServer server;
    const quint16 port = startServer(server, { 2, 1 << 20 });
    // Held by pointer so that it can be disconnected in the middle of the test.
    auto first = std::make_unique<Client>(port);
    Client second(port);
    first->get();
    second.get();
    // Both places must be taken before the third client asks, or it might get one of them.
    QVERIFY(waitForCount(server, 2));

    Client third(port);
    third.get();
    QVERIFY(third.read(std::numeric_limits<qsizetype>::max(), 1000)
                .startsWith("HTTP/1.0 503 Service Unavailable\r\n"));
    QVERIFY(third.closedByPeer(500));
    QCOMPARE(server.clientCount(), 2);

    // Destroying the client closes its socket. The server must notice this without a packet being
    // published, and the place becomes free for the fourth.
    first.reset();
    QVERIFY(waitForCount(server, 1));
    Client fourth(port);
    fourth.get();
    QVERIFY(fourth.read(20, 1000).startsWith("HTTP/1.0 200 OK"));
    // The count is published after the answer goes out, so it may trail the 200.
    QVERIFY(waitForCount(server, 2));
}

void TestBroadcastServer::windowsMediaPlayerAsksInTwoSteps()
{
    BroadcastServer server;
    const quint16 port = startServer(server, { 1, 1 << 20 });
    for (int i = 1; i <= 3; ++i)
        server.publish(packet(i));

    // The describe request gets the header alone, framed, and holds no listener place.
    Client describe(port);
    describe.send(DescribeRequest);
    const QByteArray described = describe.read(std::numeric_limits<qsizetype>::max(), 2000);
    QVERIFY(described.startsWith("HTTP/1.0 200 OK\r\n"));
    const QByteArray describeHead = described.left(described.indexOf("\r\n\r\n"));
    QVERIFY(describeHead.contains("Content-Type: application/vnd.ms.wms-hdr.asfv1\r\n"));
    QVERIFY(describeHead.contains("Pragma: features=\"broadcast\""));
    // The three packets published before must not follow the header here; the body ends with the
    // $H chunk.
    QCOMPARE(httpBody(described), HeaderChunk);
    QVERIFY(describe.closedByPeer(500));

    // The play request (the only listener the limit allows): the header, the
    // last two packets and then every new one, each as a numbered $D chunk.
    Client play(port);
    play.send(PlayRequest);
    // This waits for 511 bytes after the head, while the framed header takes 523. The read of the
    // whole burst below waits for the rest.
    const qsizetype headSize = play.readStreamStart();
    const QByteArray playHead = play.read(0, 0).left(headSize);
    QVERIFY(playHead.startsWith("HTTP/1.0 200 OK\r\n"));
    QVERIFY(playHead.contains("Content-Type: application/x-mms-framed\r\n"));
    // Sequence numbers belong to the connection, not to the broadcast: packet 2 is sent as number
    // 0, packet 3 as 1 and the later packet 4 as 2.
    const QByteArray burst = HeaderChunk + dataChunk(0, packet(2)) + dataChunk(1, packet(3));
    QCOMPARE(httpBody(play.read(headSize + burst.size(), 2000)), burst);
    QVERIFY(waitForCount(server, 1));
    server.publish(packet(4));
    const QByteArray more = burst + dataChunk(2, packet(4));
    QCOMPARE(httpBody(play.read(headSize + more.size(), 2000)), more);

    // The end of the broadcast is told before the connection closes.
    server.close();
    QVERIFY(play.closedByPeer(2000));
    // The end chunk comes after the last data chunk, so nothing already sent is lost by closing.
    QCOMPARE(httpBody(play.read(0, 0)), more + EndChunk);
}

void TestBroadcastServer::idleConnectionsHoldNoListenerPlace()
{
    BroadcastServer server;
    const quint16 port = startServer(server, { 2, 1 << 20 });
    // More connections that never ask than the limit and the waiting room hold.
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<Client>(port));
        QVERIFY(idle.back()->connected());
    }
    // A connection that has not asked for anything is no listener and is not counted.
    QCOMPARE(server.clientCount(), 0);

    Client first(port);
    first.get();
    QVERIFY(first.read(20, 2000).startsWith("HTTP/1.0 200 OK"));
    Client second(port);
    second.get();
    QVERIFY(second.read(20, 2000).startsWith("HTTP/1.0 200 OK"));
    QVERIFY(waitForCount(server, 2));
    // Only listeners count against the limit.
    Client third(port);
    third.get();
    QVERIFY(third.read(40, 2000).startsWith("HTTP/1.0 503 Service Unavailable\r\n"));

    // The oldest waiting connection made room; the latest is closed within seconds.
    QVERIFY(idle.front()->closedByPeer(100));
    QVERIFY(idle.back()->closedByPeer(10000));
    QCOMPARE(server.clientCount(), 2);
}

void TestBroadcastServer::slowClientIsDroppedWithoutDelayingFastOne()
{
    BroadcastServer server;
    const quint16 port = startServer(server, { 5, 64 * 1024 });
    // After its request this client reads nothing more, so its small socket buffer fills up and
    // then its 64 KiB queue in the server.
    Client slow(port, 4096);
    slow.get();
    Client fast(port);
    fast.get();
    const qsizetype start = fast.readStreamStart() + Header.size();
    // The count is published after the answer goes out, so it may trail the header.
    QVERIFY(waitForCount(server, 2));

    constexpr int Packets = 600; // ~1.9 MB: far more than the slow client's socket and queue hold
    QByteArray expected;
    for (int i = 0; i < Packets; ++i)
        expected += packet(i);
    QByteArray fastBody;
    // From here until the join only this thread reads from the client; the main thread looks at
    // count() alone.
    std::thread reader([&] { fastBody = httpBody(fast.read(start + expected.size(), 20000)); });
    for (int i = 0; i < Packets; ++i) {
        // The fast client keeps up: never more than a few packets behind.
        QElapsedTimer waited;
        waited.start();
        // Waits until packet i - 12 and those before it were mostly taken: at i = 100 that is 88
        // packets, or 281600 bytes after the header. Twelve packets are 38400 bytes, below the
        // 65536 allowed to queue, so the fast client isn't dropped for lagging. Below i = 12 there
        // is nothing to wait for, and the five seconds keep a stalled client from hanging the
        // test.
        while (fast.count() < start + (i - 12) * 3200 && waited.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        server.publish(packet(i));
    }
    reader.join();
    QCOMPARE(fastBody.size(), Header.size() + expected.size());
    QVERIFY(fastBody == Header + expected);
    // One listener is left, and the complete body shows it is the fast one.
    QVERIFY(waitForCount(server, 1));
}

void TestBroadcastServer::closeEndsConnectionsAndReleasesPort()
{
    BroadcastServer server;
    const quint16 port = startServer(server);
    Client client(port);
    client.get();
    QVERIFY(waitForCount(server, 1));
    server.close();
    // Read without waiting: the count must already be zero when close returns.
    QCOMPARE(server.clientCount(), 0);
    QVERIFY(client.closedByPeer(2000));

    QString error;
    // The same object listens again on the same port, which works only if close gave the port
    // back.
    QVERIFY2(server.listen(port, &error), qPrintable(error));
    server.start(Header, {});
    Client again(port);
    again.get();
    QVERIFY(again.read(20, 1000).startsWith("HTTP/1.0 200 OK"));
}

void TestBroadcastServer::portInUseIsRefused()
{
    QTcpServer other;
    // Port 0 lets the system choose a free port, which this socket then holds for the whole test.
    QVERIFY(other.listen(QHostAddress::Any, 0));
    BroadcastServer server;
    QString error;
    bool inUse = false;
    QVERIFY(!server.listen(other.serverPort(), &error, &inUse));
    QVERIFY2(error.contains(QString::number(other.serverPort())), qPrintable(error));
    QVERIFY(inUse);
    // No port at all is refused too, but held by nobody.
    QVERIFY(!server.listen(0, &error, &inUse));
    // The flag was still true from the call before, so a refusal for another reason has to clear
    // it.
    QVERIFY(!inUse);
}

QTEST_GUILESS_MAIN(TestBroadcastServer)
#include "tst_broadcastserver.moc"
