// Where both windows come up under a real window manager on a virtual display, and
// the settings window on a small screen: placement_road.py does the work, in a
// network namespace and a session bus of its own.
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
        QVERIFY(road.output.contains(
            QStringLiteral("PASS   after three restarts both windows stand where they stood")));
    }

    void settingsWindowFitsASmallScreen()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty(),
            "openbox is not installed (scripts/deps.txt)");
        RUN_SCREEN_ROAD(road, "/tests/app/placement_road.py", QStringLiteral("--small-screen"));
        QVERIFY(road.output.contains(QStringLiteral("PASS   every control of both windows")));
    }
};

QTEST_MAIN(PlacementRoadTest)
#include "tst_placementroad.moc"
