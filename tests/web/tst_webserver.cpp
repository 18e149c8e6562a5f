// The web server: loopback serving, authentication, hand edits, redirects and file answers.
#include "core/settings.h"
#include "pages/fakepageservices.h"
#include "pages/filelistpage.h"
#include "pages/pagedispatcher.h"
#include "pages/pagefixture.h"
#include "platform/codepage.h"
#include "support/fakes.h"
#include "web/pagerouter.h"
#include "web/signinthrottle.h"
#include "web/webserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <numeric>
#include <thread>
#include <utility>

namespace
{

// Records what the server hands to the page dispatcher and answers a fixed page.
class FakeRouter : public PageRouter
{
public:
    // The slot is not known when the page is asked for, so it is entered as 0 and filled in by the
    // fixture once the answer is handed to the socket. The hook runs before the page is read, so a
    // hook may still change what this very request is answered with.
    PageBytes Router(const PageRequest &request) override
    {
        calls.append({ request.target, 0, request.body, request.host, request.crossSite });
        if (onCall)
            onCall();
        PageBytes bytes;
        bytes.append(page);
        return bytes;
    }
    struct Call {
        QString target;
        int slot; // the slot the page went out on
        QString postBody;
        QString host;
        bool crossSite;
    };
    QList<Call> calls;
    // In the code page the answer is 25 bytes: 8 for the first line, 6 for three two-byte
    // characters, 2 for their line end and 9 for the last line. A test below expects that length.
    QString page = QStringLiteral("<html>\r\n放送中\r\n</html>\r\n");
    // Runs inside the server's call for a page, while the connection is open and nothing has been
    // answered yet.
    std::function<void()> onCall;
};

// A raw HTTP client on loopback, driven by the test's event loop.
class Client
{
public:
    explicit Client(int port, const QString &from = QStringLiteral("127.0.0.1"))
    {
        if (from != QLatin1String("127.0.0.1"))
            socket.bind(QHostAddress(from));
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        // The server answers on this same thread, so waits must run the event loop.
        connected = QTest::qWaitFor(
            [&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // The flush hands the bytes to the system now; otherwise they would wait for the next pass of
    // the event loop.
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Everything the server sends until it closes the connection. A real event
    // loop runs meanwhile, as in the program (qWaitFor would sleep between passes).
    QByteArray receiveAll(int timeoutMs = 5000)
    {
        // The loop ends on the close or on the timeout, whichever comes first. The connections use
        // the loop as their context, so they go when it does and a second call does not add the
        // same bytes twice.
        QEventLoop loop;
        QObject::connect(
            &socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // If the server has closed already, the signal that ends the loop will not come again, and
        // running it would cost the full timeout.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            loop.exec();
        received += socket.readAll();
        return received;
    }
    // True also for a connection that was never made or that the client itself aborted, so tests
    // use it on clients that were connected before.
    bool closedByServer() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;
    QByteArray received;
    bool connected = false;
};

struct Answer {
    QString statusLine;
    QStringList headLines;
    QByteArray body;
    // The name is matched exactly, with its case and the colon and space after it. A header that
    // is missing gives a null string, which compares equal to an empty one.
    QString header(const QString &name) const
    {
        for (const QString &line : headLines) {
            if (line.startsWith(name + QStringLiteral(": ")))
                return line.mid(name.size() + 2);
        }
        return {};
    }
};

// An answer without the blank line after its head, such as none at all, gives an empty status
// line; tests use that to tell that nothing was sent. The head is decoded as text, while the body
// stays raw bytes so that file contents compare exactly.
Answer parse(const QByteArray &raw)
{
    Answer a;
    const qsizetype blank = raw.indexOf("\r\n\r\n");
    if (blank < 0)
        return a;
    QStringList lines = codepage::fromAnsi(raw.left(blank)).split(QStringLiteral("\r\n"));
    a.statusLine = lines.takeFirst();
    a.headLines = lines;
    a.body = raw.mid(blank + 4);
    return a;
}

// The first term alone repeats every 256 bytes, so a chunk sent from the wrong place could look
// right. The second shifts the pattern: byte 0 is 0, while byte 256 is (1792 + 1) & 255 = 1.
QByteArray fileOf(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The check can leave this helper only: the test is marked as failed, but the caller goes on. An
// existing file is emptied first.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A running server in a temporary program folder, listening on a free port.
struct Fixture {
    // Settings, router and credentials are in place before the server starts. Port 0 lets the
    // system choose, so the real number is read back afterwards and tests can run beside other
    // servers.
    Fixture()
    {
        program.context->ini.put(settings::WebPort, QStringLiteral("0"));
        program.context->ini.put(settings::RecordingFolder, program.path(QStringLiteral("rec")));
        QDir().mkdir(program.path(QStringLiteral("rec")));
        server.setRouter(&router);
        // The first hand-over after a page call is that page's answer.
        QObject::connect(&server.sckServer(), &SocketArray::handedOver, [this](int slot, qint64) {
            // Only the newest call is touched, and only while its slot is still 0. The later
            // pieces of a long answer therefore do not change it.
            if (!router.calls.isEmpty() && router.calls.last().slot == 0)
                router.calls.last().slot = slot;
        });
        server.setCredentials(QStringLiteral("user"), QStringLiteral("pass"));
        server.InitWebServer();
        port = server.listeningPort();
    }
    // One connection for each request: reading ends when the server closes, which it does after
    // one answer. A request that the server holds back returns empty after the client's timeout of
    // five seconds.
    QByteArray exchange(
        const QByteArray &request, const QString &from = QStringLiteral("127.0.0.1"))
    {
        Client c(port, from);
        c.send(request);
        return c.receiveAll();
    }

    // The order matters: the server is built from the program's context and keeps being given the
    // router, so it is declared after both and is destroyed before them.
    TestProgram program;
    FakeRouter router;
    WebServer server { *program.context };
    int port = 0;
};

// The file list as the program's own pages reach it: through the page dispatcher.
struct FileList {
    explicit FileList(AppContext &app)
        : services(app)
        , pages(app, services)
    {
    }
    // An empty body asks for the plain list; a body is taken as the form that the list's page
    // posts. The request counts as coming from the own pages, so a deletion is not held off for
    // its origin.
    QString request(const QString &body = QString())
    {
        return pageString(pages.Router(
            { QStringLiteral("/filelist.asp"), body, QStringLiteral("127.0.0.1"), false }));
    }
    // Ticks the file of a name, escaped as a browser sends it, and presses the delete button.
    void remove(const QString &name)
    {
        request(QStringLiteral("C1=")
            + QString::fromLatin1(codepage::toAnsi(name).toPercentEncoding())
            + QStringLiteral("&B1=%91I%91%F0%8Ds%82%F0%8D%ED%8F%9C"));
    }

    // The dispatcher is built with the services, so they must be declared first.
    FakePageServices services;
    PageDispatcher pages;
};

// Checks the shape of the date only: English short names, two-digit day and time, and GMT. Whether
// the time is right is not looked at.
const QRegularExpression httpDateForm(
    QStringLiteral("^[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"));

} // namespace

// Server and clients share one thread here, so each wait for an answer has to run the event loop.
// Tests that look at slots count on slot 0 being the listener and connections taking the lowest
// free slot from 1 on.
class TestWebServer : public QObject
{
    Q_OBJECT
private slots:
    void listensAndServesLoopbackWithoutAuthentication()
    {
        Fixture f;
        QVERIFY(f.port > 0);
        QVERIFY(f.program.context->bWebListening);
        const QByteArray raw
            = f.exchange("GET /default.asp?A1=AM1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n");
        const Answer a = parse(raw);
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(a.headLines.size(), 4);
        QCOMPARE(a.headLines.at(0), QStringLiteral("Server: Vantolo1.0"));
        QVERIFY(a.headLines.at(1).startsWith(QLatin1String("Date: ")));
        QVERIFY(httpDateForm.match(a.headLines.at(1).mid(6)).hasMatch());
        QCOMPARE(a.headLines.at(2), QStringLiteral("Content-Length: 25"));
        QCOMPARE(a.headLines.at(3), QStringLiteral("Content-Type: text/html"));
        QCOMPARE(a.body, codepage::toAnsi(f.router.page));
        // One request makes one page call, and the target arrives with its query while the host
        // keeps its port.
        QCOMPARE(f.router.calls.size(), 1);
        QCOMPARE(f.router.calls[0].target, QStringLiteral("/default.asp?A1=AM1"));
        QCOMPARE(f.router.calls[0].slot, 1);
        QCOMPARE(f.router.calls[0].host, QStringLiteral("127.0.0.1:8080"));
    }

    void acceptedConnectionsGetALargerSendBuffer()
    {
        Fixture f;
        int sendBuffer = 0;
        // Slot 1 has a socket only while its connection is open, so the buffer is read from within
        // the page call and compared after the exchange.
        f.router.onCall = [&] {
            sendBuffer = WebServer::GetSocketOption(
                f.server.sckServer().socketHandle(1), SOL_SOCKET, SO_SNDBUF);
        };
        f.exchange("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // At least, not exactly: the system may grant more than was asked for, as Linux does when
        // it doubles the value for its own bookkeeping.
        QVERIFY2(sendBuffer >= 65535, qPrintable(QString::number(sendBuffer)));
        // When the option cannot be read, the error number comes back in place of the value; a
        // descriptor of -1 gives the one for a bad descriptor.
        QCOMPARE(WebServer::GetSocketOption(-1, SOL_SOCKET, SO_SNDBUF), EBADF);
        QCOMPARE(
            WebServer::GetSocketOption(f.server.sckServer().socketHandle(0), SOL_SOCKET, SO_LINGER),
            0);
    }

    // Each request reads the settings as they are when it comes, also after hand
    // edits of the same size faster than time stamps tell apart; within one request
    // they stay one version.
    void handEditsActAtNextRequest()
    {
        Fixture f;
        IniEdit &ini = f.program.context->ini;
        const QString path = f.program.path(QStringLiteral("setting.ini"));
        ini.put(settings::CurrentStation, QStringLiteral("FM0"));
        // Changes one digit in place, as an editor outside the program would: the file keeps its
        // size, so neither the size nor a coarse time stamp gives the change away. The text
        // searched for is 10 characters long, so the sum points at the digit after it.
        auto handEdit = [&](int n) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            file.close();
            const qsizetype at = bytes.indexOf("Current=FM") + 10;
            bytes[at] = char('0' + n);
            writeFile(path, bytes);
        };
        int edit = 0;
        // The station is read, the file is edited behind the server's back, and the station is
        // read again in the same request. The first request reads FM0, writes FM1 and must still
        // read FM0; the second then starts from FM1.
        f.router.onCall = [&] {
            const QString before = ini.get(settings::CurrentStation);
            handEdit(++edit);
            f.router.page = before + QLatin1Char(',') + ini.get(settings::CurrentStation);
        };
        for (int n = 1; n <= 5; ++n) {
            const Answer a
                = parse(f.exchange("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            // Request n sees what the edit of request n - 1 left, so the third one answers
            // \"FM2,FM2\".
            const QByteArray station = "FM" + QByteArray::number(n - 1);
            QCOMPARE(a.body, station + ',' + station);
        }
    }

    void withoutRouterPagesAreEmpty()
    {
        // A server with no router still answers properly, with a length of 0, so that the client
        // is not left waiting.
        Fixture f;
        f.server.setRouter(nullptr);
        const Answer a = parse(f.exchange("GET /preset.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(a.header(QStringLiteral("Content-Length")), QStringLiteral("0"));
        QVERIFY(a.body.isEmpty());
    }

    // Each row gives the credentials in force, the header a client sends and whether the page is
    // served. The rows with an empty or the shipped password are refused although the header may
    // match: such credentials are not accepted from anyone.
    void authentication_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<bool>("served");
        QTest::newRow("no header") << "user"
                                   << "pass" << QByteArray() << false;
        QTest::newRow("right") << "user"
                               << "pass" << QByteArray("Authorization: Basic dXNlcjpwYXNz\r\n")
                               << true;
        QTest::newRow("wrong password")
            << "user"
            << "pass" << QByteArray("Authorization: Basic dXNlcjpwYXN4\r\n") << false;
        QTest::newRow("user case differs")
            << "User"
            << "pass" << QByteArray("Authorization: Basic dXNlcjpwYXNz\r\n") << false;
        QTest::newRow("undecodable")
            << "user"
            << "pass" << QByteArray("Authorization: Basic %%%%\r\n") << false;
        QTest::newRow("no colon") << "user"
                                  << "pass" << QByteArray("Authorization: Basic dXNlcg==\r\n")
                                  << false;
        // Nobody signs in with no password, nor with the one shipped in defaults.ini.
        QTest::newRow("no colon, empty credentials")
            << ""
            << "" << QByteArray("Authorization: Basic dXNlcg==\r\n") << false;
        QTest::newRow("empty password")
            << "user"
            << "" << QByteArray("Authorization: Basic dXNlcjo=\r\n") << false;
        QTest::newRow("shipped password")
            << "user"
            << "plumix" << QByteArray("Authorization: Basic dXNlcjpwbHVtaXg=\r\n") << false;
        QTest::newRow("colon in password")
            << "u"
            << "p:q:r" << QByteArray("Authorization: Basic dTpwOnE6cg==\r\n") << true;
        // Japanese credentials match in Shift-JIS and in UTF-8 (as browsers send them).
        const QString japanese = QStringLiteral("ラジオ:パスワード");
        // The same text is encoded in both ways, since the header carries bytes without naming
        // their encoding.
        const QByteArray header = "Authorization: Basic ";
        QTest::newRow("japanese in cp932")
            << "ラジオ"
            << "パスワード" << header + codepage::toAnsi(japanese).toBase64() + "\r\n"
            << true;
        QTest::newRow("japanese in utf-8")
            << "ラジオ"
            << "パスワード" << header + japanese.toUtf8().toBase64() + "\r\n"
            << true;
        // Name and password must match in one and the same encoding. Each half here would be right
        // by itself, but the mixture is refused.
        QTest::newRow("japanese user in utf-8, password in cp932") << "ラジオ"
                                                                   << "パスワード"
                                                                   << header
                + (QStringLiteral("ラジオ:").toUtf8()
                    + codepage::toAnsi(QStringLiteral("パスワード")))
                      .toBase64()
                + "\r\n" << false;
        QTest::newRow("wrong japanese password in utf-8")
            << "ラジオ"
            << "パスワード"
            << header + QStringLiteral("ラジオ:パスワー").toUtf8().toBase64() + "\r\n"
            << false;
    }
    void authentication()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, authorization);
        QFETCH(bool, served);
        Fixture f;
        // The shipped password is what this file names, so it has to be there for the row in which
        // the user kept it. The other rows are unaffected, as their passwords differ.
        writeFile(
            f.program.path(QStringLiteral("defaults.ini")), "[Auth]\r\nInitialPass=plumix\r\n");
        f.server.setCredentials(user, password);
        const QByteArray request
            = "GET /default.asp HTTP/1.1\r\nHost: 192.168.1.10:8080\r\n" + authorization + "\r\n";
        const Answer a = parse(f.exchange(request, QStringLiteral("127.0.0.2")));
        if (served) {
            QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
            QCOMPARE(f.router.calls.size(), 1);
            return;
        }
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 401 Access Denied"));
        QCOMPARE(a.headLines.size(), 6);
        QCOMPARE(a.headLines.at(0), QStringLiteral("Server: Vantolo1.0"));
        // The realm is the host as the client wrote it, port included.
        QCOMPARE(a.headLines.at(2),
            QStringLiteral("WWW-Authenticate: Basic realm=\"192.168.1.10:8080\""));
        QCOMPARE(a.headLines.at(3), QStringLiteral("Connection: Close"));
        // The body is 8 + 21 + 9 = 38 bytes: its three lines, each with its line end.
        QCOMPARE(a.headLines.at(4), QStringLiteral("Content-Length: 38"));
        QCOMPARE(a.body, QByteArray("<html>\r\n401.2 Access Denied\r\n</html>\r\n"));
        // A refused request must not reach the pages at all, since a page call can act and not
        // just show.
        QVERIFY(f.router.calls.isEmpty());
    }

    void refusalWithoutHostHasEmptyRealm()
    {
        Fixture f;
        // An HTTP/1.0 request may come without a host, so the realm is left empty between its
        // quotes and the header keeps its form.
        const Answer a = parse(f.exchange("GET / HTTP/1.0\r\n\r\n", QStringLiteral("127.0.0.2")));
        QCOMPARE(a.header(QStringLiteral("WWW-Authenticate")), QStringLiteral("Basic realm=\"\""));
    }

    void redirectWindowIsSharedAndCloses()
    {
        // The first request for the root is sent on to the host it named, and a window of 5
        // seconds opens. While it is open, the same path is served as a page, which keeps the
        // browser from being redirected in a circle. The window belongs to the server and not to a
        // client.
        Fixture f;
        const QByteArray signIn = "Authorization: Basic dXNlcjpwYXNz\r\n";
        const QString remote = QStringLiteral("127.0.0.2");
        const QByteArray raw = f.exchange(
            "GET / HTTP/1.1\r\nHost: radio.example:8080\r\n" + signIn + "\r\n", remote);
        const Answer a = parse(raw);
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 302 Object Moved"));
        QCOMPARE(a.headLines,
            QStringList({ QStringLiteral("Location: http://radio.example:8080"),
                QStringLiteral("Server: Vantolo1.0"), QStringLiteral("Content-Length: 147"),
                QStringLiteral("Content-Type: text/html") }));
        // The body holds the host, 18 characters here, within 129 bytes of fixed text; together
        // they give the 147 of the header.
        QCOMPARE(a.body.size(), 129 + 18);
        QVERIFY(f.router.calls.isEmpty());
        QVERIFY(f.server.bRedirected());
        QVERIFY(f.server.timObjMove().isActive());
        QCOMPARE(f.server.timObjMove().interval(), 5000);

        // Another client within the window: the same path is a page.
        QCOMPARE(parse(f.exchange("GET / HTTP/1.1\r\nHost: other\r\n" + signIn + "\r\n", remote))
                     .statusLine,
            QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(f.router.calls.size(), 1);
        QCOMPARE(f.router.calls[0].target, QStringLiteral("/"));
        // A HEAD has no path: a page with the empty path while the window is open.
        QCOMPARE(parse(f.exchange("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")).statusLine,
            QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(f.router.calls[1].target, QString());

        // Setting the interval of a running timer starts it again, so the window now closes after
        // 20 ms and the test need not wait the full five seconds.
        f.server.timObjMove().setInterval(20);
        QTRY_VERIFY(!f.server.bRedirected());
        QVERIFY(!f.server.timObjMove().isActive());
        // With the window closed, the start page redirects again. This request names no host, so
        // the address stops after the scheme.
        const Answer again
            = parse(f.exchange("GET /index.html HTTP/1.1\r\n" + signIn + "\r\n", remote));
        QCOMPARE(again.statusLine, QStringLiteral("HTTP/1.1 302 Object Moved"));
        QCOMPARE(again.header(QStringLiteral("Location")), QStringLiteral("http://"));
    }

    // A file goes out in pieces of 2704 bytes, but a rest of up to 2705 goes as one. So 5409 bytes
    // make 2704 and 2705, while 5410 make 2704, 2704 and 2. The rows lie on both sides of these
    // limits.
    void fileAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<qint64>("start");
        // The pieces handed to the socket after the head; empty: each at most 2705 bytes.
        QTest::addColumn<QList<qint64>>("chunks");
        using L = QList<qint64>;
        QTest::newRow("small whole")
            << "/Files/a.wma" << qint64(2703) << QByteArray() << qint64(0) << L { 2703 };
        QTest::newRow("one chunk")
            << "/Files/a.wma" << qint64(2704) << QByteArray() << qint64(0) << L { 2704 };
        QTest::newRow("final chunk of 2705")
            << "/Files/a.wma" << qint64(2705) << QByteArray() << qint64(0) << L { 2705 };
        QTest::newRow("2 whole chunks")
            << "/Files/a.mp3" << qint64(5408) << QByteArray() << qint64(0) << L { 2704, 2704 };
        QTest::newRow("2 chunks") << "/Files/a.mp3" << qint64(5409) << QByteArray() << qint64(0)
                                  << L { 2704, 2705 };
        QTest::newRow("3 chunks") << "/Files/a.mp3" << qint64(5410) << QByteArray() << qint64(0)
                                  << L { 2704, 2704, 2 };
        // A range that starts at 0 is the whole file, so the test expects a plain 200 without a
        // content range.
        QTest::newRow("range from 0")
            << "/Files/a.wma" << qint64(5000) << QByteArray("Range: bytes=0-\r\n") << qint64(0)
            << L { 2704, 2296 };
        QTest::newRow("range 1000 of 5000")
            << "/Files/a.wma" << qint64(5000) << QByteArray("Range: bytes=1000-\r\n")
            << qint64(1000) << L { 2704, 1296 };
        // Only the start of a range counts: from 500 on, all 4500 remaining bytes are sent, as
        // 2704 and 1796.
        QTest::newRow("range end unused")
            << "/Files/a.wma" << qint64(5000) << QByteArray("Range: bytes=500-999\r\n")
            << qint64(500) << L { 2704, 1796 };
        QTest::newRow("range in a small file")
            << "/Files/a.wma" << qint64(2000) << QByteArray("Range: bytes=1000-\r\n")
            << qint64(1000) << L { 1000 };
        // The highest start that is still valid: byte 299999 of 300000, which leaves one byte to
        // send.
        QTest::newRow("last byte")
            << "/Files/a.wma" << qint64(300000) << QByteArray("Range: bytes=299999-\r\n")
            << qint64(299999) << L { 1 };
        QTest::newRow("program folder")
            << "/logo.gif" << qint64(100) << QByteArray() << qint64(0) << L { 100 };
        QTest::newRow("large") << "/Files/big.wmv" << qint64(3000000) << QByteArray() << qint64(0)
                               << L {};
    }
    void fileAnswers()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(QByteArray, range);
        QFETCH(qint64, start);
        QFETCH(QList<qint64>, chunks);
        Fixture f;
        const QByteArray content = fileOf(size);
        QString file = path;
        // Maps the address to the place on disk: \"/Files/a.wma\" is written to \"rec/a.wma\" in
        // the program folder, and \"/logo.gif\" to \"logo.gif\" beside the program.
        file.replace(QLatin1String("/Files/"), QLatin1String("rec/"));
        writeFile(f.program.path(file.mid(file.startsWith(QLatin1Char('/')) ? 1 : 0)), content);
        // Each hand-over to the socket is noted with its size. The exchange uses a single
        // connection, so the sizes need not be told apart by slot.
        QList<qint64> handedOver;
        QObject::connect(&f.server.sckServer(), &SocketArray::handedOver,
            [&](int, qint64 bytes) { handedOver.append(bytes); });

        const Answer a = parse(f.exchange(
            "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: localhost:8080\r\n" + range + "\r\n"));
        if (start == 0) {
            QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
            QCOMPARE(a.header(QStringLiteral("Content-Range")), QString());
        } else {
            QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 206 Partial content"));
            // The range names its last byte and the full size: from 1000 in a file of 5000 it
            // reads \"bytes 1000-4999/5000\".
            QCOMPARE(a.header(QStringLiteral("Content-Range")),
                QStringLiteral("bytes %1-%2/%3").arg(start).arg(size - 1).arg(size));
        }
        QCOMPARE(a.header(QStringLiteral("Content-Length")), QString::number(size - start));
        QCOMPARE(a.body.size(), size - start);
        // Compared as a plain truth value, because a failed comparison of whole files would print
        // their contents.
        QVERIFY(a.body == content.mid(start));

        QVERIFY(!handedOver.isEmpty());
        handedOver.removeFirst(); // the head
        if (!chunks.isEmpty()) {
            QCOMPARE(handedOver, chunks);
        } else {
            // For the large file the exact list is not spelled out; no piece may be over the
            // limit, and together they must make up the announced length.
            QVERIFY(std::all_of(
                handedOver.cbegin(), handedOver.cend(), [](qint64 n) { return n <= 2705; }));
            QCOMPARE(
                std::accumulate(handedOver.cbegin(), handedOver.cend(), qint64(0)), size - start);
        }
    }

    // A file being recorded grows after the head went out: the answer holds exactly
    // the bytes the head announced, those that were there then.
    void growingFileSendsWhatItsHeadAnnounced_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<qint64>("start");
        QTest::newRow("small") << qint64(2000) << QByteArray() << qint64(0);
        QTest::newRow("small from a range")
            << qint64(2000) << QByteArray("Range: bytes=500-\r\n") << qint64(500);
        QTest::newRow("chunks") << qint64(36864) << QByteArray() << qint64(0);
        QTest::newRow("chunks from a range")
            << qint64(36864) << QByteArray("Range: bytes=1000-\r\n") << qint64(1000);
    }
    // The length is fixed when the head is made. Sending up to the file's end instead would put
    // more bytes on the connection than the head promised, 2428 too many in these rows.
    void growingFileSendsWhatItsHeadAnnounced()
    {
        QFETCH(qint64, size);
        QFETCH(QByteArray, range);
        QFETCH(qint64, start);
        Fixture f;
        const QString path = f.program.path(QStringLiteral("rec/live.wma"));
        const QByteArray content = fileOf(size);
        writeFile(path, content);
        // The encoder writes on as soon as the head is handed to the socket.
        bool headOut = false;
        QObject::connect(&f.server.sckServer(), &SocketArray::handedOver, [&](int, qint64) {
            // The flag is set and its old value tested in one step, so the file grows once, at the
            // hand-over of the head, and not again with each following chunk.
            if (std::exchange(headOut, true))
                return;
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(2428, 'x'));
        });
        const Answer a = parse(
            f.exchange("GET /Files/live.wma HTTP/1.1\r\nHost: 127.0.0.1\r\n" + range + "\r\n"));
        QVERIFY(headOut);
        // Makes sure that the file did grow; otherwise the test would pass without having tried
        // anything.
        QCOMPARE(QFileInfo(path).size(), size + 2428);
        QCOMPARE(a.header(QStringLiteral("Content-Length")), QString::number(size - start));
        QCOMPARE(a.body.size(), size - start);
        // The sent bytes must be the ones that were there first. With a start of 500 in 2000 bytes
        // these are the 1500 from byte 500 on, without one of the added ones.
        QVERIFY(a.body == content.mid(start));
    }

    // Escapes are undone exactly once: \"x%2541.wma\" means the file \"x%41.wma\", and a second
    // pass would look for \"xA.wma\". A Japanese name is found whether its bytes are in the code
    // page or in UTF-8.
    void fileNamesAsBrowsersSendThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("escaped hash") << "a#b.wma" << QByteArray("/Files/a%23b.wma");
        QTest::newRow("escaped percent") << "x%41.wma" << QByteArray("/Files/x%2541.wma");
        QTest::newRow("escaped plus and space")
            << "a+b c.wma" << QByteArray("/Files/a%2Bb%20c.wma");
        QTest::newRow("name in CP932")
            << "日本語.wma" << QByteArray("/Files/%93%FA%96%7B%8C%EA.wma");
        QTest::newRow("name in UTF-8")
            << "日本語.wma" << QByteArray("/Files/%E6%97%A5%E6%9C%AC%E8%AA%9E.wma");
    }
    void fileNamesAsBrowsersSendThem()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, path);
        Fixture f;
        // The file has the plain name on disk and the request has the escaped one; an equal body
        // shows that both lead to the same file.
        const QByteArray content = fileOf(3000);
        writeFile(f.program.path(QStringLiteral("rec/") + name), content);
        const Answer a
            = parse(f.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n"));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QVERIFY(a.body == content);
    }

    // Every name the file list shows downloads through its link, also one with "\\"
    // or with characters the code page lacks; a "\\" of a request that names no such
    // file separates folders, and a subfolder's file is not served.
    void everyListedFileDownloads()
    {
        Fixture f;
        // The names try what links find hard: a backslash, characters outside the code page,
        // characters with a meaning in addresses, and names that begin like the \"Files\" part of
        // the address itself.
        const QStringList names = { "a\\b.wma", "caf\u00e9.wma", "\U0001F3B5 x.wma",
            "\u65e5\u672c\u8a9e.wma", "a#b+c%41.wma", "Files2.wma", "2.wma", "Files.wma" };
        QVERIFY(QDir().mkpath(f.program.path(QStringLiteral("rec/a"))));
        // Read with the backslash as a separator, the link of \"a\\b.wma\" would lead to this
        // file. Its contents differ, so serving the wrong one shows.
        writeFile(f.program.path(QStringLiteral("rec/a/b.wma")), "the folder's file");
        writeFile(f.program.path(QStringLiteral("rec/a/c.wma")), "only in the folder");
        for (const QString &name : names)
            writeFile(f.program.path(QStringLiteral("rec/") + name), name.toUtf8());
        FakePageServices services(*f.program.context);
        const QString page = pageString(FileListPage(*f.program.context, services, QString(), {}));
        // The links are taken from the page just as a browser would follow them, so the way the
        // list escapes names and the way the server reads them are tested together.
        static const QRegularExpression link(QStringLiteral("HREF='(/Files/[^']*)'"));
        QStringList downloaded;
        for (auto m = link.globalMatch(page); m.hasNext();) {
            const QRegularExpressionMatch one = m.next();
            const QByteArray target = one.captured(1).toLatin1();
            QCOMPARE(QString::fromLatin1(target), one.captured(1)); // the link is plain ASCII
            const Answer a
                = parse(f.exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
            downloaded.append(QString::fromUtf8(a.body));
        }
        // The order of the list does not matter here, so both sides are sorted before they are
        // compared. A file that is missing, doubled or mixed up still shows.
        downloaded.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(downloaded, expected);
        // No file in the recording folder has this name, so the backslash counts as a separator.
        // It then leads into the subfolder, from which nothing is served.
        const Answer inFolder
            = parse(f.exchange("GET /Files/a%5Cc.wma HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(inFolder.statusLine, QStringLiteral("HTTP/1.1 404 Object Not Found"));
    }

    void filesOnlyFromInsideTheirFolder()
    {
        // Links are judged by where they end. One to a recording in the folder is served; links
        // that leave it, to a file, a folder or the reservations, are answered as if nothing were
        // there.
        Fixture f;
        QTemporaryDir elsewhere;
        const QString rec = f.program.path(QStringLiteral("rec"));
        writeFile(f.program.path(QStringLiteral("outside.wma")), "outside");
        writeFile(f.program.path(QStringLiteral("logo.gif")), "logo");
        writeFile(f.program.path(QStringLiteral("reserve_day.dat")), "reservations");
        writeFile(rec + QStringLiteral("/a.wma"), "inside");
        QVERIFY(QDir().mkdir(elsewhere.filePath(QStringLiteral("d"))));
        writeFile(elsewhere.filePath(QStringLiteral("d/x.wma")), "elsewhere");
        QVERIFY(QFile::link(f.program.path(QStringLiteral("outside.wma")), rec + "/pw.wma"));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("d")), rec + "/dir"));
        QVERIFY(QFile::link(f.program.path(QStringLiteral("reserve_day.dat")), rec + "/s.wma"));
        QVERIFY(QFile::link(rec + "/a.wma", rec + "/alias.wma"));
        // The rule holds for the program folder too: this link has a name like that of a served
        // picture but ends elsewhere.
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("d/x.wma")),
            f.program.path(QStringLiteral("out.gif"))));
        // Reads the folder setting anew with each request, so the same helper serves below after
        // the recording folder has been changed.
        const auto status = [&](const QByteArray &path) {
            return parse(f.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
                .statusLine;
        };
        const QString found = QStringLiteral("HTTP/1.1 200 OK");
        const QString notFound = QStringLiteral("HTTP/1.1 404 Object Not Found");
        QCOMPARE(status("/Files/a.wma"), found);
        QCOMPARE(status("/Files/alias.wma"), found);
        QCOMPARE(status("/logo.gif"), found);
        QCOMPARE(status("/Files/pw.wma"), notFound);
        QCOMPARE(status("/Files/dir/x.wma"), notFound);
        QCOMPARE(status("/Files/s.wma"), notFound);
        QCOMPARE(status("/out.gif"), notFound);

        // The recording folder is the program folder, or one of its parents.
        f.program.context->ini.put(settings::RecordingFolder, f.program.dir.path());
        QCOMPARE(status("/Files/logo.gif"), found);
        QCOMPARE(status("/Files/setting.ini"), notFound);
        QCOMPARE(status("/Files/./SETTING.ini"), notFound);
        // With the parent as recording folder, the program folder is a subfolder of it. Even the
        // picture that was served before is then out of reach this way.
        const QFileInfo programFolder(f.program.dir.path());
        f.program.context->ini.put(settings::RecordingFolder, programFolder.absolutePath());
        QCOMPARE(status("/Files/" + programFolder.fileName().toUtf8() + "/logo.gif"), notFound);
        QCOMPARE(status("/Files/" + programFolder.fileName().toUtf8() + "/setting.ini"), notFound);

        // Hidden files and folders (a home folder's key files) are never served.
        QVERIFY(QDir().mkpath(rec + "/.config/Vantolo"));
        writeFile(rec + "/.config/Vantolo/secret.key", "key");
        writeFile(rec + "/.hidden.wma", "hidden");
        // The folder is set back first, so that the hidden entries are refused for being hidden
        // and not for lying outside.
        f.program.context->ini.put(settings::RecordingFolder, rec);
        QCOMPARE(status("/Files/.config/Vantolo/secret.key"), notFound);
        QCOMPARE(status("/Files/.hidden.wma"), notFound);
        // The escaped dot must count as a dot, so the check for hidden names has to see the name
        // after its escapes are undone.
        QCOMPARE(status("/Files/%2Econfig/Vantolo/secret.key"), notFound);
    }

    // From the recording folder the server serves exactly what the file list shows:
    // files in its subfolders are neither listed nor served, however the path
    // reaches them.
    void subfolderFilesAreNeitherListedNorServed_data()
    {
        // A dot segment or a doubled separator still names the file in the folder itself. The
        // other rows reach the subfolder through an escaped slash, a backslash, a leading folder
        // or a link, and each has to fail.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("served");
        QTest::newRow("listed file") << QByteArray("/Files/a.wma") << true;
        QTest::newRow("listed file, dot segment") << QByteArray("/Files/./a.wma") << true;
        QTest::newRow("listed file, doubled separator") << QByteArray("/Files//a.wma") << true;
        QTest::newRow("subfolder") << QByteArray("/Files/sub/b.wma") << false;
        QTest::newRow("escaped separator") << QByteArray("/Files/sub%2Fb.wma") << false;
        QTest::newRow("backslash") << QByteArray("/Files/sub%5Cb.wma") << false;
        QTest::newRow("folder before /Files") << QByteArray("/sub/Files/b.wma") << false;
        QTest::newRow("link to the subfolder") << QByteArray("/Files/link/b.wma") << false;
    }
    void subfolderFilesAreNeitherListedNorServed()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, served);
        Fixture f;
        const QString rec = f.program.path(QStringLiteral("rec"));
        QVERIFY(QDir().mkpath(rec + QStringLiteral("/sub")));
        writeFile(rec + QStringLiteral("/a.wma"), "listed");
        writeFile(rec + QStringLiteral("/sub/b.wma"), "in a subfolder");
        QVERIFY(QFile::link(rec + QStringLiteral("/sub"), rec + QStringLiteral("/link")));
        FileList list(*f.program.context);
        const QString page = list.request();
        // Exactly one link: the subfolder, the file in it and the link to the subfolder all stay
        // off the list.
        QCOMPARE(page.count(QStringLiteral("<A HREF=")), 1);
        QVERIFY(page.contains(QStringLiteral("<A HREF='/Files/a.wma'>")));
        const Answer a = parse(f.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(a.statusLine,
            served ? QStringLiteral("HTTP/1.1 200 OK")
                   : QStringLiteral("HTTP/1.1 404 Object Not Found"));
        QCOMPARE(a.body == "listed", served);
    }

    // One rule decides which of the recording folder's entries the file list shows,
    // the server serves and the list deletes: nothing is deleted that is not shown.
    void listServesAndDeletesAlike_data()
    {
        // A link counts by both its own name and its target. Hidden on either side, or ending
        // outside the recording folder, it is left alone; a link to a recording in a subfolder is
        // shown although that recording itself is not.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // where a link leads in the program folder; "" none
        QTest::addColumn<bool>("given"); // listed, served and deletable
        QTest::newRow("recording") << "a.wma"
                                   << "" << true;
        QTest::newRow("hidden file") << ".bashrc"
                                     << "" << false;
        QTest::newRow("hidden recording") << ".hidden.wma"
                                          << "" << false;
        QTest::newRow("link to a recording") << "alias.wma"
                                             << "rec/sub/b.wma" << true;
        QTest::newRow("link to a hidden file") << "x.wma"
                                               << "rec/.netrc" << false;
        QTest::newRow("link into a hidden folder") << "k.wma"
                                                   << "rec/.config/key" << false;
        QTest::newRow("hidden link to a recording") << ".y.wma"
                                                    << "rec/sub/b.wma" << false;
        QTest::newRow("link out of the folder") << "out.wma"
                                                << "outside.wma" << false;
        QTest::newRow("link to the settings") << "s.wma"
                                              << "setting.ini" << false;
    }
    void listServesAndDeletesAlike()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(bool, given);
        Fixture f;
        // The entry under test is in the recording folder: a plain file when the row names no
        // target, otherwise a link to a file made for it.
        const QString entry = f.program.path(QStringLiteral("rec/") + name);
        if (target.isEmpty()) {
            writeFile(entry, "entry");
        } else {
            const QString targetPath = f.program.path(target);
            QVERIFY(QDir().mkpath(QFileInfo(targetPath).path()));
            writeFile(targetPath, "target");
            QVERIFY(QFile::link(targetPath, entry));
        }
        FileList list(*f.program.context);
        const QByteArray escaped = codepage::toAnsi(name).toPercentEncoding();

        QCOMPARE(list.request().contains("value=\"" + name + "\""), given);
        // Asks the server for the file behind the address without a connection; an empty name
        // means that nothing would be served.
        QCOMPARE(!f.server.servedFile("/Files/" + QString::fromLatin1(escaped)).isEmpty(), given);
        list.remove(name);
        const QFileInfo left(entry);
        // An existence check follows links and would miss one whose target is gone, so the link
        // itself is asked for as well.
        QCOMPARE(left.exists() || left.isSymLink(), !given);
        // Deleting an entry that is a link takes away the link only; the file it leads to stays.
        if (!target.isEmpty())
            QVERIFY(QFile::exists(f.program.path(target)));
    }

    // A link that is pointed elsewhere counts as what it leads to now, at the next
    // request, though the folder lists the same names.
    void rePointedLinkCountsAtOnce_data()
    {
        QTest::addColumn<QString>("target"); // in the program folder
        QTest::addColumn<bool>("given"); // listed, served and deletable
        QTest::newRow("the settings") << "setting.ini" << false;
        QTest::newRow("the program") << "vantolo" << false;
        QTest::newRow("out of the folder") << "outside.wma" << false;
        QTest::newRow("a hidden file") << "rec/.netrc" << false;
        QTest::newRow("another recording") << "rec/sub/c.wma" << true;
    }
    void rePointedLinkCountsAtOnce()
    {
        QFETCH(QString, target);
        QFETCH(bool, given);
        Fixture f;
        QVERIFY(QDir().mkpath(f.program.path(QStringLiteral("rec/sub"))));
        // Both targets are made before the list is first asked for. One that exists already, as
        // the settings do, keeps its contents.
        for (const QString &file : { QStringLiteral("rec/sub/b.wma"), target }) {
            if (!QFile::exists(f.program.path(file))) // the settings are there already
                writeFile(f.program.path(file), "content");
        }
        const QString link = f.program.path(QStringLiteral("rec/a.wma"));
        QVERIFY(QFile::link(f.program.path(QStringLiteral("rec/sub/b.wma")), link));
        FileList list(*f.program.context);
        const QString row = QStringLiteral("value=\"a.wma\"");
        QVERIFY(list.request().contains(row));
        QVERIFY(list.request().contains(row)); // the rows are kept now

        // The new link has the old name, so the names in the folder are the same as before. A list
        // that went by names alone would still show the kept row.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(f.program.path(target), link));
        QCOMPARE(list.request().contains(row), given);
        QCOMPARE(!f.server.servedFile(QStringLiteral("/Files/a.wma")).isEmpty(), given);
        list.remove(QStringLiteral("a.wma"));
        // For a target that must not be given, even a delete request with the right name leaves
        // the link in place.
        QCOMPARE(QFileInfo(link).isSymLink(), !given);
        QVERIFY(QFile::exists(f.program.path(target)));
    }

    // Every row gets the same answer, so a client cannot tell a refused file from a missing one.
    // An empty file counts as missing too.
    void refusedAndMissingFiles_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("settings") << QByteArray("/setting.ini");
        QTest::newRow("settings through a dot segment") << QByteArray("/./setting.ini");
        QTest::newRow("escaped dot segment") << QByteArray("/%2E/setting.ini");
        QTest::newRow("parent") << QByteArray("/Files/../setting.ini");
        QTest::newRow("escaped parent") << QByteArray("/Files/%2E%2E/setting.ini");
        QTest::newRow("escaped separator") << QByteArray("/Files/..%2Fsetting.ini");
        QTest::newRow("missing") << QByteArray("/Files/none.wma");
        QTest::newRow("empty") << QByteArray("/Files/empty.wma");
    }
    void refusedAndMissingFiles()
    {
        QFETCH(QByteArray, path);
        Fixture f;
        writeFile(f.program.path(QStringLiteral("rec/empty.wma")), QByteArray());
        const Answer a = parse(f.exchange("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 404 Object Not Found"));
        QCOMPARE(a.body, QByteArray("<html>\r\n404 Not Found\r\n</html>\r\n"));
        // Asking for a file must not create it.
        QVERIFY(!QFile::exists(f.program.path(QStringLiteral("rec/none.wma"))));
    }

    void rangeBeyondTheEnd()
    {
        Fixture f;
        writeFile(f.program.path(QStringLiteral("rec/a.wma")), fileOf(5000));
        // The last byte of 5000 is number 4999, so a start of 5000 lies just past the end. The
        // answer gives the size, which lets the client ask again with a valid start.
        const Answer a = parse(f.exchange(
            "GET /Files/a.wma HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=5000-\r\n\r\n"));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 416 Requested Range Not Satisfiable"));
        QCOMPARE(a.header(QStringLiteral("Content-Range")), QStringLiteral("bytes */5000"));
        QVERIFY(a.body.isEmpty());
    }

    void postGatheredAcrossPieces()
    {
        Fixture f;
        Client c(f.port);
        // The body holds a two-byte character split between the pieces.
        const QByteArray body = "Name=" + codepage::toAnsi(QStringLiteral("放送")) + "&x=1";
        c.send("POST /preset.asp HTTP/1.1\r\nHost: localhost:8080\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n");
        QTest::qWait(150);
        // Six bytes are \"Name=\" and the first half of a two-byte character. Decoding each piece
        // as it comes would spoil that character, so the text may be made only from the whole
        // body.
        c.send(body.left(6));
        QTest::qWait(150);
        // Head and half a body have arrived by now, yet the page must not be asked for until the
        // announced length is there.
        QVERIFY(f.router.calls.isEmpty());
        c.send(body.mid(6));
        const Answer a = parse(c.receiveAll());
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(f.router.calls.size(), 1);
        QCOMPARE(f.router.calls[0].target, QStringLiteral("/preset.asp"));
        QCOMPARE(f.router.calls[0].postBody, QStringLiteral("Name=放送&x=1"));
    }

    void slotsAreReused()
    {
        Fixture f;
        {
            Client a(f.port), b(f.port);
            QTRY_COMPARE(f.server.lSockCount(), 2);
            // The second client asks first, so the test shows that a slot is given by the order of
            // connecting and not by that of the requests.
            b.send("GET /b.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            a.send("GET /a.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            a.receiveAll();
            b.receiveAll();
        }
        QCOMPARE(f.router.calls.size(), 2);
        for (const auto &call : f.router.calls)
            QCOMPARE(call.slot, call.target == QLatin1String("/a.asp") ? 1 : 2);
        QTRY_COMPARE(f.server.sckServer().state(2), SocketArray::Closed);
        f.exchange("GET /c.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(f.router.calls.size(), 3);
        QCOMPARE(f.router.calls.last().slot, 1);
        // The count is of slots opened so far and not of live connections: a reused slot leaves it
        // at 2.
        QCOMPARE(f.server.lSockCount(), 2);
    }

    // A slot whose socket failed stays taken until the next InitWebServer: a new
    // connection takes another slot meanwhile.
    void aFailedSlotIsSkippedUntilTheServerStartsAgain()
    {
        Fixture f;
        Client failing(f.port);
        QTRY_COMPARE(f.server.sckServer().state(1), SocketArray::Connected);
        // From now on its reads fail: a pipe stands where its socket was.
        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        const int socket = int(f.server.sckServer().socketHandle(1));
        // The descriptor keeps its number but now names a pipe, so the server goes on using it and
        // its next socket read fails.
        QCOMPARE(::dup2(pipeEnds[0], socket), socket);
        ::close(pipeEnds[0]);
        // One byte makes the pipe readable. That wakes the server's notifier and leads it into the
        // failing read.
        QCOMPARE(::write(pipeEnds[1], "x", 1), ssize_t(1));
        QTRY_COMPARE(f.server.sckServer().state(1), SocketArray::Error);

        const QByteArray pages[] = { "/a.asp", "/b.asp" };
        // Two rounds show that the failed slot is passed over each time and not just once, while
        // slot 2 is freed and taken again.
        for (const QByteArray &page : pages) {
            f.exchange("GET " + page + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QVERIFY(!f.router.calls.isEmpty());
            QCOMPARE(f.router.calls.last().target, QString(page));
            QCOMPARE(f.router.calls.last().slot, 2);
            QCOMPARE(f.server.sckServer().state(1), SocketArray::Error);
            QTRY_COMPARE(f.server.sckServer().state(2), SocketArray::Closed);
        }
        // A restart clears the failed slot. The port setting is still 0, so the system picks a new
        // port and the fixture's number has to be read again.
        f.server.InitWebServer();
        f.port = f.server.listeningPort();
        f.exchange("GET /c.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(f.router.calls.size(), 3);
        QCOMPARE(f.router.calls.last().slot, 1);
        ::close(pipeEnds[1]);
    }

    // With every slot taken, a new connection takes the slot of the oldest one that
    // has asked for nothing; one whose answer is still going out keeps its slot.
    void aFullServerMakesRoomForANewRequest()
    {
        Fixture f;
        // Long enough that no idle connection is closed for its silence during the test; a slot
        // that comes free was then taken by the new connection.
        f.server.setRequestTimeoutForTest(120000);
        writeFile(f.program.path(QStringLiteral("rec/big.wma")), fileOf(32 * 1024 * 1024));
        Client download(f.port);
        // The client buffers no more than 4096 bytes and does not read on, so 32 MB cannot go out
        // and the download keeps its slot for the whole test.
        download.socket.setReadBufferSize(4096);
        download.send("GET /Files/big.wma HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTRY_VERIFY(download.socket.bytesAvailable() > 0); // its answer has begun
        std::vector<std::unique_ptr<Client>> idle;
        // With the download these make 255 connections, one for each client slot. Since it came
        // first, it has slot 1 and the idle ones have slots 2 to 255.
        for (int i = 0; i < 254; ++i)
            idle.push_back(std::make_unique<Client>(f.port));
        QTRY_COMPARE(f.server.lSockCount(), 255);
        QTRY_COMPARE(f.server.sckServer().state(255), SocketArray::Connected);

        std::vector<std::unique_ptr<Client>> refills;
        // The first round frees slot 2, and a new idle client fills it again. That one is now the
        // youngest, so the second round must take slot 3: age counts, not the slot's number.
        for (int i = 0; i < 2; ++i) {
            const Answer a = parse(f.exchange("GET /x.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
            QCOMPARE(f.router.calls.size(), i + 1);
            QCOMPARE(f.router.calls[i].slot, 2 + i); // the slot of the oldest idle one
            // The answered connection has left; a new idle one fills its slot again.
            QTRY_COMPARE(f.server.sckServer().state(2 + i), SocketArray::Closed);
            refills.push_back(std::make_unique<Client>(f.port));
            QTRY_COMPARE(f.server.sckServer().state(2 + i), SocketArray::Connected);
        }
        QTRY_VERIFY(idle[0]->closedByServer());
        QTRY_VERIFY(idle[1]->closedByServer());
        QCOMPARE(idle[2]->socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(f.server.sckServer().state(1), SocketArray::Connected);
        QCOMPARE(f.server.lSockCount(), 255);
        // The download is the oldest connection of all, but it has asked for something and so is
        // not the one to go.
        QVERIFY(!download.closedByServer());
    }

    // Just the value 0 turns the test's loopback client away. An empty setting serves as 1 does.
    void lanOnlyFilter_data()
    {
        QTest::addColumn<QString>("internet");
        QTest::addColumn<bool>("served");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("empty") << "" << true;
    }
    void lanOnlyFilter()
    {
        QFETCH(QString, internet);
        QFETCH(bool, served);
        Fixture f;
        // The setting is changed after the server has started, so it has to take effect without a
        // restart.
        f.program.context->ini.put(settings::InternetPeers, internet);
        const QByteArray raw = f.exchange("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(raw.startsWith("HTTP/1.1 200 OK"), served);
        QCOMPARE(f.router.calls.size(), served ? 1 : 0);
        QCOMPARE(f.server.sckServer().state(1), SocketArray::Closed);
    }

    void portInUseShowsTheMessage()
    {
        // The port is taken before the server is made, so this test builds its server by hand; the
        // fixture would already have one that listens.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::AnyIPv4, 0));
        TestProgram program;
        program.context->ini.put(settings::WebPort, QString::number(other.serverPort()));
        WebServer server(*program.context);
        server.InitWebServer();
        QVERIFY(!program.context->bWebListening);
        // Two numbers are kept apart: the port that was asked for stays known, while the port
        // listened on is 0 because nothing listens.
        QCOMPARE(server.lWebPort(), int(other.serverPort()));
        QCOMPARE(server.listeningPort(), 0);
        QCOMPARE(program.messages.shown.size(), 1);
        const MessageRequest &box = program.messages.shown[0];
        QCOMPARE(box.text,
            QStringLiteral("指定したポート番号はほかのアプリケーションが使用中で開けません。\r\n"
                           "空きポート番号から新しいポート番号を選択してください。"));
        QCOMPARE(box.icon, MessageRequest::Exclamation);
        QCOMPARE(box.buttons, MessageRequest::Ok);
        QCOMPARE(box.title, QStringLiteral("Vantolo"));

        // A port text that is no number keeps the port read before.
        program.context->ini.put(settings::WebPort, QStringLiteral("abc"));
        server.InitWebServer();
        QCOMPARE(server.lWebPort(), int(other.serverPort()));
        // The second start tries the same held port again and so fails again, which brings the
        // second message.
        QCOMPARE(program.messages.shown.size(), 2);
    }

    void stalledDownloadIsClosed()
    {
        Fixture f;
        // The limit is cut to 300 ms. The client stops taking bytes, so no send completes, and
        // after that time the server has to give the slot back by itself.
        f.server.setStallLimitForTest(300);
        writeFile(f.program.path(QStringLiteral("rec/big.wma")), fileOf(32 * 1024 * 1024));
        Client c(f.port);
        c.socket.setReadBufferSize(4096); // stops reading, so the server's sends stop completing
        c.send("GET /Files/big.wma HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTRY_COMPARE(f.server.sckServer().state(1), SocketArray::Connected);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.sckServer().state(1), SocketArray::Closed, 10000);
    }

    void closedDownloadNeverSendsIntoTheNextConnection()
    {
        Fixture f;
        writeFile(f.program.path(QStringLiteral("rec/big.wma")), fileOf(32 * 1024 * 1024));
        {
            // The client leaves in the middle of a download, after 200 ms in which the pieces have
            // begun to flow. The next connection gets the same slot, where a late piece of the old
            // file could end up.
            Client c(f.port);
            c.socket.setReadBufferSize(4096);
            c.send("GET /Files/big.wma HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QTest::qWait(200);
            c.socket.abort();
        }
        QTRY_COMPARE(f.server.sckServer().state(1), SocketArray::Closed);
        const QByteArray raw = f.exchange("GET /x.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(f.router.calls.last().slot, 1);
        // The body must be the page and nothing more, so no bytes of the download came before or
        // after it.
        QCOMPARE(parse(raw).body, codepage::toAnsi(f.router.page));
        // A little more time for anything left of the old download to stir; the slot has to stay
        // closed.
        QTest::qWait(100);
        QCOMPARE(f.server.sckServer().state(1), SocketArray::Closed);
    }

    void restartClosesEveryConnection()
    {
        Fixture f;
        writeFile(f.program.path(QStringLiteral("rec/big.wma")), fileOf(32 * 1024 * 1024));
        Client download(f.port);
        download.socket.setReadBufferSize(4096);
        download.send("GET /Files/big.wma HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        Client idle(f.port);
        QTRY_COMPARE(f.server.lSockCount(), 2);
        // The real port is written to the settings, because 0 would make the system choose another
        // one. The restart then shows that the same port can be listened on again at once.
        f.program.context->ini.put(settings::WebPort, QString::number(f.port));
        f.server.InitWebServer();
        QCOMPARE(f.server.lSockCount(), 0);
        QCOMPARE(f.server.sckServer().state(1), SocketArray::Closed);
        QCOMPARE(f.server.sckServer().state(2), SocketArray::Closed);
        QCOMPARE(f.server.listeningPort(), f.port);
        // The idle client never asked for anything, but it has to notice the restart as a close of
        // its connection.
        idle.receiveAll();
        QVERIFY(idle.closedByServer());
        QCOMPARE(parse(f.exchange("GET /x.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")).statusLine,
            QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(f.router.calls.last().slot, 1);
    }

    void pageWhoseConnectionWasReplacedIsNotSent()
    {
        Fixture f;
        // The page's work restarts the server (as Apply does) and a new client takes slot 1.
        std::unique_ptr<Client> newcomer;
        f.router.onCall = [&] {
            f.router.onCall = nullptr;
            f.program.context->ini.put(settings::WebPort, QString::number(f.port));
            f.server.InitWebServer();
            // The new client is connected while the first one's page is still being made, so slot
            // 1 changes hands during the call. The server must notice on return that the slot is
            // no longer the one it was called for.
            newcomer = std::make_unique<Client>(f.port);
            QTRY_COMPARE(f.server.sckServer().state(1), SocketArray::Connected);
        };
        Client first(f.port);
        first.send("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // The first client lost its connection in the restart, and its page has no one to go to:
        // neither it nor the newcomer may receive a byte.
        QVERIFY(first.receiveAll().isEmpty());
        QTest::qWait(100);
        QVERIFY(newcomer);
        QVERIFY(newcomer->socket.readAll().isEmpty());
        // The newcomer's own request must still be answered as usual, so the dropped page has left
        // nothing behind on the slot.
        newcomer->send("GET /second.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(newcomer->receiveAll().startsWith("HTTP/1.1 200 OK"));
    }

    void malformedRequestsDisturbNobody()
    {
        Fixture f;
        Client unfinished(f.port);
        unfinished.send("GET /never-finished HTTP/1.1\r\nHost: x\r\n");
        Client garbage(f.port);
        // The length is given because the data begins with a zero byte, at which a plain string
        // would end. Three bytes and the blank line make 7.
        garbage.send(QByteArray("\x00\xff\x81\r\n\r\n", 7));
        QVERIFY(!garbage.receiveAll().isEmpty()); // an answer of some kind, then closed
        QVERIFY(garbage.closedByServer());
        // A request line without the protocol version is still answered, with everything after the
        // method as its path.
        const QByteArray noSpace = f.exchange("GET /x.asp\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(noSpace.startsWith("HTTP/1.1 200 OK"));
        QCOMPARE(f.router.calls.last().target, QStringLiteral("/x.asp"));
        // Other connections are served while one request stays unfinished.
        QVERIFY(f.exchange("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                    .startsWith("HTTP/1.1 200 OK"));
        QCOMPARE(unfinished.socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(unfinished.socket.readAll().isEmpty());
    }

    void oversizedRequestIsDropped()
    {
        Fixture f;
        Client c(f.port);
        // With its head the request is longer than the limit, and the announced length would need
        // far more still. It is dropped without an answer, before any page is asked for.
        c.send("POST /p.asp HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n"
            + QByteArray(WebServer::MaxRequestBytes, 'x'));
        QVERIFY(c.receiveAll(10000).isEmpty());
        QVERIFY(c.closedByServer());
        QVERIFY(f.router.calls.isEmpty());
    }

    // A peer that ends its side after asking still gets the whole answer, page or file.
    void answerReachesAPeerThatClosedItsSide_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<qint64>("fileSize"); // 0: a page
        QTest::newRow("page") << QByteArray("/default.asp") << qint64(0);
        QTest::newRow("file") << QByteArray("/Files/big.wma") << qint64(5000000);
    }
    void answerReachesAPeerThatClosedItsSide()
    {
        QFETCH(QByteArray, target);
        QFETCH(qint64, fileSize);
        Fixture f;
        const QByteArray file = fileOf(fileSize);
        writeFile(f.program.path(QStringLiteral("rec/big.wma")), file);
        Client c(f.port);
        // After this the client closes its sending side only. The server then reads the end of the
        // stream, which must not be taken for a client that has gone while the answer is still on
        // its way.
        c.send("GET " + target + " HTTP/1.1\r\nHost: localhost:8080\r\n\r\n");
        ::shutdown(static_cast<int>(c.socket.socketDescriptor()), SHUT_WR);
        const Answer a = parse(c.receiveAll(20000));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        // The file of 5 MB needs many sends after the client's side was closed, so the whole way
        // of sending is tried and not just the first piece.
        QCOMPARE(a.body, fileSize ? file : codepage::toAnsi(f.router.page));
        QTRY_COMPARE(f.server.sckServer().state(1), SocketArray::Closed);
    }

    void onlyOneRequestPerConnection()
    {
        Fixture f;
        // Both requests are sent on one connection. The second is ignored, neither answered nor
        // handed to the pages, and the server closes after the first answer.
        Client c(f.port);
        c.send("GET /a.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        c.send("GET /b.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const QByteArray raw = c.receiveAll();
        QCOMPARE(raw.count("HTTP/1.1 200 OK"), 1);
        QCOMPARE(f.router.calls.size(), 1);
        QCOMPARE(f.router.calls[0].target, QStringLiteral("/a.asp"));
    }

    // Which requests come from another site, by what the browser says of them.
    void anotherSiteRule_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<bool>("crossSite");
        QTest::newRow("nothing said (the player window)") << QByteArray() << false;
        QTest::newRow("own Origin") << QByteArray("Origin: http://127.0.0.1:8080\r\n") << false;
        QTest::newRow("another site's Origin")
            << QByteArray("Origin: http://evil.example\r\n") << true;
        QTest::newRow("another port") << QByteArray("Origin: http://127.0.0.1:8081\r\n") << true;
        QTest::newRow("a sandboxed page") << QByteArray("Origin: null\r\n") << true;
        QTest::newRow("own Referer")
            << QByteArray("Referer: http://127.0.0.1:8080/default.asp\r\n") << false;
        QTest::newRow("another site's Referer")
            << QByteArray("Referer: http://evil.example/\r\n") << true;
        QTest::newRow("fetched by the own pages")
            << QByteArray("Sec-Fetch-Site: same-origin\r\n") << false;
        // Header names are found whatever their case.
        QTest::newRow("typed or bookmarked") << QByteArray("sec-fetch-site: none\r\n") << false;
        QTest::newRow("another site, no Referer")
            << QByteArray("Sec-Fetch-Site: cross-site\r\n") << true;
        QTest::newRow("same site, another origin")
            << QByteArray("Sec-Fetch-Site: same-site\r\n") << true;
        // A value that is not known counts as another site, so a new or broken word errs on the
        // side of refusing.
        QTest::newRow("an unknown word") << QByteArray("Sec-Fetch-Site: \r\n") << true;
        QTest::newRow("same-origin with another site's Origin")
            << QByteArray("Sec-Fetch-Site: same-origin\r\nOrigin: http://evil.example\r\n") << true;
        // The name has to stand at the start of a header line; inside another header's value it
        // means nothing.
        QTest::newRow("the name inside another header")
            << QByteArray("X-Note: Sec-Fetch-Site: cross-site\r\n") << false;
    }
    void anotherSiteRule()
    {
        QFETCH(QByteArray, headers);
        QFETCH(bool, crossSite);
        // The rule is a plain function of the parsed request, so no server is started here.
        const HttpRequest request = requestparser::parse(
            "GET /filelist.asp?B1=x&C1=a.wma HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n" + headers
            + "\r\n");
        QCOMPARE(WebServer::fromAnotherSite(request), crossSite);
    }

    // The verdict and the request reach the page dispatcher; signing in stays apart.
    void otherSitesCannotAct_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("served");
        QTest::addColumn<bool>("crossSite");
        const QString local = QStringLiteral("127.0.0.1");
        const QString remote = QStringLiteral("127.0.0.2");
        const QByteArray post = "POST /filelist.asp HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n";
        // The form is 12 bytes long, as its head says: a longer one would be cut and a shorter one
        // would leave the server waiting.
        const QByteArray form = "Content-Length: 12\r\n\r\nB1=x&C1=a.wm";
        QTest::newRow("own page") << local << post + "Origin: http://127.0.0.1:8080\r\n" + form
                                  << true << false;
        QTest::newRow("another site's form")
            << local << post + "Origin: http://evil.example\r\n" + form << true << true;
        QTest::newRow("another site's image without a Referer")
            << local
            << QByteArray("GET /filelist.asp?B1=x&C1=a.wma HTTP/1.1\r\nHost: localhost:8080\r\n"
                          "Sec-Fetch-Site: cross-site\r\n\r\n")
            << true << true;
        QTest::newRow("own link") << local
                                  << QByteArray("GET /default.asp?F3=FM3 HTTP/1.1\r\nHost: "
                                                "localhost:8080\r\nReferer: "
                                                "http://localhost:8080/default.asp\r\n\r\n")
                                  << true << false;
        // A right password does not clear the mark: a browser adds the stored sign-in also to what
        // another site makes it send.
        QTest::newRow("signed-in peer, another site")
            << remote
            << QByteArray(
                   "GET /default.asp?F3=FM3 HTTP/1.1\r\nHost: radio:8080\r\n"
                   "Authorization: Basic dXNlcjpwYXNz\r\nOrigin: http://evil.example\r\n\r\n")
            << true << true;
        QTest::newRow("a rebinding name on loopback")
            << local << QByteArray("GET /default.asp HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n")
            << false << false;
        QTest::newRow("no Host on loopback")
            << local << QByteArray("GET /default.asp HTTP/1.0\r\n\r\n") << false << false;
        QTest::newRow("IPv6 loopback name")
            << local << QByteArray("GET /default.asp HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n") << true
            << false;
    }
    void otherSitesCannotAct()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, request);
        QFETCH(bool, served);
        QFETCH(bool, crossSite);
        Fixture f;
        const Answer a = parse(f.exchange(request, from));
        if (!served) {
            QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 401 Access Denied"));
            QVERIFY(f.router.calls.isEmpty());
            return;
        }
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(f.router.calls.size(), 1);
        // The same parser reads the test's bytes, so the call is compared with exactly what the
        // request said.
        const HttpRequest sent = requestparser::parse(request);
        QCOMPARE(f.router.calls[0].target, sent.target);
        QCOMPARE(f.router.calls[0].postBody, sent.body);
        QCOMPARE(f.router.calls[0].host, sent.host);
        QCOMPARE(f.router.calls[0].crossSite, crossSite);
    }

    void slowPeersDoNotHoldUpPages()
    {
        Fixture f;
        // 50 peers trickle the head of a request that never ends, from a thread of their own.
        std::vector<int> peers;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<quint16>(f.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 50; ++i) {
            // Plain sockets are used because the trickle runs on its own thread, while a Qt socket
            // is bound to the thread it lives in. The system completes the connections by itself,
            // before the server's event loop accepts them.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            QCOMPARE(::send(fd, "GET /slow.asp HTTP/1.1\r\nX: ", 27, MSG_NOSIGNAL), 27);
            peers.push_back(fd);
        }
        // All 50 must be accepted before the times are taken; otherwise the pages would be
        // measured against fewer slow peers.
        QTRY_COMPARE(f.server.lSockCount(), 50);
        std::atomic<bool> stop { false };
        std::thread trickle([&] {
            while (!stop) {
                for (int fd : peers)
                    ::send(fd, "a", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        QTest::qWait(200);
        // The slowest of five pages is kept, so a single delay cannot hide in an average.
        qint64 slowest = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const Answer a = parse(f.exchange("GET /fast.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            slowest = std::max(slowest, timer.elapsed());
            QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        }
        // The thread has to be joined before its descriptors are closed, or it could write to
        // closed ones, and before the flag it reads goes out of scope.
        stop = true;
        trickle.join();
        for (int fd : peers)
            ::close(fd);
        QVERIFY2(slowest < 200, qPrintable(QStringLiteral("%1 ms").arg(slowest)));
        // The 50 heads never ended, so none of them became a page call.
        QCOMPARE(f.router.calls.size(), 5);
    }

    void idleConnectionsLeaveTheirSlots()
    {
        Fixture f;
        f.server.setRequestTimeoutForTest(2000);
        std::vector<std::unique_ptr<Client>> idle;
        // Every second client sends part of a head and the others send nothing, so both kinds of
        // idle connection are seen to be closed. Together they fill all 255 slots.
        for (int i = 0; i < 255; ++i) {
            idle.push_back(std::make_unique<Client>(f.port));
            if (i % 2 == 1)
                idle.back()->send("GET /x.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        QTRY_COMPARE(f.server.lSockCount(), 255);
        QTRY_COMPARE(f.server.sckServer().state(255), SocketArray::Connected);
        // Every slot is taken until the unfinished requests have had their time.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.sckServer().state(255), SocketArray::Closed, 10000);
        // The late request finds a free slot among those 255, and the count does not rise.
        const Answer a = parse(f.exchange("GET /late.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(f.server.lSockCount(), 255);
        QTRY_VERIFY(std::all_of(
            idle.cbegin(), idle.cend(), [](const auto &c) { return c->closedByServer(); }));
        QCOMPARE(f.router.calls.size(), 1);
    }

    // Silence ends an unfinished request, not the time since its connection came; a
    // request that comes on and on still meets the limit of a whole request.
    void slowRequests_data()
    {
        // The silence limit is 1 second and a piece comes every 100 ms for 3 seconds, so silence
        // never ends the request. In the second row the limit of 1.5 seconds for the whole request
        // runs out halfway through.
        QTest::addColumn<int>("requestLimitMs");
        QTest::addColumn<bool>("answered");
        QTest::newRow("pieces past the silence limit") << WebServer::RequestLimitMs << true;
        QTest::newRow("pieces past the request's limit") << 1500 << false;
    }
    void slowRequests()
    {
        QFETCH(int, requestLimitMs);
        QFETCH(bool, answered);
        Fixture f;
        f.server.setRequestTimeoutForTest(1000);
        f.server.setRequestLimitForTest(requestLimitMs);
        Client c(f.port);
        c.send("GET /slow.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // A header line every 100 ms for three times the silence limit.
        QElapsedTimer sending;
        sending.start();
        // Ends early when the server closes, as it does in the second row, so that nothing more is
        // written to a closed connection.
        while (sending.elapsed() < 3000 && !c.closedByServer()) {
            QTest::qWait(100);
            c.send("X-Piece: a\r\n");
        }
        // The blank line completes the head. Only then can the request be answered, more than 3
        // seconds after it began.
        if (!c.closedByServer())
            c.send("\r\n");
        const Answer a = parse(c.receiveAll());
        QCOMPARE(f.router.calls.size(), answered ? 1 : 0);
        // A request cut off for its length gets no answer at all, so the parsed status line is
        // empty.
        QCOMPARE(a.statusLine, answered ? QStringLiteral("HTTP/1.1 200 OK") : QString());
        QVERIFY(c.closedByServer());
    }

    void unreadAnswerLeavesItsSlot()
    {
        Fixture f;
        // The same limit covers an answer that is not taken: after 300 ms without progress the
        // slot must come free. The page of 8 MB is more than the system buffers for a client that
        // stops reading.
        f.server.setRequestTimeoutForTest(300);
        f.router.page = QString(8 * 1024 * 1024, QLatin1Char('x'));
        Client c(f.port);
        c.socket.setReadBufferSize(4096); // takes a little of the answer, then stops
        c.send("GET /big.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTRY_COMPARE(f.router.calls.size(), 1);
        QCOMPARE(f.server.sckServer().state(1), SocketArray::Connected);
        QTRY_COMPARE_WITH_TIMEOUT(f.server.sckServer().state(1), SocketArray::Closed, 10000);
    }

    // After a few wrong passwords, sign-ins from that address wait unchecked and are
    // checked one at a time, while another address and the loopback rule are answered
    // at once.
    void guessingWaitsForItsAddressOnly()
    {
        Fixture f;
        // Long enough for the exchanges below to end while the guess still waits.
        const qint64 firstWait = 3000;
        f.server.setFirstSignInWaitForTest(firstWait);
        const QByteArray head = "GET /default.asp HTTP/1.1\r\nHost: radio.example\r\n";
        const QByteArray wrong = head + "Authorization: Basic dXNlcjpwYXN4\r\n\r\n";
        const QByteArray right = head + "Authorization: Basic dXNlcjpwYXNz\r\n\r\n";
        const QString guesser = QStringLiteral("127.0.0.2");
        const QString refused = QStringLiteral("HTTP/1.1 401 Access Denied");
        // Each of these is answered at once with a refusal. The last one reaches the throttle's
        // limit, and from then on sign-ins from this address are held.
        for (int i = 0; i < SignInThrottle::FailuresBeforeWaiting; ++i)
            QCOMPARE(parse(f.exchange(wrong, guesser)).statusLine, refused);

        // The next guess and the right password from the same address: each waits (or,
        // where nothing is slowed, is answered at once).
        Client guess(f.port, guesser);
        // A held request shows in the count of held bytes, so the test knows that the server has
        // it and need not sleep. The second condition ends the wait early if an answer came
        // instead, and the checks below then fail clearly.
        guess.send(wrong);
        QTRY_VERIFY(f.server.heldRequestBytes() == wrong.size() || guess.socket.bytesAvailable());
        Client user(f.port, guesser);
        user.send(right);
        QTRY_VERIFY(f.server.heldRequestBytes() == wrong.size() + right.size()
            || user.socket.bytesAvailable());
        // A request without credentials tries nothing: it is refused at once.
        QCOMPARE(parse(f.exchange(head + "\r\n", guesser)).statusLine, refused);
        QCOMPARE(parse(f.exchange(right, QStringLiteral("127.0.0.3"))).statusLine,
            QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(
            parse(f.exchange("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")).statusLine,
            QStringLiteral("HTTP/1.1 200 OK"));
        // The two pages are those of the other address and of the loopback rule; neither waited,
        // although two sign-ins were being held.
        QCOMPARE(f.router.calls.size(), 2);
        QVERIFY(guess.received.isEmpty() && guess.socket.bytesAvailable() == 0);
        QCOMPARE(guess.socket.state(), QAbstractSocket::ConnectedState);

        // The guess is checked when the wait ends; its failure makes the other wait on.
        QCOMPARE(parse(guess.receiveAll(3 * firstWait)).statusLine, refused);
        QCOMPARE(f.router.calls.size(), 2);
        QVERIFY(user.received.isEmpty() && user.socket.bytesAvailable() == 0);
        QCOMPARE(user.socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(
            parse(user.receiveAll(4 * firstWait)).statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(f.router.calls.size(), 3);
        // Once both held requests are answered, their bytes are no longer counted; a remainder
        // would slowly use up the limit for held requests.
        QCOMPARE(f.server.heldRequestBytes(), 0);
    }

    // Failures against other credentials do not make a sign-in wait, and while every
    // password is refused failures are not counted: a device that kept trying meanwhile
    // is answered at once when a password is set.
    void newCredentialsForgetFailures_data()
    {
        // A null text means that the first password stays in force while the failures come. An
        // empty one is set as the password, and with it every sign-in is refused.
        QTest::addColumn<QString>("refusedPassword");
        QTest::addColumn<int>("failures");
        QTest::newRow("the password changed") << QString() << SignInThrottle::FailuresBeforeWaiting;
        QTest::newRow("every password refused meanwhile")
            << QStringLiteral("") << 2 * SignInThrottle::FailuresBeforeWaiting;
    }
    void newCredentialsForgetFailures()
    {
        QFETCH(QString, refusedPassword);
        QFETCH(int, failures);
        Fixture f;
        // Ten minutes is far beyond the client's five seconds. If a single old failure still made
        // the sign-in wait, the answer would stay empty and the test would fail.
        f.server.setFirstSignInWaitForTest(600000);
        const QByteArray head = "GET /default.asp HTTP/1.1\r\nHost: radio.example\r\n";
        const QByteArray wrong = head + "Authorization: Basic dXNlcjpwYXN4\r\n\r\n";
        const QString guesser = QStringLiteral("127.0.0.2");
        // Null and empty must be told apart here: a check for emptiness would skip the row that
        // sets the empty password.
        if (!refusedPassword.isNull())
            f.server.setCredentials(QStringLiteral("user"), refusedPassword);
        // The second row fails twice as often as the limit allows, and each of these is still
        // refused at once, since none is counted.
        for (int i = 0; i < failures; ++i) {
            QCOMPARE(parse(f.exchange(wrong, guesser)).statusLine,
                QStringLiteral("HTTP/1.1 401 Access Denied"));
        }
        f.server.setCredentials(QStringLiteral("user"), QStringLiteral("new"));
        const Answer a
            = parse(f.exchange(head + "Authorization: Basic dXNlcjpuZXc=\r\n\r\n", guesser));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
    }

    // Sign-ins waiting on every slot make room for a new connection, as idle ones do.
    void waitingSignInsLockNobodyOut()
    {
        Fixture f;
        f.server.setFirstSignInWaitForTest(600000); // every guess below waits
        const QByteArray wrong = "GET /default.asp HTTP/1.1\r\nHost: radio.example\r\n"
                                 "Authorization: Basic dXNlcjpwYXN4\r\n\r\n";
        const QString guesser = QStringLiteral("127.0.0.2");
        for (int i = 0; i < SignInThrottle::FailuresBeforeWaiting; ++i)
            f.exchange(wrong, guesser);
        std::vector<std::unique_ptr<Client>> guesses;
        // Each guess holds one slot, and the wait of ten minutes keeps it there, so the server is
        // full of sign-ins that nobody has checked yet.
        for (int i = 0; i < WebServer::MaxClientSlot; ++i) {
            guesses.push_back(std::make_unique<Client>(f.port, guesser));
            guesses.back()->send(wrong);
        }
        // The sum shows that every guess has arrived whole and is held, and not merely that its
        // connection was accepted.
        QTRY_COMPARE(f.server.heldRequestBytes(), WebServer::MaxClientSlot * wrong.size());
        // The new client comes from an address without failures, so it needs only a slot. The
        // oldest held guess gives way for it and is closed without an answer.
        const Answer a = parse(f.exchange("GET /default.asp HTTP/1.1\r\nHost: radio.example\r\n"
                                          "Authorization: Basic dXNlcjpwYXNz\r\n\r\n",
            QStringLiteral("127.0.0.3")));
        QCOMPARE(a.statusLine, QStringLiteral("HTTP/1.1 200 OK"));
        QTRY_VERIFY(guesses.front()->closedByServer());
        QVERIFY(guesses.front()->received.isEmpty());
    }

    void unfinishedRequestsHoldBoundedBytes()
    {
        Fixture f;
        // Each client sends exactly a million bytes, head included, but announces far more, so its
        // request stays unfinished. All 20 together would be 20 million bytes.
        const qint64 each = 1000000;
        const QByteArray head = "POST /p.asp HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n";
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(std::make_unique<Client>(f.port));
            clients.back()->send(head + QByteArray(each - head.size(), 'x'));
        }
        // Counts the slots still connected. Each of the 20 clients had a slot of its own, so the
        // ones missing are those the server closed to stay within its limit.
        const auto open = [&] {
            int count = 0;
            for (int slot = 1; slot <= 20; ++slot)
                count += f.server.sckServer().state(slot) == SocketArray::Connected;
            return count;
        };
        // Done when every connection left open holds its whole request.
        QTRY_VERIFY_WITH_TIMEOUT(f.server.heldRequestBytes() == open() * each, 20000);
        // The limit is on the sum over all connections: each request is allowed by itself, and
        // some have to go because of the others.
        QVERIFY(f.server.heldRequestBytes() <= WebServer::MaxHeldRequestBytes);
        // A range, because how many are open at the end depends on how the pieces happen to
        // arrive. Some must be closed, yet most of what fits has to stay.
        QVERIFY2(open() >= 12 && open() <= 16, qPrintable(QString::number(open())));
        QVERIFY(f.router.calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWebServer)
#include "tst_webserver.moc"
