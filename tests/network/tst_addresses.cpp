// The LAN, local and Internet addresses, from the interfaces and the address service's pages.
#include "core/settings.h"
#include "network/addresses.h"
#include "platform/urlfetch.h"
#include "support/fakenetwork.h"
#include "support/fakes.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace
{

// The address-check service on loopback: fixed pages by path, 404 otherwise.
class AddressService : public QObject
{
public:
    // Port 0 lets the system pick a free port, so parallel tests do not collide; url() reads back
    // the number. One signal may stand for several waiting connections, so the handler takes them
    // until none is left.
    AddressService()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    // Looked up when a request arrives, so a test may fill it at any time before the lookup runs.
    QHash<QString, QByteArray> pages;
    // Every request's path and decoded query, in order.
    QStringList requests;

private:
    // Runs each time data arrives, which can be several times for one request. The pieces gather
    // in the socket's buffer and nothing is sent until the blank line that ends the headers is
    // there.
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The request line reads "GET /a.asp?... HTTP/1.1"; split at spaces, its second part is
        // the path with the query.
        const QByteArray target = buffer.split(' ').value(1);
        const QUrl url(QString::fromLatin1(target));
        // Fully decoded, so an encoded space in the time stamp compares equal to a plain one.
        requests.append(url.path() + QLatin1Char('?') + url.query(QUrl::FullyDecoded));
        // Only the path selects the page; the time stamp in the query does not matter here.
        const auto page = pages.constFind(url.path());
        const QByteArray body = page == pages.constEnd() ? QByteArray("missing") : *page;
        socket->write(
            (page == pages.constEnd() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
            + QByteArray("Content-Length: ") + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);
        // Data already written is still sent before the connection closes.
        socket->disconnectFromHost();
        // Forgets the request, so a later socket at the same address does not start with old
        // bytes.
        buffers.remove(socket);
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> buffers;
};

// Takes int because values such as 192 do not fit a signed char and would not be allowed in a
// braced list of char.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

} // namespace

// Each test runs an AddressLookup on fake interfaces and a real HTTP fetch from the loopback
// service. Tests steer it through the interface table, the three URL settings and the service's
// pages, and the recorded requests show which pages were asked for and in what order.
class TestAddresses : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgram> program;
    // Holds the pages and the request log; it must exist before setUrls or marker is called, since
    // both need its port.
    std::unique_ptr<AddressService> service;
    std::unique_ptr<FakeNetworkInterfaces> interfaces;
    std::unique_ptr<NetworkUrlFetcher> fetcher;
    std::unique_ptr<AddressLookup> lookup;
    // The date and time that follow each URL.
    const QString stamp = QStringLiteral("?2026/12/17 10:00:00");

    // An empty path stays an empty setting; passed through url() it would become the address of
    // the service's root.
    void setUrls(const QString &list1, const QString &list2, const QString &address)
    {
        IniEdit &ini = program->context->ini;
        ini.put(settings::AddressListUrl1, list1.isEmpty() ? QString() : service->url(list1));
        ini.put(settings::AddressListUrl2, list2.isEmpty() ? QString() : service->url(list2));
        ini.put(settings::AddressUrl, address.isEmpty() ? QString() : service->url(address));
    }
    QByteArray marker(const char *name, const QString &path)
    {
        return QByteArray(name) + "(" + service->url(path).toLatin1() + ")";
    }

private slots:
    // Qt Test calls this before every test function and every data row, so pages, requests and
    // settings never carry over.
    void init()
    {
        program = std::make_unique<TestProgram>();
        service = std::make_unique<AddressService>();
        interfaces = std::make_unique<FakeNetworkInterfaces>();
        fetcher = std::make_unique<NetworkUrlFetcher>(5000);
        lookup = std::make_unique<AddressLookup>(
            program->context->ini, program->clock, *interfaces, *fetcher);
        // Only loopback in the table: the service is asked.
        interfaces->setTable({ QStringLiteral("127.0.0.1") });
    }
    // Reverse of the order in init: the lookup was built on the other objects and goes first.
    void cleanup()
    {
        lookup.reset();
        fetcher.reset();
        interfaces.reset();
        service.reset();
        program.reset();
    }

    void byteTexts()
    {
        QCOMPARE(AddrToString(bytes({ 192, 168, 0, 1 })), QStringLiteral("192.168.0.1"));
        QCOMPARE(AddrToString(bytes({ 10, 0, 0, 255 })), QStringLiteral("10.0.0.255"));
        // The length is given because the literal contains zero bytes: 11 characters, 3 zeros and
        // an x make 15. The text ends at the first zero, so the x is dropped.
        QCOMPARE(
            ByteArrayToString(QByteArray("192.168.1.5\0\0\0x", 15)), QStringLiteral("192.168.1.5"));
        // Four bytes become two characters, so the text is read in a double-byte Japanese encoding
        // and not byte by byte.
        QCOMPARE(ByteArrayToString(QByteArray("\x95\xfa\x91\x97")), QStringLiteral("放送"));
        // A zero at the very start leaves nothing, whatever follows it.
        QCOMPARE(ByteArrayToString(QByteArray("\0abc", 4)), QString());
    }

    void lanAddress_data()
    {
        // Optional, because a query that fails differs from one that finds no adapter, although
        // both end in "Failed" here.
        QTest::addColumn<std::optional<QStringList>>("adapters");
        QTest::addColumn<QString>("expected");
        QTest::newRow("10.x only") << std::optional(QStringList { "10.0.0.5" }) << "Failed";
        QTest::newRow("first 192 or 172 wins")
            << std::optional(QStringList { "0.0.0.0", "10.0.0.5", "172.5.1.1", "192.168.1.5" })
            << "172.5.1.1";
        // The first number alone decides; the rest need not be 168.
        QTest::newRow("192 outside 192.168")
            << std::optional(QStringList { "192.0.2.7" }) << "192.0.2.7";
        QTest::newRow("no adapter") << std::optional(QStringList()) << "Failed";
        QTest::newRow("query fails") << std::optional<QStringList>() << "Failed";
    }
    void lanAddress()
    {
        QFETCH(std::optional<QStringList>, adapters);
        QFETCH(QString, expected);
        if (adapters)
            interfaces->setAdapters(*adapters);
        else
            interfaces->adapters.reset();
        QCOMPARE(lookup->GetLanAddress(), expected);
    }

    void localAddress_data()
    {
        QTest::addColumn<std::optional<QStringList>>("table");
        QTest::addColumn<QString>("expected");
        using L = std::optional<QStringList>;
        // A table that cannot be read and one that is empty give different texts, and callers can
        // tell them apart.
        QTest::newRow("unreadable") << L() << "not detected";
        QTest::newRow("empty table") << L(QStringList()) << "";
        QTest::newRow("loopback only") << L(QStringList { "127.0.0.1" }) << "";
        QTest::newRow("10.x is not private here")
            << L(QStringList { "127.0.0.1", "10.0.0.5" }) << "10.0.0.5";
        QTest::newRow("second row when none qualifies")
            << L(QStringList { "0.0.0.0", "192.168.1.5", "169.254.1.1" }) << "192.168.1.5";
        // The second row would be an ordinary LAN address, yet it does not displace the link-local
        // one in the first row.
        QTest::newRow("first row kept when not loopback")
            << L(QStringList { "169.254.3.4", "192.168.1.5" }) << "169.254.3.4";
        QTest::newRow("last qualifying row wins")
            << L(QStringList { "127.0.0.1", "8.8.4.4", "192.168.1.5", "172.16.0.9" })
            << "172.16.0.9";
        // Together with the next row this fixes the limit: six rows are still evaluated, seven
        // give "not detected" even though the same public address is among them.
        QTest::newRow("six rows") << L(
            { "127.0.0.1", "192.168.1.1", "192.168.1.2", "192.168.1.3", "192.168.1.4", "8.8.8.8" })
                                  << "8.8.8.8";
        QTest::newRow("seven rows") << L(QStringList { "127.0.0.1", "192.168.1.1", "192.168.1.2",
            "192.168.1.3", "192.168.1.4", "192.168.1.5", "8.8.8.8" })
                                    << "not detected";
    }
    void localAddress()
    {
        QFETCH(std::optional<QStringList>, table);
        QFETCH(QString, expected);
        if (table)
            interfaces->setTable(*table);
        else
            interfaces->table.reset();
        QCOMPARE(lookup->GetLocalAddress(), expected);
    }

    // Local addresses that count as reachable as they stand, so the web is not needed.
    void reachableLocalWithoutService_data()
    {
        QTest::addColumn<QStringList>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("10.0.0.5") << QStringList { "127.0.0.1", "10.0.0.5" } << "10.0.0.5";
        QTest::newRow("public beside 192.168")
            << QStringList { "127.0.0.1", "8.8.4.4", "192.168.1.5" } << "8.8.4.4";
        // Just outside the private range 172.16 to 172.31. Comparing only the leading text "172.2"
        // would confuse this address with 172.20 to 172.29.
        QTest::newRow("172.2.1.2") << QStringList { "127.0.0.1", "172.2.1.2" } << "172.2.1.2";
        QTest::newRow("172.32.0.1") << QStringList { "127.0.0.1", "172.32.0.1" } << "172.32.0.1";
    }
    void reachableLocalWithoutService()
    {
        QFETCH(QStringList, table);
        QFETCH(QString, expected);
        // The URLs are set on purpose: the empty request list then proves that the service was not
        // needed, not that it could not be asked.
        setUrls(QStringLiteral("/list1.htm"), QString(), QStringLiteral("/ipaddr.asp"));
        interfaces->setTable(table);
        QCOMPARE(lookup->GetReachableAddress(), expected);
        QVERIFY(service->requests.isEmpty());
    }

    // Here the local address is private or unknown, so the answer comes from the address page,
    // unless that page itself names an address that cannot be reached from outside.
    void reachableFromService_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QByteArray>("addressPage");
        QTest::addColumn<QString>("expected");
        // This row and the next two cover the middle and both ends of the private range 172.16 to
        // 172.31.
        QTest::newRow("private 172.20") << "172.20.1.2" << QByteArray("IP(8.8.8.8)") << "8.8.8.8";
        QTest::newRow("private 172.31") << "172.31.255.1" << QByteArray("IP(8.8.8.8)") << "8.8.8.8";
        QTest::newRow("private 172.16") << "172.16.0.1" << QByteArray("IP(8.8.8.8)") << "8.8.8.8";
        QTest::newRow("not detected")
            << "" << QByteArray("<p>Your address: IP(203.0.114.9)</p>") << "203.0.114.9";
        // A private or loopback address from the service is of no use to outside callers, so it is
        // turned into "Error".
        QTest::newRow("service says 192.168") << "" << QByteArray("IP(192.168.0.1)") << "Error";
        QTest::newRow("service says 172.16") << "" << QByteArray("IP(172.16.5.5)") << "Error";
        QTest::newRow("service says 127") << "" << QByteArray("IP(127.0.0.1)") << "Error";
        QTest::newRow("empty marker") << "" << QByteArray("IP()") << "Error";
        // The text between the brackets is neither trimmed nor checked for form, so the spaces
        // come through.
        QTest::newRow("text taken unchanged") << "" << QByteArray("IP( 8.8.8.8 )") << " 8.8.8.8 ";
    }
    void reachableFromService()
    {
        QFETCH(QString, local);
        QFETCH(QByteArray, addressPage);
        QFETCH(QString, expected);
        // An empty local column stands for a table that cannot be read, which gives "not
        // detected".
        if (local.isEmpty()) {
            interfaces->table.reset(); // "not detected"
        } else {
            interfaces->setTable({ QStringLiteral("127.0.0.1"), local });
        }
        setUrls(QStringLiteral("/list1.htm"), QString(), QStringLiteral("/ipaddr.asp"));
        // A list page without markers makes the lookup go on to the AddressUrl setting, where the
        // row's page waits.
        service->pages[QStringLiteral("/list1.htm")] = "no markers";
        service->pages[QStringLiteral("/ipaddr.asp")] = addressPage;
        QCOMPARE(lookup->GetReachableAddress(), expected);
    }

    // The first marker is the primary page. It answers, so neither the second marker nor the
    // second list is requested, which the exact request list proves.
    void listPageMarkers()
    {
        setUrls(QStringLiteral("/list1.htm"), QStringLiteral("/list2.htm"),
            QStringLiteral("/ipaddr.asp"));
        service->pages[QStringLiteral("/list1.htm")] = "<html>primary " + marker("URL", "/a.asp")
            + " fallback " + marker("URL", "/b.asp") + "</html>";
        service->pages[QStringLiteral("/a.asp")] = "IP(8.8.8.8)";
        QCOMPARE(lookup->GetReachableAddress(), QStringLiteral("8.8.8.8"));
        QCOMPARE(service->requests, QStringList({ "/list1.htm" + stamp, "/a.asp" + stamp }));
        // Keeps the whole address page, not just the address cut out of it.
        QCOMPARE(lookup->txtResponse, QStringLiteral("IP(8.8.8.8)"));
    }

    void secondListAndFallbackPage()
    {
        // The first list page is missing, the primary address page has no marker.
        setUrls(QStringLiteral("/list1.htm"), QStringLiteral("/list2.htm"),
            QStringLiteral("/ipaddr.asp"));
        service->pages[QStringLiteral("/list2.htm")]
            = marker("URL", "/a.asp") + marker("URL", "/b.asp");
        service->pages[QStringLiteral("/a.asp")] = "busy";
        service->pages[QStringLiteral("/b.asp")] = "IP(8.8.4.4)";
        // All four steps in order: list1 is answered with 404, list2 names two pages, /a.asp has
        // no IP marker, and /b.asp gives the address.
        QCOMPARE(lookup->GetGlobalAddressFromWeb(), QStringLiteral("8.8.4.4"));
        QCOMPARE(service->requests,
            QStringList({ "/list1.htm" + stamp, "/list2.htm" + stamp, "/a.asp" + stamp,
                "/b.asp" + stamp }));
    }

    void oneMarkerHasNoFallback()
    {
        setUrls(QStringLiteral("/list1.htm"), QStringLiteral("/list2.htm"),
            QStringLiteral("/ipaddr.asp"));
        service->pages[QStringLiteral("/list1.htm")] = marker("URL", "/a.asp");
        service->pages[QStringLiteral("/a.asp")] = "no address today";
        service->pages[QStringLiteral("/ipaddr.asp")] = "IP(8.8.8.8)";
        QCOMPARE(lookup->GetReachableAddress(), QStringLiteral("Error"));
        QCOMPARE(service->requests, QStringList({ "/list1.htm" + stamp, "/a.asp" + stamp }));
        // The page was fetched, but a response without an address is not kept.
        QVERIFY(lookup->txtResponse.isEmpty());
    }

    void listWithoutMarkersUsesAddressUrl_data()
    {
        QTest::addColumn<QByteArray>("listPage");
        QTest::newRow("no marker") << QByteArray("URL list is empty");
        // The bracket is never closed, so the address inside must not be used even though it looks
        // complete.
        QTest::newRow("marker without end") << QByteArray("URL(http://127.0.0.1:1/x.asp");
        QTest::newRow("empty marker") << QByteArray("URL()");
    }
    void listWithoutMarkersUsesAddressUrl()
    {
        QFETCH(QByteArray, listPage);
        setUrls(QStringLiteral("/list1.htm"), QString(), QStringLiteral("/ipaddr.asp"));
        service->pages[QStringLiteral("/list1.htm")] = listPage;
        service->pages[QStringLiteral("/ipaddr.asp")] = "IP(8.8.8.8)";
        QCOMPARE(lookup->GetReachableAddress(), QStringLiteral("8.8.8.8"));
        // Only the last request is compared, because the list page is asked for first.
        QCOMPARE(service->requests.last(), "/ipaddr.asp" + stamp);
    }

    // The web lookup itself gives an empty text when it has no URL; GetReachableAddress turns that
    // into "Error".
    void emptySettingsAskNobody()
    {
        setUrls(QString(), QString(), QString());
        QCOMPARE(lookup->GetGlobalAddressFromWeb(), QString());
        QCOMPARE(lookup->GetReachableAddress(), QStringLiteral("Error"));
        QVERIFY(service->requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAddresses)
#include "tst_addresses.moc"
