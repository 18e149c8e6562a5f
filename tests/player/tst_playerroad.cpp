// The player window on a virtual display, driven with real mouse events found
// through the accessibility bus: player_road.py does the work, in a network
// namespace and a session bus of its own.
#include "support/screenroad.h"

#include <QTest>

class PlayerRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void pressFm3TwiceOnTheScreen()
    {
        const ScreenRoad road
            = runScreenRoad(QStringLiteral(VANTOLO_SOURCE_DIR "/tests/player/player_road.py"),
                QStringLiteral(VANTOLO_PROGRAM_DIR));
        QVERIFY2(road.missingTool.isEmpty(), qPrintable(road.missingTool));
        if (!road.namespaceAllowed)
            QSKIP("this machine allows no network namespace of our own");
        qInfo().noquote() << road.output;
        QVERIFY(road.finished);
        QVERIFY2(road.exitCode == 0, "the road failed; see its output above");
        QVERIFY(
            road.output.contains(QStringLiteral("PASS   the stream stops after the second press")));
    }
};

QTEST_MAIN(PlayerRoadTest)
#include "tst_playerroad.moc"
