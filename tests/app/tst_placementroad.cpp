// Where both windows come up under a real window manager on a virtual display:
// placement_road.py does the work, in a network namespace and a session bus of its own.
#include "support/screenroad.h"

#include <QStandardPaths>
#include <QTest>

class PlacementRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void framesComeUpOnTheScreen()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(),
            "openbox is not installed (scripts/deps.txt)");
        RUN_SCREEN_ROAD(road, "/tests/app/placement_road.py");
        QVERIFY(road.output.contains(
            QStringLiteral("PASS   at twice the scale the player window stands whole")));
    }
};

QTEST_MAIN(PlacementRoadTest)
#include "tst_placementroad.moc"
