// A loopback host posing as the router: every answer bounded, the exit's wait for it limited.
#include "core/settings.h"
#include "network/portmapper.h"
#include "platform/netinterfaces.h"
#include "platform/upnp.h"
#include "support/fakenetwork.h"
#include "support/fakes.h"
#include "support/mediaprobe.h"
#include "support/realprogram.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <future>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace
{

// The control and event URLs are relative, so the text stays valid for whatever port the gateway
// gets at run time. The nesting, from gateway to WANDevice to WANConnectionDevice, is where a UPnP
// client looks for the WANIPConnection service that takes the mapping calls.
const QByteArray Description = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0"><device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CmnIfCfg</controlURL>
<eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>
<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>
</device></deviceList></device></deviceList></device></root>
)";

// Builds the SOAP body alone; soapReply() puts the HTTP head before it. The values go in
// unescaped, so they must already be well-formed XML.
QByteArray soapAnswer(const QByteArray &action, const QByteArray &values)
{
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:"
        + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + values
        + "</u:" + action + "Response></s:Body></s:Envelope>\r\n";
}

// Error 713 is how a UPnP router says that an index lies past its last mapping. There is no
// Content-Length, so the body ends when the connection closes, which answer() does right after
// writing a sound answer.
const QByteArray EndOfList = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\n"
                             "Connection: close\r\n\r\n<?xml version=\"1.0\"?><s:Envelope "
                             "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                             "<s:Fault><detail><UPnPError><errorCode>713</errorCode>"
                             "</UPnPError></detail></s:Fault></s:Body></s:Envelope>";

// How the pretended router answers a description request (GET) and a SOAP call (POST).
enum class Answer { Sound, Endless, Trickle };

// The pretended router, on a thread of its own so that the test may block in
// router calls while it answers.
class FakeGateway : public QThread
{
public:
    // Waits until run() has published the port, so url() can be used as soon as the object exists.
    // Zero means not listening yet.
    FakeGateway(Answer description, Answer soap)
        : m_description(description)
        , m_soap(soap)
    {
        start();
        while (m_port == 0)
            QThread::msleep(5);
    }
    // quit() ends exec() in run(), and wait() holds the members alive until that thread has left
    // them.
    ~FakeGateway() override
    {
        quit();
        wait();
    }
    QByteArray url() const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_port.load()) + "/rootDesc.xml";
    }
    int connections() const { return m_connections; }

protected:
    // The server is a local of run() so that it belongs to this thread; its signals and those of
    // its sockets are then handled by exec() here, while the test thread blocks in a router call.
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            // One newConnection signal can stand for several waiting clients, so the queue is
            // emptied each time.
            while (QTcpSocket *peer = server.nextPendingConnection()) {
                // Counted on connecting, before any request is read, so a call shows up in
                // connections() even if its answer never ends.
                ++m_connections;
                serve(peer);
            }
        });
        // Storing the port releases the constructor, so it must come after listen(). A client that
        // connects before exec() runs waits in the listen queue.
        m_port = server.serverPort();
        exec();
    }

private:
    // The request buffer lives on the heap because both handlers outlive this call. It is freed on
    // disconnect, where the socket uses deleteLater() since it is still emitting the signal.
    void serve(QTcpSocket *peer)
    {
        auto *request = new QByteArray;
        QObject::connect(peer, &QTcpSocket::disconnected, peer, [peer, request] {
            delete request;
            peer->deleteLater();
        });
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer, request] {
            *request += peer->readAll();
            // A request may arrive in pieces. While the blank line that ends the head is missing,
            // the buffer is kept and the next readyRead adds to it.
            const qsizetype headEnd = request->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const bool soap = request->startsWith("POST");
            const QByteArray text = *request;
            request->clear();
            // The method alone picks the behaviour: POST follows m_soap and anything else
            // m_description, whatever the path. The sound reply is built in each case, but Endless
            // and Trickle ignore it.
            answer(peer, soap ? m_soap : m_description, soap ? soapReply(text) : describe());
        });
    }
    // A chunk starts with its size in hexadecimal, so 1000 bytes would be announced as 3e8. The
    // whole description goes out as one chunk, and the chunk of size 0 ends the body.
    static QByteArray describe()
    {
        // Chunked, as some routers send it.
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
            + QByteArray::number(Description.size(), 16) + "\r\n" + Description + "\r\n0\r\n\r\n";
    }
    static QByteArray soapReply(const QByteArray &request)
    {
        QByteArray body;
        if (request.contains("#GetGenericPortMappingEntry")) {
            // The list has a single entry: index 0 gets the mapping below and index 1 gets the
            // fault, which is where a client walking the list stops.
            if (!request.contains("<NewPortMappingIndex>0<"))
                return EndOfList;
            body = soapAnswer("GetGenericPortMappingEntry",
                "<NewRemoteHost></NewRemoteHost><NewExternalPort>3031</NewExternalPort>"
                "<NewProtocol>TCP</NewProtocol><NewInternalPort>3031</NewInternalPort>"
                "<NewInternalClient>192.168.1.5</NewInternalClient><NewEnabled>1</NewEnabled>"
                "<NewPortMappingDescription>Vantolo1</NewPortMappingDescription>"
                "<NewLeaseDuration>0</NewLeaseDuration>");
        } else if (request.contains("#AddPortMapping")
            && request.contains("<NewPortMappingDescription>Vantolo1<")) {
            // A successful AddPortMapping has no output values, so the response element stays
            // empty.
            body = soapAnswer("AddPortMapping", {});
        } else {
            // Everything else is refused, including an AddPortMapping for "Vantolo2", since the
            // condition above accepts the description "Vantolo1" only.
            return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
        }
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    static void answer(QTcpSocket *peer, Answer how, const QByteArray &sound)
    {
        if (how == Answer::Sound) {
            peer->write(sound);
            // disconnectFromHost() first sends what is still buffered, so the answer arrives whole
            // before the close.
            peer->disconnectFromHost();
            return;
        }
        if (how == Answer::Trickle) {
            // One byte a second, without end: no reader that waits for each byte in
            // turn ever gives up.
            auto *timer = new QTimer(peer);
            // The timer is a child of the socket and goes away with it. The client sees a run of H
            // without a line end, so not even the status line is complete.
            QObject::connect(timer, &QTimer::timeout, peer, [peer] { peer->write("H"); });
            timer->start(1000);
            return;
        }
        // With neither a length nor chunks the body lasts until the connection closes, and this
        // side does not close it.
        peer->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<?xml version=\"1.0\"?><root>");
        // Tops the send buffer up to about 1 MiB, sixteen fillers of 64 KiB when it is empty. The
        // limit matters because the gateway shares the process whose memory boundedAnswers()
        // measures.
        const auto more = [peer] {
            static const QByteArray filler(64 * 1024, ' ');
            while (peer->state() == QAbstractSocket::ConnectedState
                && peer->bytesToWrite() < 1024 * 1024)
                peer->write(filler);
        };
        // Each piece sent calls for more, so the stream runs as fast as the client reads and stops
        // once the socket is no longer connected.
        QObject::connect(peer, &QTcpSocket::bytesWritten, peer, more);
        more();
    }

    // Both behaviours are fixed before start(), so the gateway's thread reads them without a lock.
    // The two counters below change while it runs and are therefore atomic.
    const Answer m_description;
    const Answer m_soap;
    std::atomic<quint16> m_port { 0 };
    std::atomic<int> m_connections { 0 };
};

// This is the peak of the process, in kilobytes on Linux. It does not fall when memory is freed,
// so a second reading still shows a buffer that grew and was released in between.
long maxResidentKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// QFETCH and addColumn need Answer as a metatype, and the macro has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Answer)

class TestHostileGateway : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test, so the next one does not inherit the URL of a gateway that is gone.
    void cleanup() { qputenv("VANTOLO_UPNP_GATEWAY_URL", "none"); }

    // The client against a router that answers as it should (a chunked
    // description, SOAP answers and the end of the list as a fault).
    void soundGateway()
    {
        FakeGateway gateway(Answer::Sound, Answer::Sound);
        qputenv("VANTOLO_UPNP_GATEWAY_URL", gateway.url());
        MiniUPnPNat nat;
        QVERIFY(nat.add(3031, "TCP", 3031, "192.168.1.5", "Vantolo1"));
        // The description is what gets this one refused, not the port; see soapReply().
        QVERIFY(!nat.add(3032, "TCP", 3032, "192.168.1.5", "Vantolo2")); // refused
        const auto list = nat.mappings();
        QVERIFY(list);
        // One entry shows that the fault at index 1 ended the list and did not make the whole
        // query fail.
        QCOMPARE(list->size(), 1);
        QCOMPARE(list->first().description, QString("Vantolo1"));
        QCOMPARE(list->first().externalPort, 3031L);
        QCOMPARE(list->first().internalClient, QString("192.168.1.5"));
    }

    // One side misbehaves per row. The SOAP rows need a sound description, or the client would not
    // get as far as the SOAP call.
    void boundedAnswers_data()
    {
        QTest::addColumn<Answer>("description");
        QTest::addColumn<Answer>("soap");
        QTest::newRow("endless description") << Answer::Endless << Answer::Sound;
        QTest::newRow("trickling description") << Answer::Trickle << Answer::Sound;
        QTest::newRow("endless SOAP answer") << Answer::Sound << Answer::Endless;
        QTest::newRow("trickling SOAP answer") << Answer::Sound << Answer::Trickle;
    }
    // Each call fails, ends within the bound of an answer and leaves the memory
    // as it was.
    void boundedAnswers()
    {
        QFETCH(Answer, description);
        QFETCH(Answer, soap);
        FakeGateway gateway(description, soap);
        qputenv("VANTOLO_UPNP_GATEWAY_URL", gateway.url());
        MiniUPnPNat nat;
        // Read after the gateway has started, so its thread is not counted as growth.
        const long before = maxResidentKb();
        // The call runs on its own thread so that the wait can be timed. The future is declared
        // after nat and its destructor waits for the call, so nat outlives the call even when a
        // check fails. The limit is twice MaxAnswerTime for a bad description and four times for a
        // bad SOAP answer, which follows a description fetch.
        auto call = std::async(std::launch::async,
            [&nat] { return nat.add(3031, "TCP", 3031, "192.168.1.5", "Vantolo1"); });
        // Twice the bound of one answer, so that only a call without one fails here.
        QVERIFY(call.wait_for(RouterHttp::MaxAnswerTime * 2 * (soap == Answer::Sound ? 1 : 2))
            == std::future_status::ready);
        QVERIFY(!call.get());
        QVERIFY2(maxResidentKb() - before < 64 * 1024,
            qPrintable(QString::number(maxResidentKb() - before) + " KB more"));
    }

    // The exit waits for queued router calls only so long; what is still queued
    // then is given up and never reaches the router.
    void exitGivesUpOnTheRouter()
    {
        FakeGateway gateway(Answer::Trickle, Answer::Trickle);
        qputenv("VANTOLO_UPNP_GATEWAY_URL", gateway.url());
        TestProgram program;
        program.context->ini.put(settings::WebPort, QStringLiteral("3031"));
        program.context->ini.put(settings::StreamingPort, QStringLiteral("3032"));
        MiniUPnPNat nat;
        FakeNetworkInterfaces interfaces;
        // Declared outside the inner block so that it outlives the mapper, whose callback writes
        // to it.
        QStringList results;
        {
            PortMapper mapper(
                program.context->ini, program.clock, nat, interfaces, [] { return false; }, 5s,
                500ms);
            // The removal goes first and occupies the router; the deletion of port 3033 has to
            // wait behind it.
            mapper.removeMappings();
            mapper.DeleteMappingPort(QStringLiteral("3033"), QStringLiteral("TCP"),
                [&results](const QString &r) { results << r; });
            // Makes sure that a call is really under way before the waiting starts, otherwise
            // there would be nothing to give up on.
            QTRY_COMPARE(gateway.connections(), 1);
            mapper.finishRouterCalls();
            QCoreApplication::processEvents();
            // A call that was given up still reports to its callback, as "Failed".
            QCOMPARE(results, QStringList { "Failed" });
        }
        // Checked again once the mapper is destroyed: of the removals and the deletion asked for,
        // just the first reached the router.
        QCOMPARE(gateway.connections(), 1);
    }

    // SIGTERM ends the real program in time while the router trickles its
    // answers to the removals of the exit.
    void realProgramExitsInTime()
    {
        FakeGateway gateway(Answer::Trickle, Answer::Trickle);
        QTemporaryDir dir;
        QVERIFY(copyProgramFiles(dir.path(), { "vantolo", "defaults.ini" }));
        // The streaming server gets the next number, port + 1, in the settings below.
        const quint16 port = freeLoopbackPort();
        {
            // The block closes the file, and so writes it out, before the program starts and reads
            // it.
            QFile ini(dir.filePath("setting.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(
                "[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n[WebServer]\r\n"
                "Port="
                + QByteArray::number(port) + "\r\n[Streaming]\r\nPort="
                + QByteArray::number(port + 1) + "\r\n[UPnP]\r\nActive=0\r\n");
        }
        QProcessEnvironment env = headlessProgramEnvironment(dir.filePath("config"));
        env.insert("VANTOLO_UPNP_GATEWAY_URL", QString::fromLatin1(gateway.url()));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(dir.filePath("vantolo"), {});
        QVERIFY(program.waitForStarted());
        QByteArray out;
        // The text may come in pieces, so each poll adds to what was read before. Waiting for it
        // means that SIGTERM meets a program that is already serving.
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += program.readAllStandardOutput()).contains("web pages at"), 20000);
        ::kill(pid_t(program.processId()), SIGTERM);
        // The removals reach the router, which never finishes its answer.
        QTRY_VERIFY_WITH_TIMEOUT(gateway.connections() >= 1, 10000);
        // The exit may use up its own wait and, on top of it, the time of one answer that is under
        // way.
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            PortMapper::ExitWait + RouterHttp::MaxAnswerTime);
        QVERIFY(program.waitForFinished(int(limit.count())));
        // A process killed by the signal itself would be reported as CrashExit, so this shows that
        // the program handled SIGTERM and left by its normal way out.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHostileGateway)
#include "tst_hostilegateway.moc"
