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
        const ScreenRoad road
            = runScreenRoad(QStringLiteral(VANTOLO_SOURCE_DIR "/tests/app/placement_road.py"),
                QStringLiteral(VANTOLO_PROGRAM_DIR));
        QVERIFY2(road.missingTool.isEmpty(), qPrintable(road.missingTool));
        if (!road.namespaceAllowed)
            QSKIP("this machine allows no network namespace of our own");
        qInfo().noquote() << road.output;
        QVERIFY(road.finished);
        QVERIFY2(road.exitCode == 0, "the road failed; see its output above");
        QVERIFY(road.output.contains(
            QStringLiteral("PASS   at twice the scale the player window stands whole")));
    }
};

QTEST_MAIN(PlacementRoadTest)
#include "tst_placementroad.moc"
