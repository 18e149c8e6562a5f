// The placement rule that keeps both windows' frames on a screen, and the two windows following it.
#include "core/appcontext.h"
#include "core/settings.h"
#include "player/frmdesign.h"
#include "player/windowplacement.h"
#include "support/fakes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

// Tests a pure placement rule through a table of frames and screens, then the live behaviour of
// real windows on the primary screen. The rule takes a frame and the list of screen areas and
// returns a top-left corner. The window tests call keepReachable() once on a widget, then move,
// show, hide or resize it and compare its frame with the available area. The last test drives the
// player window from stored settings instead.
class WindowPlacementTest : public QObject
{
    Q_OBJECT
private slots:
    void reachablePosition_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("expected");

        const QList<QRect> one { QRect(0, 0, 1280, 1024) };
        // Two screens side by side, the right one smaller and lower.
        const QList<QRect> two { QRect(0, 0, 1280, 1024), QRect(1280, 200, 800, 600) };

        QTest::newRow("whole on the screen") << QRect(100, 50, 560, 222) << one << QPoint(100, 50);
        QTest::newRow("exactly at the corner")
            << QRect(720, 802, 560, 222) << one << QPoint(720, 802);
        // The frame may start no further right than 1280 - 560 = 720; y is already in range and
        // stays 300.
        QTest::newRow("past the right edge")
            << QRect(1000, 300, 560, 222) << one << QPoint(720, 300);
        QTest::newRow("title bar above the top")
            << QRect(40, -20, 600, 400) << one << QPoint(40, 0);
        QTest::newRow("far beyond every edge")
            << QRect(6000, 3000, 560, 222) << one << QPoint(720, 802);
        QTest::newRow("far before every edge")
            << QRect(-5000, -5000, 560, 222) << one << QPoint(0, 0);
        // The far limit would be 1280 - 2000 = -720, so the left and top edges must win when the
        // two limits contradict each other.
        QTest::newRow("larger than the screen keeps its title bar on it")
            << QRect(500, 500, 2000, 1500) << one << QPoint(0, 0);
        QTest::newRow("whole on the second screen")
            << QRect(1400, 300, 560, 222) << two << QPoint(1400, 300);
        // 30 of the 560 columns lie on the left screen and 530 on the right one, so the right
        // screen is chosen and x becomes its left edge, 1280.
        QTest::newRow("mostly on the second screen")
            << QRect(1250, 300, 560, 222) << two << QPoint(1280, 300);
        // No screen is touched here, so distance decides. The second screen ends at 200 + 600 =
        // 800, which gives y = 800 - 222 = 578.
        QTest::newRow("below the second screen, nearest to it")
            << QRect(1500, 850, 560, 222) << two << QPoint(1500, 578);
        QTest::newRow("left of the first screen, nearest to it")
            << QRect(-3000, 100, 560, 222) << two << QPoint(0, 100);
        // With nothing to clamp against, the position comes back unchanged.
        QTest::newRow("no screen known")
            << QRect(-50, -50, 10, 10) << QList<QRect>() << QPoint(-50, -50);
    }
    void reachablePosition()
    {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, expected);
        QCOMPARE(windowplacement::reachablePosition(frame, screens), expected);
    }

    // A window asked to stand off the screen comes up on it, and so does one
    // that was moved off while hidden or that grows past the screen's edge while
    // shown; an unmoved window is left alone.
    void shownWindowsStayReachable()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(300, 200);
        windowplacement::keepReachable(&window);
        window.move(screen.right() + 500, screen.bottom() + 500);
        window.show();
        // Checked straight after show(), so the correction must be made by the time show()
        // returns.
        QVERIFY(screen.contains(window.frameGeometry()));

        // A second showing must be corrected too, and along x alone: y is in range and keeps its
        // value.
        window.hide();
        window.move(screen.left() - 1000, screen.top() + 10);
        window.show();
        QCOMPARE(window.frameGeometry().topLeft(), QPoint(screen.left(), screen.top() + 10));

        QWidget growing;
        growing.resize(300, 200);
        windowplacement::keepReachable(&growing);
        // QRect::bottom() is the last row inside, hence the + 1: a frame 200 high would end
        // exactly on the screen's edge.
        growing.move(screen.left() + 10, screen.bottom() + 1 - 200);
        growing.show();
        QVERIFY(QTest::qWaitForWindowExposed(&growing));
        QTRY_COMPARE(growing.frameGeometry().bottom(), screen.bottom());
        const int left = growing.frameGeometry().left();
        // Growing by 50 pushes the bottom edge out, so the window has to move up while its left
        // edge stays put.
        growing.resize(300, 250);
        QTRY_COMPARE(growing.frameGeometry().bottom(), screen.bottom());
        QCOMPARE(growing.frameGeometry().left(), left);

        QWidget unmoved;
        unmoved.resize(100, 100);
        windowplacement::keepReachable(&unmoved);
        unmoved.show();
        // Qt sets WA_Moved once a widget is given an explicit position; setting it here would take
        // the placing away from the window system.
        QVERIFY(!unmoved.testAttribute(Qt::WA_Moved));
    }

    // The player window's saved place off the screen; the twips stay as stored
    // until the window closes.
    void playerWindowFromAPlaceOffTheScreen()
    {
        TestProgram program;
        AppContext &ctx = *program.context;
        // Both keys are written before the window is built and loaded, so it starts from them. At
        // 1440 twips to the inch, 900000 is 625 inches.
        ctx.ini.put(settings::PlayerWindowTop, QStringLiteral("900000"));
        ctx.ini.put(settings::PlayerWindowLeft, QStringLiteral("900000"));
        frmDesign window(ctx);
        window.Form_Load();
        window.show();
        QVERIFY(
            QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));
        QCOMPARE(ctx.ini.get(settings::PlayerWindowTop), QStringLiteral("900000"));
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "tst_windowplacement.moc"
