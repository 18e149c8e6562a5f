// The port mappings against a real UPnP gateway (miniupnpd), found by SSDP.
// upnp_gateway.py runs this inside a network namespace of its own, with the
// gateway in a second one; run by itself it skips, so that it never searches
// the host's network.
#include "core/settings.h"
#include "network/addresses.h"
#include "network/portmapper.h"
#include "network/upnpmappings.h"
#include "platform/netinterfaces.h"
#include "platform/upnp.h"
#include "support/fakes.h"

#include <QtTest>

#include <memory>

namespace
{

// The client's address inside its namespace (the script's LAN side).
const QString LanAddress = QStringLiteral("192.168.77.2");

QString line(const QString &description, int port)
{
    return QStringLiteral("Description:%1 ExternalPort:%2 Protocol:TCP InternalPort:%2 "
                          "InternalClient:%3\r\n")
        .arg(description)
        .arg(port)
        .arg(LanAddress);
}

} // namespace

class TestGatewayMappings : public QObject
{
    Q_OBJECT

    bool inNamespace() const { return qEnvironmentVariableIsSet("VANTOLO_TEST_NETNS"); }
    bool gatewayRunning() const { return !qEnvironmentVariableIsSet("VANTOLO_TEST_NO_GATEWAY"); }

    // The router's lines as they stand now, asked by a separate client, sorted
    // (the gateway lists the newest mapping first); "Failed" stays one line.
    QStringList routerList()
    {
        MiniUPnPNat separate;
        QStringList lines = UPnPListMappings(separate).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        lines.sort();
        return lines;
    }
    static QStringList bothMapped(int webPort, int streamingPort)
    {
        return { line(QStringLiteral("Vantolo1"), webPort).chopped(2),
            line(QStringLiteral("Vantolo2"), streamingPort).chopped(2) };
    }

    std::unique_ptr<TestProgram> program;
    std::unique_ptr<MiniUPnPNat> nat;
    std::unique_ptr<SystemNetworkInterfaces> interfaces;
    std::unique_ptr<PortMapper> mapper;

    void setPorts(const QString &web, const QString &streaming)
    {
        program->context->ini.put(settings::WebPort, web);
        program->context->ini.put(settings::StreamingPort, streaming);
    }
    // Until every answer has come back; a re-check asks the router twice in a row.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            mapper->finishRouterCalls();
            QCoreApplication::processEvents();
        }
    }

private slots:
    void init()
    {
        if (!inNamespace())
            QSKIP("runs only inside the network namespaces that upnp_gateway.py creates");
        program = std::make_unique<TestProgram>();
        nat = std::make_unique<MiniUPnPNat>();
        interfaces = std::make_unique<SystemNetworkInterfaces>();
        mapper = std::make_unique<PortMapper>(
            program->context->ini, program->clock, *nat, *interfaces, [] { return false; });
    }
    void cleanup()
    {
        mapper.reset();
        interfaces.reset();
        nat.reset();
        program.reset();
    }

    void lanAddressOfTheNamespace()
    {
        QCOMPARE(GetLanAddress(*interfaces), LanAddress);
        QCOMPARE(GetLocalAddress(*interfaces), LanAddress);
    }

    void addListRemove()
    {
        if (!gatewayRunning())
            QSKIP("needs the gateway");
        QCOMPARE(routerList(), QStringList());
        QCOMPARE(UPnPAddMapping(*nat, QStringLiteral("40001"), LanAddress, QStringLiteral("TCP"),
                     QStringLiteral("Vantolo-test")),
            QStringLiteral("Success"));
        QCOMPARE(UPnPListMappings(*nat), line(QStringLiteral("Vantolo-test"), 40001));
        QCOMPARE(UPnPRemoveMapping(*nat, QStringLiteral("40001"), QStringLiteral("TCP")),
            QStringLiteral("Success"));
        QCOMPARE(UPnPListMappings(*nat), QString());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("not a number") << "web";
        QTest::newRow("outside the gateway's permitted ports") << "80";
        QTest::newRow("beyond 65535") << "70000";
    }
    void refusals()
    {
        if (!gatewayRunning())
            QSKIP("needs the gateway");
        QFETCH(QString, port);
        QCOMPARE(UPnPAddMapping(
                     *nat, port, LanAddress, QStringLiteral("TCP"), QStringLiteral("Vantolo1")),
            QStringLiteral("Failed"));
        QCOMPARE(routerList(), QStringList());
    }

    void firstMappingRetriedThenRecheckReadds()
    {
        if (!gatewayRunning())
            QSKIP("needs the gateway");
        // The gateway refuses ports below 1024: the first try fails and is repeated.
        setPorts(QStringLiteral("81"), QStringLiteral("82"));
        mapper->armFirstMapping();
        mapper->timUPnPDelay_Timer();
        settle();
        QVERIFY(!mapper->bMapped);
        QVERIFY(mapper->timUPnPDelay.isActive());

        setPorts(QStringLiteral("40010"), QStringLiteral("40011"));
        mapper->timUPnPDelay_Timer();
        settle();
        QVERIFY(mapper->bMapped);
        QVERIFY(mapper->timUPnPReWrite.isActive());
        QCOMPARE(routerList(), bothMapped(40010, 40011));

        // The router loses both; the re-check after six minute boundaries adds them again.
        QCOMPARE(UPnPRemoveMapping(*nat, QStringLiteral("40010"), QStringLiteral("TCP")),
            QStringLiteral("Success"));
        QCOMPARE(UPnPRemoveMapping(*nat, QStringLiteral("40011"), QStringLiteral("TCP")),
            QStringLiteral("Success"));
        program->clock.time = program->clock.time.addSecs(6 * 60);
        mapper->timUPnPReWrite_Timer();
        QTRY_COMPARE_WITH_TIMEOUT(mapper->dtLastUPnPCheck, program->clock.time, 20000);
        QCOMPARE(routerList(), bothMapped(40010, 40011));

        // Apply removes both and maps them again on the next tick.
        mapper->removeMappings();
        mapper->armFirstMapping();
        settle();
        QCOMPARE(routerList(), QStringList());
        mapper->timUPnPDelay_Timer();
        settle();
        QVERIFY(mapper->bMapped);
        QCOMPARE(routerList(), bothMapped(40010, 40011));

        // Exit removes both before the program ends.
        mapper->removeMappings();
        mapper.reset();
        QCOMPARE(routerList(), QStringList());
    }

    void gatewayNamedByEnvironment()
    {
        const QByteArray url = qgetenv("VANTOLO_TEST_GATEWAY_URL");
        if (!gatewayRunning() || url.isEmpty())
            QSKIP("needs the gateway");
        qputenv("VANTOLO_UPNP_GATEWAY_URL", url);
        MiniUPnPNat named;
        QCOMPARE(UPnPListMappings(named), QString());
        // A description URL where nothing answers.
        qputenv("VANTOLO_UPNP_GATEWAY_URL", "http://192.168.77.1:1/rootDesc.xml");
        QCOMPARE(UPnPListMappings(named), QStringLiteral("Failed"));
        // Not a URL: no gateway, nothing sent.
        qputenv("VANTOLO_UPNP_GATEWAY_URL", "none");
        QCOMPARE(UPnPAddMapping(named, QStringLiteral("40003"), LanAddress, QStringLiteral("TCP"),
                     QStringLiteral("Vantolo1")),
            QStringLiteral("Failed"));
        qunsetenv("VANTOLO_UPNP_GATEWAY_URL");
        QCOMPARE(routerList(), QStringList());
    }

    void noGatewayAnswers()
    {
        if (gatewayRunning())
            QSKIP("runs after the gateway has stopped");
        QCOMPARE(UPnPListMappings(*nat), QStringLiteral("Failed"));
        QCOMPARE(UPnPAddMapping(*nat, QStringLiteral("40001"), LanAddress, QStringLiteral("TCP"),
                     QStringLiteral("Vantolo1")),
            QStringLiteral("Failed"));
        QCOMPARE(UPnPRemoveMapping(*nat, QStringLiteral("40001"), QStringLiteral("TCP")),
            QStringLiteral("Failed"));
        setPorts(QStringLiteral("40010"), QStringLiteral("40011"));
        mapper->timUPnPDelay_Timer();
        settle();
        QVERIFY(!mapper->bMapped);
        QVERIFY(mapper->timUPnPDelay.isActive());
    }
};

QTEST_GUILESS_MAIN(TestGatewayMappings)
#include "netns_portmapping.moc"
