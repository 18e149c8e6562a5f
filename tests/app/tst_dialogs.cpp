// The settings window's end, its menus, the about box, the station-names dialog and the
// message boxes' Help button.
#include "app/frmabout.h"
#include "app/frmmain.h"
#include "app/frmstations.h"
#include "app/qtmessageboxes.h"
#include "app/uilanguage.h"
#include "core/presetids.h"
#include "core/twips.h"
#include "platform/codepage.h"
#include "platform/desktopshell.h"
#include "player/frmdesign.h"
#include "settings/settingswindowexit.h"
#include "support/fakes.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace
{

// Records each exit step with what the settings file and the window showed then.
class FakeExit : public SettingsWindowExit
{
public:
    // Keeps references to the settings store and the window and reads both anew at each logged
    // step, so both must outlive this object.
    FakeExit(AppContext &context, QWidget &window)
        : m_ctx(context)
        , m_window(window)
    {
    }
    // The title becomes part of the logged name, so a comparison of names() also checks which
    // title was asked for.
    void TerminateByTitle(const QString &title) override { log("TerminateByTitle " + title); }
    bool denySleepHookInstalled() const override { return hookInstalled; }
    // Clearing the flag lets denySleepHookInstalled() answer false from here on, and lets a test
    // see that the hook was really let go.
    void StopDenySleep() override
    {
        log("StopDenySleep");
        hookInstalled = false;
    }
    void CloseDevice() override { log("CloseDevice"); }
    // Logs and returns, so the test process lives on and close() comes back to the test that
    // called it.
    void endProcess() override { log("endProcess"); }

    // One exit step with the state at the moment it ran. top and hide are the stored texts, not
    // the window's own values, so they tell whether a write came before or after the step.
    struct Step {
        QString name;
        QString top;
        QString hide;
        bool visible;
    };
    QList<Step> steps;
    // Set by a test before it closes the window; it decides whether StopDenySleep is expected
    // among the steps.
    bool hookInstalled = false;

    QStringList names() const
    {
        QStringList result;
        for (const Step &s : steps)
            result << s.name;
        return result;
    }

private:
    // Takes the snapshot at the time of the call. Reading the settings or the visibility after
    // close() would give the final state for every step and hide a wrong order.
    void log(const QString &name)
    {
        steps.append({ name, m_ctx.ini.get(settings::SettingsWindowTop),
            m_ctx.ini.get(settings::HiddenInTray), m_window.isVisible() });
    }
    AppContext &m_ctx;
    QWidget &m_window;
};

class FakeShell : public DesktopShell
{
public:
    void openUrl(const QString &url) override { opened << url; }
    QStringList opened;
};

// Both windows with the recording exit in place. Members are built in the order they are declared,
// and settings needs player while exit needs settings, so the declarations must keep this order.
struct Windows {
    explicit Windows(TestProgram &p)
        : player(*p.context)
        , settings(*p.context, player)
        , exit(*p.context, settings)
    {
        settings.setExitSteps(&exit);
    }
    frmDesign player;
    frmMain settings;
    FakeExit exit;
};

// Opened without text mode, so CR LF line ends stay as they are in the file and can be compared
// byte for byte.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Looks through the application's top-level windows instead of asking the settings window, so a
// second box that the settings window had lost track of would still be counted. Hidden boxes count
// too, as does one left over from another test.
QList<frmAbout *> aboutBoxes()
{
    QList<frmAbout *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<frmAbout *>(w))
            boxes << box;
    return boxes;
}

// WindowText is the palette role a label draws its text with, so this is the colour the user sees
// on the link.
QColor linkColor(const frmAbout &box)
{
    return box.Label2->palette().color(QPalette::WindowText);
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void closeRunsBothStepsInOrder_data()
    {
        QTest::addColumn<bool>("hookInstalled");
        QTest::addColumn<QStringList>("expected");
        const QString terminate = QStringLiteral("TerminateByTitle Transcodo");
        // The two rows differ in one step: StopDenySleep stands between ending by title and
        // closing the device if the hook is installed, and is left out otherwise.
        QTest::newRow("deny-sleep hook installed")
            << true << QStringList { terminate, "StopDenySleep", "CloseDevice", "endProcess" };
        QTest::newRow("no hook") << false << QStringList { terminate, "CloseDevice", "endProcess" };
    }
    void closeRunsBothStepsInOrder()
    {
        QFETCH(bool, hookInstalled);
        QFETCH(QStringList, expected);
        TestProgram p;
        // Starts at "1" so that the change to "0" can be placed between two steps; with no value
        // stored, an early write could not be told from a late one.
        p.context->ini.put(settings::HiddenInTray, QStringLiteral("1"));
        Windows w(p);
        w.exit.hookInstalled = hookInstalled;
        w.settings.show();
        w.settings.move(120, 90);
        QVERIFY(QTest::qWaitForWindowExposed(&w.settings));

        QVERIFY(w.settings.close());

        QCOMPARE(w.exit.names(), expected);
        // The place saved is the inside's corner, below the title bar.
        const QString top = twips::fromPixels(w.settings.geometry().y());
        // The position is written first, the window hidden before the unload
        // step, and Hide = "0" only right before the end.
        for (const FakeExit::Step &step : w.exit.steps)
            QCOMPARE(step.top, top);
        // The first step must find the window still on screen, which is why the test waited for it
        // to be exposed before closing it.
        QVERIFY(w.exit.steps.first().visible);
        // The last two steps are CloseDevice and endProcess in both rows, so mid(size - 2) picks
        // the same pair whether the list has three or four entries.
        for (const FakeExit::Step &step : w.exit.steps.mid(w.exit.steps.size() - 2))
            QVERIFY2(!step.visible, qPrintable(step.name));
        // CloseDevice still sees the old "1" and endProcess the new "0", which pins the write
        // between these two steps.
        QCOMPARE(w.exit.steps.at(w.exit.steps.size() - 2).hide, QStringLiteral("1"));
        QCOMPARE(w.exit.steps.last().hide, QStringLiteral("0"));
        QVERIFY(!w.exit.hookInstalled);
        QCOMPARE(p.context->ini.get(settings::SettingsWindowLeft),
            twips::fromPixels(w.settings.geometry().x()));
    }

    void positionIsSavedWhileHidden()
    {
        TestProgram p;
        Windows w(p);
        w.settings.move(30, 45); // never shown, as after a later start
        QVERIFY(!w.settings.isVisible());

        w.settings.close();

        // A pixel is 15 twips: y 45 gives 675 and x 30 gives 450. The window has not been shown
        // and has no frame yet, so the point given to move() is also the inside's corner.
        QCOMPARE(p.context->ini.get(settings::SettingsWindowTop), QStringLiteral("675"));
        QCOMPARE(p.context->ini.get(settings::SettingsWindowLeft), QStringLiteral("450"));
        QCOMPARE(w.exit.names().last(), QStringLiteral("endProcess"));
    }

    // Start-up puts the window where the end saved it; once it has shown with a
    // frame the end saves that same place again, so a window that nobody moved
    // stays put over restarts.
    void restoredPlaceIsSavedUnchanged()
    {
        TestProgram p;
        Windows w(p);
        SettingsView &view = w.settings;
        // The point is meant for the inside's corner, not the frame's. At 15 twips a pixel, y 30
        // must come back as 450 and x 20 as 300; saving the frame's corner instead would give
        // smaller numbers and shift the window at each restart.
        view.moveWindow(QPoint(20, 30)); // the frame fits on the small offscreen screen
        w.settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.settings));
        // Without a frame both corners would be the same point, and the test would pass even if
        // the wrong one were saved.
        QVERIFY(w.settings.frameGeometry() != w.settings.geometry()); // a frame is drawn

        w.settings.close();

        QCOMPARE(p.context->ini.get(settings::SettingsWindowTop), QStringLiteral("450"));
        QCOMPARE(p.context->ini.get(settings::SettingsWindowLeft), QStringLiteral("300"));
    }

    void menuBarCaptions()
    {
        TestProgram p;
        Windows w(p);
        QCOMPARE(w.settings.MSleep->text(), QStringLiteral("休止状態にする(&X)"));
        QCOMPARE(w.settings.MHelp->title(), QStringLiteral("ヘルプ(&H)"));
        const QList<QAction *> items = w.settings.MHelp->actions();
        // The separator is an action of its own, so two entries and the line between them make
        // three.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0], w.settings.MHelp1);
        QCOMPARE(items[0]->text(), QStringLiteral("目次とキーワード(&C)"));
        QVERIFY(items[1]->isSeparator());
        QCOMPARE(items[2], w.settings.MVersion);
        QCOMPARE(items[2]->text(), QStringLiteral("バージョン情報(&A)"));
    }

    void helpContentsOpensTheHelpFile()
    {
        TestProgram p;
        Windows w(p);
        w.settings.MHelp1->trigger();
        // The fake help records the number it was opened with. The menu entry passes 0, while the
        // message box test below expects the 1 it put in its request.
        QCOMPARE(p.help.opened, QList<int> { 0 });
        QVERIFY(p.messages.shown.isEmpty());
    }

    // A message's Help button carries no icon, also where the style puts icons on
    // dialog buttons: the style's help icon reads as cancel. Its caption and
    // accessible name stay, and a click opens the help with the box left open.
    void messageHelpButtonShowsNoIcon()
    {
        class ButtonsWithIcons : public QProxyStyle
        {
        public:
            int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returned) const override
            {
                // Answers 1 for this one hint and leaves the others to the base style, so the
                // icons are forced on while the rest of the style stays as it was.
                return hint == SH_DialogButtonBox_ButtonsHaveIcons
                    ? 1
                    : QProxyStyle::styleHint(hint, option, widget, returned);
            }
        };
        uilanguage::install(*QCoreApplication::instance());
        // Kept as a name, not a pointer: QApplication owns its style and deletes the old one when
        // a new one is set.
        const QString oldStyle = QApplication::style()->name();
        QApplication::setStyle(new ButtonsWithIcons);
        FakeHelp help;
        QtMessageBoxes boxes(help);
        // Both flags start at the value that fails the checks below, so a callback that did not
        // run, or that returned early, cannot pass for success.
        bool okHasIcon = false;
        bool helpHasIcon = true;
        QString caption;
        QString accessibleName;
        bool openAfterHelp = false;
        // boxes.show() blocks in the message box's own event loop, so the box has to be examined
        // from a timer that fires inside that loop. A QVERIFY in here leaves just the lambda,
        // which is why the findings are carried out in variables and checked afterwards.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box && box->button(QMessageBox::Help) && box->button(QMessageBox::Ok));
            QAbstractButton *helpButton = box->button(QMessageBox::Help);
            okHasIcon = !box->button(QMessageBox::Ok)->icon().isNull();
            helpHasIcon = !helpButton->icon().isNull();
            caption = helpButton->text();
            accessibleName
                = QAccessible::queryAccessibleInterface(helpButton)->text(QAccessible::Name);
            // The order matters: visibility is read straight after the Help click and before the
            // Ok click, which closes the box and lets show() return.
            helpButton->click();
            openAfterHelp = box->isVisible();
            box->button(QMessageBox::Ok)->click();
        });
        const MessageAnswer answer = boxes.show({ QStringLiteral("Vantoloが初めて起動されました。"),
            QStringLiteral("Vantolo"), MessageRequest::Information, MessageRequest::Ok, 1 });
        // Put back before the checks, because a failing check returns from the test at once and
        // would leave the icon style on for the tests after it.
        QApplication::setStyle(oldStyle);
        QVERIFY(okHasIcon); // the style does put icons on the buttons
        QVERIFY(!helpHasIcon);
        QCOMPARE(caption, QStringLiteral("ヘルプ"));
        QCOMPARE(accessibleName, QStringLiteral("ヘルプ"));
        QVERIFY(openAfterHelp);
        QCOMPARE(help.opened, QList<int> { 1 });
        QCOMPARE(answer, MessageAnswer::Ok);
    }

    void aboutBoxOpensOnceWithoutOwner()
    {
        TestProgram p;
        // The product page address comes from this file in the test's program folder, so it is
        // written and closed before the windows are built.
        QFile defaults(p.path("defaults.ini"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[About]\r\nProductPage=https://radio.test/vantolo/\r\n");
        defaults.close();
        Windows w(p);
        w.settings.show();

        w.settings.MVersion->trigger();
        // The first trigger returned with its box still open, as a box without modality does; the
        // second must find that box instead of making another.
        w.settings.MVersion->trigger();

        QCOMPARE(aboutBoxes().size(), 1);
        frmAbout *box = w.settings.aboutBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(!box->parentWidget());
        QVERIFY(!box->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(box->Label2->text(), QStringLiteral("https://radio.test/vantolo/"));

        box->cmdOK->click();
        // The box may go away after the click has returned, so this runs the event loop until the
        // settings window no longer holds it. The trigger after that must build a fresh box.
        QTRY_VERIFY(!w.settings.aboutBox());
        QVERIFY(aboutBoxes().isEmpty());
        w.settings.MVersion->trigger();
        QCOMPARE(aboutBoxes().size(), 1);
        QCOMPARE(w.settings.aboutBox()->lblVersion->text(), QStringLiteral("Version 3.19"));
    }

    void shippedProductPage()
    {
        // Reads the real program folder, a path given as a string literal at build time, not a
        // test folder. The check stops at the scheme, so the address itself can change without
        // touching this test.
        const QString page = frmAbout::productPage(QStringLiteral(VANTOLO_PROGRAM_DIR));
        QVERIFY2(page.startsWith(QStringLiteral("https://")), qPrintable(page));
    }

    void aboutBoxContents()
    {
        frmAbout box(QStringLiteral("https://radio.test/"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Vantolo"));
        QCOMPARE(box.lblTitle->text(), QStringLiteral("Vantolo"));
        QCOMPARE(box.lblVersion->text(), QStringLiteral("Version 3.19"));
        // The sentence is split over three labels with the link in the middle; joined without
        // separators they must read as one sentence.
        QCOMPARE(box.Label1->text() + box.Label2->text() + box.Label4->text(),
            QStringLiteral("このプログラムに関する最新情報はhttps://radio.test/を参照ください。"));
        QCOMPARE(box.cmdOK->text(), QStringLiteral("OK"));
        QCOMPARE(box.Label2->accessibleName(), box.Label2->text());
        QVERIFY(!box.picIcon->pixmap().isNull());
    }

    void linkColours_data()
    {
        // The path lists what the pointer visits in turn. The link turns red when entered and goes
        // back to blue over the background or the two sentence parts; the title, version, button
        // and icon leave the colour as it is.
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QColor>("expected");
        const QColor blue(0, 0, 255);
        const QColor red(255, 0, 0);
        QTest::newRow("opens blue") << QStringList {} << blue;
        QTest::newRow("on the link") << QStringList { "Label2" } << red;
        QTest::newRow("link, then background") << QStringList { "Label2", "" } << blue;
        QTest::newRow("link, then sentence start") << QStringList { "Label2", "Label1" } << blue;
        QTest::newRow("link, then sentence end") << QStringList { "Label2", "Label4" } << blue;
        QTest::newRow("link, then title") << QStringList { "Label2", "lblTitle" } << red;
        QTest::newRow("link, then version") << QStringList { "Label2", "lblVersion" } << red;
        QTest::newRow("link, then OK") << QStringList { "Label2", "cmdOK" } << red;
        QTest::newRow("link, then icon") << QStringList { "Label2", "picIcon" } << red;
        // Traced: the link gives red, OK keeps it, the background gives blue, and the title keeps
        // that blue. The title thus neither sets nor resets the colour.
        QTest::newRow("link, OK, background, title")
            << QStringList { "Label2", "cmdOK", "", "lblTitle" } << blue;
    }
    void linkColours()
    {
        QFETCH(QStringList, path);
        QFETCH(QColor, expected);
        frmAbout box(QStringLiteral("https://radio.test/"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Holds each name the rows use. A name missing here would look up as a null pointer and be
        // dereferenced below.
        const QHash<QString, QWidget *> targets { { "Label1", box.Label1 },
            { "Label2", box.Label2 }, { "Label4", box.Label4 }, { "lblTitle", box.lblTitle },
            { "lblVersion", box.lblVersion }, { "cmdOK", box.cmdOK }, { "picIcon", box.picIcon } };
        for (const QString &name : path) {
            // An empty name is the box's bare background, inside its margin.
            const QPoint at = name.isEmpty()
                ? QPoint(4, 4)
                : targets[name]->mapTo(&box, targets[name]->rect().center());
            // Makes sure the point really hits the intended widget, or no widget for the
            // background; otherwise a changed layout could have a row test something else
            // unnoticed.
            QVERIFY(name.isEmpty() ? !box.childAt(at) : box.childAt(at) == targets[name]);
            // Sent to the native window, so Qt itself finds the child under the pointer and
            // delivers the events. windowHandle() is null until the window has been created, hence
            // the show() first.
            QTest::mouseMove(box.windowHandle(), at);
        }
        QCOMPARE(linkColor(box), expected);
    }

    void linkOpensTheProductPage()
    {
        FakeShell shell;
        frmAbout box(QStringLiteral("https://radio.test/"), &shell);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {},
            box.Label2->mapTo(&box, box.Label2->rect().center()));
        QCOMPARE(shell.opened, QStringList { "https://radio.test/" });
        // A click beside the link must open nothing more, so the count stays at 1.
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {},
            box.lblTitle->mapTo(&box, box.lblTitle->rect().center()));
        QCOMPARE(shell.opened.size(), 1);
    }

    void stationDialogShowsStoredNamesInFourRows()
    {
        TestProgram p;
        p.context->ini.put(settings::stationName(0), QStringLiteral("ＮＨＫ第一"));
        p.context->ini.put(settings::stationName(15), QStringLiteral("FM横浜"));
        frmDesign player(*p.context);
        frmStations dialog(*p.context, player);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Vantolo　-　放送局名の入力"));
        dialog.Form_Load();
        QCOMPARE(dialog.txtStation[0]->text(), QStringLiteral("ＮＨＫ第一"));
        QCOMPARE(dialog.txtStation[15]->text(), QStringLiteral("FM横浜"));
        // The names went to the first and last box, so an index that is off by one would show up
        // in one of the boxes between.
        for (int i = 1; i < 15; ++i)
            QVERIFY(dialog.txtStation[i]->text().isEmpty());
        // The rows are compared by position, and the layout has placed the boxes once the dialog
        // is shown.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int i = 0; i < PresetCount; ++i) {
            QCOMPARE(dialog.Label13[i]->text(), presetId(i));
            QCOMPARE(dialog.txtStation[i]->accessibleName(), presetId(i));
            // Row by row: four boxes side by side, each row below the one before.
            const QLineEdit *rowStart = dialog.txtStation[i - i % 4];
            // i - i % 4 is the first box of the row: for i = 6 that is 4. Box 6 must then share
            // its y with box 4, stand right of box 5, and its row must lie below box 2.
            QCOMPARE(dialog.txtStation[i]->y(), rowStart->y());
            if (i % 4)
                QVERIFY(dialog.txtStation[i]->x() > dialog.txtStation[i - 1]->x());
            if (i >= 4)
                QVERIFY(rowStart->y() > dialog.txtStation[i - 4]->y());
        }
    }

    void stationDialogOkStoresAllSixteen_data()
    {
        QTest::addColumn<QString>("typed");
        // The null text checks that an empty name is stored too; the other row checks that spaces
        // at both ends are kept and not trimmed.
        QTest::newRow("nothing stored, nothing typed") << QString();
        QTest::newRow("leading and trailing spaces") << QStringLiteral("  ＦＭ東京 ");
    }
    void stationDialogOkStoresAllSixteen()
    {
        QFETCH(QString, typed);
        TestProgram p;
        frmDesign player(*p.context);
        // Filled beforehand so that an empty name has to clear the tooltip; with empty tooltips a
        // skipped update would go unnoticed.
        for (int i = 0; i < PresetCount; ++i)
            player.Option1[i]->setToolTip(QStringLiteral("old"));
        frmStations dialog(*p.context, player);
        // exec() blocks until the dialog closes, so the typing and the click on OK run from a
        // timer inside its event loop.
        QTimer::singleShot(0, &dialog, [&] {
            for (int i = 0; i < PresetCount; ++i)
                QVERIFY(dialog.txtStation[i]->text().isEmpty());
            dialog.txtStation[9]->setText(typed);
            dialog.cmdOK->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));

        const QByteArray file = readAll(p.path("setting.ini"));
        for (int i = 0; i < PresetCount; ++i) {
            // Sections count from 1 and boxes from 0, so box 9 is stored under [Station-10].
            const QByteArray section = "[Station-" + QByteArray::number(i + 1) + "]\r\nName=";
            const QByteArray value = i == 9 ? codepage::toAnsi(typed) : QByteArray();
            // The line end is part of the search: for an empty name it must follow "Name="
            // directly, so a leftover value would fail the check.
            QVERIFY2(file.contains(section + value + "\r\n"), file.constData());
        }
        for (int i = 0; i < PresetCount; ++i)
            QCOMPARE(player.Option1[i]->toolTip(), i == 9 ? typed : QString());
    }

    void stationDialogCancelChangesNothing()
    {
        TestProgram p;
        p.context->ini.put(settings::stationName(2), QStringLiteral("ラジオ日本"));
        // Taken before the player and the dialog are built, so a write by either of them, not just
        // one by Cancel, would break the comparison at the end.
        const QByteArray before = readAll(p.path("setting.ini"));
        frmDesign player(*p.context);
        player.Option1[2]->setToolTip(QStringLiteral("ラジオ日本"));
        frmStations dialog(*p.context, player);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.txtStation[2]->setText(QStringLiteral("変更"));
            // Box 2 has a stored name and box 5 has none, so the test covers both an overwritten
            // name and a newly added one.
            dialog.txtStation[5]->setText(QStringLiteral("新局"));
            dialog.cmdCancel->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(readAll(p.path("setting.ini")), before);
        QCOMPARE(player.Option1[2]->toolTip(), QStringLiteral("ラジオ日本"));
        QVERIFY(player.Option1[5]->toolTip().isEmpty());
    }
};

// With Qt Widgets in use this makes a QApplication, which the windows need, and runs the test
// slots in the order they are declared. The include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
