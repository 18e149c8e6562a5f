// The settings window's menu items and station names on a virtual display, chosen with
// real mouse events found through the accessibility bus: help_road.py does the
// work, in a network namespace and a session bus of its own.
#include "support/screenroad.h"

#include <QTest>

class HelpRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void helpAndAboutFromTheMenu()
    {
        RUN_SCREEN_ROAD(road, "/tests/app/help_road.py");
        QVERIFY(road.output.contains(QStringLiteral("PASS   help contents opens the help file")));
        QVERIFY(road.output.contains(
            QStringLiteral("PASS   closing the player window ends the program")));
    }
};

QTEST_MAIN(HelpRoadTest)
#include "tst_helproad.moc"
