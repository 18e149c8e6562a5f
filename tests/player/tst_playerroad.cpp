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
        RUN_SCREEN_ROAD(road, "/tests/player/player_road.py");
        QVERIFY(
            road.output.contains(QStringLiteral("PASS   the stream stops after the second press")));
    }
};

QTEST_MAIN(PlayerRoadTest)
#include "tst_playerroad.moc"
