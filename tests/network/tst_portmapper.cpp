// The router port mappings: first mapping, retries, rechecks, removal on Apply and on exit.
#include "core/settings.h"
#include "network/portmapper.h"
#include "network/upnpmappings.h"
#include "support/fakenetwork.h"
#include "support/fakes.h"

#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace
{

// The port serves as both the external and the internal one, and the protocol is TCP, as for the
// program's own mappings.
PortMappingEntry entry(const QString &description, long port, const QString &client)
{
    return { description, port, QStringLiteral("TCP"), port, client };
}

QStringList descriptions(const QList<PortMappingEntry> &table)
{
    QStringList list;
    for (const PortMappingEntry &e : table)
        list.append(QStringLiteral("%1 %2 %3")
                        .arg(e.description)
                        .arg(e.externalPort)
                        .arg(e.internalClient));
    return list;
}

} // namespace

// Each test gets a fresh mapper on a fake clock, router and adapter list. The timers' slots are
// called by hand and settle() brings the answers back, so the tests need not wait for the real
// intervals. The router's call log shows what was asked and in which order, its table what came of
// it.
class TestPortMapper : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgram> program;
    // Points into program and is not owned, so it is valid just as long as program is.
    FakeClock *clock = nullptr;
    std::unique_ptr<FakeRouter> router;
    std::unique_ptr<FakeNetworkInterfaces> interfaces;
    std::unique_ptr<PortMapper> mapper;
    // The mapper gets this through a lambda that reads the member, so a test can change it after
    // the mapper is built.
    bool shippedPassword = false;

    // Until every answer has come back; a re-check asks the router twice in a row.
    void settle()
    {
        // finishRouterCalls() waits for the queued calls and processEvents() delivers their
        // answers. An answer can queue another call, so a single round would leave a re-check half
        // done.
        for (int round = 0; round < 3; ++round) {
            mapper->finishRouterCalls();
            QCoreApplication::processEvents();
        }
    }
    // The first-mapping timer's tick, answered.
    void mapFirst()
    {
        // Calling the slot directly saves the ten seconds the timer would take.
        mapper->timUPnPDelay_Timer();
        settle();
    }
    // Moves the fake clock only. No QTimer fires because of it, so a test calls the slot itself
    // afterwards.
    void advanceMinutes(int minutes) { clock->time = clock->time.addSecs(60 * minutes); }

private slots:
    void init()
    {
        program = std::make_unique<TestProgram>();
        clock = &program->clock;
        program->context->ini.put(settings::WebPort, QStringLiteral("3031"));
        program->context->ini.put(settings::StreamingPort, QStringLiteral("8080"));
        router = std::make_unique<FakeRouter>();
        interfaces = std::make_unique<FakeNetworkInterfaces>();
        interfaces->setAdapters({ QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.5") });
        // The test object is shared by all the tests, so a value left by an earlier one must be
        // cleared.
        shippedPassword = false;
        // Built last because it takes the settings, clock, router and interfaces made above.
        mapper = std::make_unique<PortMapper>(
            program->context->ini, *clock, *router, *interfaces, [this] { return shippedPassword; },
            50ms);
    }
    void cleanup()
    {
        // The mapper goes first: calls still queued reach the router while it is being destroyed,
        // as exitRemovesBoth() shows, so the router, settings and clock must still exist.
        mapper.reset();
        router.reset();
        interfaces.reset();
        program.reset();
    }

    void listLines()
    {
        // An empty table gives an empty text, which keeps it apart from a failed query, reported
        // as "Failed".
        QCOMPARE(UPnPListMappings(*router), QString());
        // The second entry has different external and internal ports, 5000 and 6000, and uses UDP,
        // so swapped or fixed fields would show in the text.
        router->setTable({ entry(QStringLiteral("Vantolo1"), 3031, QStringLiteral("192.168.1.5")),
            { QStringLiteral("other"), 5000, QStringLiteral("UDP"), 6000,
                QStringLiteral("192.168.1.9") } });
        QCOMPARE(UPnPListMappings(*router),
            QStringLiteral("Description:Vantolo1 ExternalPort:3031 Protocol:TCP InternalPort:3031 "
                           "InternalClient:192.168.1.5\r\n"
                           "Description:other ExternalPort:5000 Protocol:UDP InternalPort:6000 "
                           "InternalClient:192.168.1.9\r\n"));
        // The table still has its two entries here; the failure must not produce a partial list.
        router->failLists(1);
        QCOMPARE(UPnPListMappings(*router), QStringLiteral("Failed"));
    }

    void routerOperations_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("removed");
        // port, reachable, added, removed
        QTest::newRow("mapped") << "3031" << true << "Success"
                                << "Success";
        // Blanks around the number are accepted, for the add as well as for the removal.
        QTest::newRow("blanks around") << " 3031 " << true << "Success"
                                       << "Success";
        QTest::newRow("no router") << "3031" << false << "Failed"
                                   << "Failed";
        QTest::newRow("empty port") << "" << true << "Failed"
                                    << "Failed";
        QTest::newRow("not a number") << "30x1" << true << "Failed"
                                      << "Failed";
        // Some gateways cut the number to 16 bits and would map another port.
        QTest::newRow("beyond 65535") << "70000" << true << "Failed"
                                      << "Failed";
        QTest::newRow("zero") << "0" << true << "Failed"
                              << "Failed";
    }
    // Add, remove and remove again run on one router, so the first removal can succeed only where
    // the add did. For the row with 70000, a cut to 16 bits would give 4464, a port nobody asked
    // for.
    void routerOperations()
    {
        QFETCH(QString, port);
        QFETCH(bool, reachable);
        QFETCH(QString, added);
        QFETCH(QString, removed);
        router->setReachable(reachable);
        QCOMPARE(UPnPAddMapping(*router, port, QStringLiteral("192.168.1.5"), QStringLiteral("TCP"),
                     QStringLiteral("Vantolo1")),
            added);
        QCOMPARE(UPnPRemoveMapping(*router, port, QStringLiteral("TCP")), removed);
        // Nothing left to remove.
        QCOMPARE(UPnPRemoveMapping(*router, port, QStringLiteral("TCP")), QStringLiteral("Failed"));
    }

    void firstMappingMapsBothPorts()
    {
        mapper->armFirstMapping();
        QVERIFY(mapper->timUPnPDelay.isActive());
        QCOMPARE(mapper->timUPnPDelay.interval(), 10000);
        mapper->timUPnPDelay_Timer();
        // The timer stops as soon as the attempt starts, before any answer, so a slow router does
        // not get a second attempt on top of the first.
        QVERIFY(!mapper->timUPnPDelay.isActive());
        settle();
        QVERIFY(mapper->bMapped);
        // A successful mapping counts as a check, so the first re-check is due six minutes from
        // here.
        QCOMPARE(mapper->dtLastUPnPCheck, clock->time);
        QVERIFY(mapper->timUPnPReWrite.isActive());
        // This timer ticks every 30 seconds, but a tick asks the router only when the minute rule
        // tested below allows it.
        QCOMPARE(mapper->timUPnPReWrite.interval(), 30000);
        QVERIFY(!mapper->timUPnPDelay.isActive());
        QCOMPARE(descriptions(router->table()),
            QStringList({ "Vantolo1 3031 192.168.1.5", "Vantolo2 8080 192.168.1.5" }));
        // Once mapped, a tick does nothing.
        mapper->timUPnPDelay_Timer();
        settle();
        // The log still holds the two adds of the first attempt.
        QCOMPARE(router->calls(), QStringList({ "add 3031", "add 8080" }));
    }

    void failedAttemptRetried_data()
    {
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("streamingPort");
        QTest::addColumn<bool>("shipped"); // the shipped web password in force
        QTest::addColumn<QStringList>("calls");
        // Neither address is taken as a LAN address, so there is no client to map to and the
        // router is not asked.
        QTest::newRow("no LAN address")
            << QStringList { "10.0.0.5", "0.0.0.0" } << true << "8080" << false << QStringList();
        // The second port is tried even though the first one failed.
        QTest::newRow("no router") << QStringList { "192.168.1.5" } << false << "8080" << false
                                   << QStringList { "add 3031", "add 8080" };
        QTest::newRow("streaming port not a number")
            << QStringList { "172.16.0.2" } << true << "80a" << false << QStringList { "add 3031" };
        // While the shipped password is in force no port is opened to the outside; the attempt
        // ends before any router call.
        QTest::newRow("shipped password")
            << QStringList { "192.168.1.5" } << true << "8080" << true << QStringList();
    }
    void failedAttemptRetried()
    {
        QFETCH(QStringList, adapters);
        QFETCH(bool, reachable);
        QFETCH(QString, streamingPort);
        QFETCH(bool, shipped);
        QFETCH(QStringList, calls);
        shippedPassword = shipped;
        interfaces->setAdapters(adapters);
        router->setReachable(reachable);
        program->context->ini.put(settings::StreamingPort, streamingPort);
        mapper->armFirstMapping();
        mapFirst();
        QVERIFY(!mapper->bMapped);
        // A failed attempt starts the delay timer again, which is what brings the next try. The
        // re-check timer stays off until a mapping exists.
        QVERIFY(mapper->timUPnPDelay.isActive());
        QVERIFY(!mapper->timUPnPReWrite.isActive());
        QCOMPARE(router->calls(), calls);

        // The next try after the fault is gone succeeds.
        interfaces->setAdapters({ QStringLiteral("192.168.1.5") });
        // Every cause is put right at once, so one second half serves all the rows.
        router->setReachable(true);
        program->context->ini.put(settings::StreamingPort, QStringLiteral("8080"));
        shippedPassword = false;
        mapFirst();
        QVERIFY(mapper->bMapped);
        QVERIFY(!mapper->timUPnPDelay.isActive());
    }

    // The streaming port decides: with the web port refused the attempt still counts as mapped,
    // while failedAttemptRetried() has the reverse case, where it does not.
    void webRefusedStreamingMappedCountsAsMapped()
    {
        router->refusePort(3031);
        mapFirst();
        QVERIFY(mapper->bMapped);
        QCOMPARE(descriptions(router->table()), QStringList({ "Vantolo2 8080 192.168.1.5" }));
        // The re-check finds "Vantolo2" and leaves it so.
        advanceMinutes(10);
        mapper->timUPnPReWrite_Timer();
        settle();
        // Just a list is added to the log. One "Vantolo" entry is enough for the check, so the
        // refused web port is not tried again.
        QCOMPARE(router->calls(), QStringList({ "add 3031", "add 8080", "list" }));
        QCOMPARE(mapper->dtLastUPnPCheck, clock->time);
    }

    // What counts is how often the minute changed, not the seconds passed. From 10:00:00 to
    // 10:05:59 are 359 seconds but 5 changes, so no check; from 10:00:59 to 10:06:00 are 301
    // seconds but 6 changes, so a check.
    void recheckAfterSixMinuteBoundaries_data()
    {
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("checks");
        const QDate day(2026, 12, 17);
        QTest::newRow("5 boundaries, late in the minute")
            << QDateTime(day, QTime(10, 0, 0)) << QDateTime(day, QTime(10, 5, 59)) << false;
        QTest::newRow("6 boundaries, 5 min 1 s")
            << QDateTime(day, QTime(10, 0, 59)) << QDateTime(day, QTime(10, 6, 0)) << true;
        QTest::newRow("6 boundaries, 6 min 30 s")
            << QDateTime(day, QTime(10, 0, 0)) << QDateTime(day, QTime(10, 6, 30)) << true;
        // Six changes of the minute with a change of date between them; comparing the times of day
        // alone would give a negative number.
        QTest::newRow("across midnight") << QDateTime(day, QTime(23, 58, 0))
                                         << QDateTime(day.addDays(1), QTime(0, 4, 0)) << true;
        // With the clock an hour back the difference is negative: no check is made and the old
        // time stays.
        QTest::newRow("clock set back")
            << QDateTime(day, QTime(10, 0, 0)) << QDateTime(day, QTime(9, 0, 0)) << false;
    }
    void recheckAfterSixMinuteBoundaries()
    {
        QFETCH(QDateTime, last);
        QFETCH(QDateTime, now);
        QFETCH(bool, checks);
        // Set directly and without a first mapping, so that the row's two times alone decide.
        mapper->dtLastUPnPCheck = last;
        clock->time = now;
        mapper->timUPnPReWrite_Timer();
        settle();
        QCOMPARE(router->calls().contains(QStringLiteral("list")), checks);
        // The time moves only when a check was made. Moving it on every tick would push the next
        // check further and further away.
        QCOMPARE(mapper->dtLastUPnPCheck, checks ? now : last);
    }

    void recheckAddsWhenNoVantolo_data()
    {
        QTest::addColumn<QList<PortMappingEntry>>("table");
        QTest::addColumn<bool>("readds");
        QTest::newRow("both lost") << QList<PortMappingEntry>() << true;
        QTest::newRow("other mappings only")
            << QList { entry(QStringLiteral("Game console"), 4000, QStringLiteral("192.168.1.7")) }
            << true;
        // The search is for the text "Vantolo" anywhere in a description, whatever the client, so
        // another device's entry also stops the mappings from being added again.
        QTest::newRow("another device's Vantolo") << QList { entry(QStringLiteral("My Vantolo box"),
            4000, QStringLiteral("192.168.1.7")) } << false;
        // The search is case-sensitive: "vantolo1" does not count even with the right port and
        // address.
        QTest::newRow("lower case does not count")
            << QList { entry(QStringLiteral("vantolo1"), 3031, QStringLiteral("192.168.1.5")) }
            << true;
    }
    void recheckAddsWhenNoVantolo()
    {
        QFETCH(QList<PortMappingEntry>, table);
        QFETCH(bool, readds);
        mapFirst();
        router->setTable(table);
        // Exactly six minutes keep the second of the minute the same, so six boundaries are
        // passed, the smallest number that leads to a check.
        advanceMinutes(6);
        mapper->timUPnPReWrite_Timer();
        settle();
        const QStringList table2 = descriptions(router->table());
        QCOMPARE(table2.contains(QStringLiteral("Vantolo2 8080 192.168.1.5")), readds);
        QCOMPARE(table2.contains(QStringLiteral("Vantolo1 3031 192.168.1.5")), readds);
        QCOMPARE(mapper->dtLastUPnPCheck, clock->time);
        // Finding the mappings gone does not send the mapper back to its first-mapping state; the
        // check adds them itself.
        QVERIFY(mapper->bMapped);
    }

    void failedListAskedOnceMore_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("readds");
        QTest::newRow("second answer") << 1 << true;
        // Two failed lists say nothing about the table, so nothing is added. The time is still
        // noted, and the next check comes after the usual six minutes.
        QTest::newRow("both fail") << 2 << false;
    }
    void failedListAskedOnceMore()
    {
        QFETCH(int, failures);
        QFETCH(bool, readds);
        mapFirst();
        // Emptied so that any entry found at the end must come from the check.
        router->setTable({});
        router->failLists(failures);
        advanceMinutes(6);
        mapper->timUPnPReWrite_Timer();
        // The second list is asked after a pause, so the test polls for the noted time, which
        // marks the end of the check, where settle() might return too early.
        QTRY_COMPARE(mapper->dtLastUPnPCheck, clock->time);
        QCOMPARE(router->calls().count(QStringLiteral("list")), 2);
        QCOMPARE(router->table().size(), readds ? 2 : 0);
    }

    void applyRemovesBothAndMapsAgain()
    {
        mapFirst();
        // Apply after the web port changed: the removal asks for the ports now saved.
        program->context->ini.put(settings::WebPort, QStringLiteral("3040"));
        mapper->removeMappings();
        // These three are checked before settle(): the state is reset at once and does not wait
        // for the router's answers.
        QVERIFY(!mapper->bMapped);
        QVERIFY(!mapper->timUPnPDelay.isActive());
        QVERIFY(!mapper->timUPnPReWrite.isActive());
        mapper->armFirstMapping();
        settle();
        // The removal asked for 3040, which was not mapped, so the entry for the old port 3031
        // stays behind while 8080 is gone.
        QCOMPARE(descriptions(router->table()), QStringList({ "Vantolo1 3031 192.168.1.5" }));
        mapFirst();
        QVERIFY(mapper->bMapped);
        QCOMPARE(router->calls(),
            QStringList(
                { "add 3031", "add 8080", "remove 3040", "remove 8080", "add 3040", "add 8080" }));
    }

    // The same port is deleted twice: the first call succeeds, the second finds nothing left, and
    // the empty port fails. The results arrive in the order of the calls.
    void deleteMappingPortResult()
    {
        mapFirst();
        QStringList results;
        const auto keep = [&results](const QString &r) { results.append(r); };
        mapper->DeleteMappingPort(QStringLiteral("8080"), QStringLiteral("TCP"), keep);
        mapper->DeleteMappingPort(QStringLiteral("8080"), QStringLiteral("TCP"), keep);
        mapper->DeleteMappingPort(QString(), QStringLiteral("TCP"), keep);
        settle();
        QCOMPARE(results, QStringList({ "Success", "Failed", "Failed" }));
    }

    void removalDuringAttemptWins()
    {
        // The attempt is still with the router when Apply (option off) removes.
        mapper->timUPnPDelay_Timer();
        // Queued behind the adds, so the router carries out both and ends up empty. The answer to
        // the attempt comes back after the removal and must neither set bMapped nor start a timer.
        mapper->removeMappings();
        settle();
        QVERIFY(!mapper->bMapped);
        QVERIFY(!mapper->timUPnPDelay.isActive());
        QVERIFY(!mapper->timUPnPReWrite.isActive());
        QVERIFY(router->table().isEmpty());
    }

    void removalDuringRecheckIsNotUndone()
    {
        mapFirst();
        router->setTable({});
        // One failure makes the check pause before its second list, which opens the gap in which
        // the removal is placed.
        router->failLists(1);
        advanceMinutes(6);
        mapper->timUPnPReWrite_Timer();
        // Apply with the option off while the check waits for its second list.
        mapper->finishRouterCalls();
        mapper->removeMappings();
        // The second list is still asked after the removal. Its empty answer would normally lead
        // to both ports being added, and the empty table below shows that the removal cancelled
        // this.
        QTRY_COMPARE(router->calls().count(QStringLiteral("list")), 2);
        settle();
        QVERIFY(router->table().isEmpty());
        QVERIFY(!mapper->timUPnPDelay.isActive());
        QVERIFY(!mapper->timUPnPReWrite.isActive());
    }

    void exitRemovesBoth()
    {
        mapFirst();
        // A new attempt is still queued when the program ends.
        mapper->bMapped = false;
        // With bMapped cleared the tick starts a real attempt; otherwise it would do nothing, as
        // firstMappingMapsBothPorts() shows.
        mapper->timUPnPDelay_Timer();
        mapper->removeMappings();
        // Destroying the mapper stands for the program's exit: calls still queued are carried out
        // before it is gone.
        mapper.reset();
        QVERIFY(router->table().isEmpty());
        // mid(2) skips the two adds of mapFirst(). The queued attempt runs before the removals;
        // the other way round its ports would stay open after the exit.
        QCOMPARE(router->calls().mid(2),
            QStringList({ "add 3031", "add 8080", "remove 3031", "remove 8080" }));
    }
};

// Runs the tests under a QCoreApplication, which gives the timers and answers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestPortMapper)
#include "tst_portmapper.moc"
