// The player window: position, mute, preset clicks, recording now, buttons, lamps, tray, mirrors.
#include "core/settings.h"
#include "platform/hidfile.h"
#include "player/frmdesign.h"
#include "player/frmtitle.h"
#include "radio/radiocontrol.h"
#include "support/fakehid.h"
#include "support/fakeplayer.h"
#include "support/fakes.h"
#include "web/pagerouter.h"
#include "web/webserver.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace
{

// A player window over fakes of everything around it.
struct PlayerBench {
    // With realFetch the window gets no fetcher and has to use its own, so its requests really go
    // over HTTP; otherwise FakeUrlFetcher notes and answers them. The LAN address is set because
    // the browser buttons refuse to open a page without one.
    explicit PlayerBench(bool realFetch = false)
        : window(*program.context, { &media, realFetch ? nullptr : &fetcher, &shell, &tray })
    {
        window.setServices(&services);
        program.context->status.setLanAddress(QStringLiteral("http://192.168.1.2:3031/"));
    }
    AppContext &ctx() { return *program.context; }
    // Waits until the window is really on the display, so that the clicks and key presses that
    // follow reach a visible window.
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Members are built in this order and destroyed in reverse. The log comes before the fakes
    // that keep writing to it, and the window comes last because it is given pointers to the
    // others.
    TestProgram program;
    PlayerCallLog log;
    FakeMediaPlayer media { log };
    FakeUrlFetcher fetcher { log };
    FakeDesktopShell shell;
    FakeTrayIcon tray { log };
    FakePlayerServices services { *program.context, log };
    frmDesign window;
};

// The tuning page as the web server reaches it: stores the station, tunes the
// radio and starts the encoder.
class TuningRouter : public PageRouter
{
public:
    TuningRouter(AppContext &context, RadioControl &radio)
        : m_context(context)
        , m_radio(radio)
    {
    }
    PageBytes Router(const PageRequest &request) override
    {
        const QString &target = request.target;
        targets << target;
        // Everything after the first "=" is the station: "/default.asp?F3=FM3" gives "FM3".
        const QString id = target.section(QLatin1Char('='), 1);
        m_context.ini.put(settings::CurrentStation, id);
        m_radio.TuneToPreset(id);
        // Stands for the encoder having started; the window starts its player after the answer in
        // the test that uses this router.
        m_context.bEncoding = true;
        PageBytes page;
        page.append(QLatin1String("<html>tuned</html>"));
        return page;
    }
    QStringList targets;

private:
    AppContext &m_context;
    RadioControl &m_radio;
};

// Copies of a pixmap share its cache key, so equal keys mean the label shows that very picture,
// without comparing pixels.
qint64 shownKey(QLabel *place)
{
    return place->pixmap().cacheKey();
}

// Delivers the event directly and synchronously. The released button is no longer among those
// held, so a release reports none, while a press or move reports `button`; a move with NoButton is
// plain pointer movement.
void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint local)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Answers the recording-title dialog once it is shown: OK with `title`, or
// closing it without OK when `ok` is false.
void answerTitleDialog(const QString &title, bool ok)
{
    // Must be called before the dialog is opened: the zero timer fires only inside the dialog's
    // own event loop, while the call that opened it is still waiting. The title is captured by
    // value because this function has returned by then.
    QTimer::singleShot(0, [title, ok] {
        auto *dialog = qobject_cast<frmTitle *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QVERIFY(dialog->txtTitle->text().isEmpty());
        dialog->txtTitle->setText(title);
        if (ok)
            dialog->cmdOK->click();
        else
            dialog->reject();
    });
}

} // namespace

// Each test builds its own PlayerBench, so settings, flags and the log start fresh. Most tests
// compare the shared call log, which shows the order of calls across the player, fetcher, tray and
// services.
class PlayerWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void loadRestoresPositionMuteAndTooltips_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QPoint>("position");
        // Positions are stored at 15 units to the pixel: left 3000 becomes 200 and top 1500
        // becomes 100. A left of -450 would be -30 and is raised to 0; text and an empty value
        // count as 0.
        QTest::newRow("saved") << "1500"
                               << "3000" << QPoint(200, 100);
        QTest::newRow("zero and negative") << "0"
                                           << "-450" << QPoint(0, 0);
        QTest::newRow("text") << "abc"
                              << "" << QPoint(0, 0);
    }
    void loadRestoresPositionMuteAndTooltips()
    {
        QFETCH(QString, top);
        QFETCH(QString, left);
        QFETCH(QPoint, position);
        PlayerBench b;
        b.ctx().ini.put(settings::PlayerWindowTop, top);
        b.ctx().ini.put(settings::PlayerWindowLeft, left);
        b.ctx().ini.put(settings::Mute, QStringLiteral("1"));
        // The stored name is in full-width letters. The tooltip shows it unchanged, while the
        // accessible name is the plain station id "FM3".
        b.ctx().ini.put(settings::stationName(10), QStringLiteral("ＦＭ三"));
        // Set to something other than -1 so that the reset done by Form_Load can be seen.
        b.ctx().iCurPreset = 5;
        b.window.Form_Load();
        QCOMPARE(b.window.pos(), position);
        QCOMPARE(b.ctx().iCurPreset, -1);
        QVERIFY(b.window.muted());
        QVERIFY(b.media.muted);
        // Two buttons share the mute function: Command9[0] is there while muted and Command9[1]
        // while not. isHidden reports the explicit state, so it works although the window is never
        // shown here.
        QVERIFY(!b.window.Command9[0]->isHidden());
        QVERIFY(b.window.Command9[1]->isHidden());
        QCOMPARE(b.window.Option1[10]->toolTip(), QStringLiteral("ＦＭ三"));
        QCOMPARE(b.window.Option1[10]->accessibleName(), QStringLiteral("FM3"));
    }

    void muteIsSavedAtOnce()
    {
        PlayerBench b;
        b.show();
        // The click on [1] mutes and brings up [0], whose click undoes it. The setting is checked
        // straight after each click, so it cannot be left to be saved at exit.
        QTest::mouseClick(b.window.Command9[1], Qt::LeftButton);
        QCOMPARE(b.ctx().ini.get(settings::Mute), QStringLiteral("1"));
        QVERIFY(b.media.muted);
        QVERIFY(b.window.Command9[1]->isHidden());
        QTest::mouseClick(b.window.Command9[0], Qt::LeftButton);
        QCOMPARE(b.ctx().ini.get(settings::Mute), QStringLiteral("0"));
        QVERIFY(!b.media.muted);
        QVERIFY(b.window.Command9[0]->isHidden());
        QVERIFY(!b.window.Command9[1]->isHidden());
    }

    // The window tunes only through its own web server, from inside the event loop.
    void presetClickTunesThroughTheOwnWebServerAndSecondClickStops()
    {
        PlayerBench b(true);
        AppContext &ctx = b.ctx();
        HidFolder hid(b.program.path(QStringLiteral("hid")));
        hid.addDevice(QStringLiteral("radio"), QStringLiteral("077d:627a"), 8);
        FileHidAccess files(hid.root());
        RadioControl radio(ctx, files);
        // Lets the tuning change the window: the router tunes the radio, and the radio selects the
        // button and writes the frequency through this display.
        radio.setDisplay(&b.window);
        ctx.ini.put(settings::RadioModel, QStringLiteral("2"));
        ctx.ini.put(settings::preset(10), QStringLiteral("80.0"));
        ctx.ini.put(settings::stationName(10), QStringLiteral("ＦＭ三"));
        ctx.ini.put(settings::StreamingPort, QStringLiteral("4032"));
        // Port 0 lets the system pick a free one. The port actually bound is stored afterwards,
        // since the window reads the setting to build its request.
        ctx.ini.put(settings::WebPort, QStringLiteral("0"));
        WebServer server(ctx);
        TuningRouter router(ctx, radio);
        server.setRouter(&router);
        server.InitWebServer();
        QVERIFY(server.listeningPort() > 0);
        ctx.ini.put(settings::WebPort, QString::number(server.listeningPort()));
        b.show();

        // The checks follow at once, so the click returns only after the request has been
        // answered; server and window share this thread, so the server can answer only if the
        // window runs an event loop while it waits.
        QTest::mouseClick(b.window.Option1[10], Qt::LeftButton);
        QCOMPARE(router.targets, QStringList { QStringLiteral("/default.asp?F3=FM3") });
        QCOMPARE(ctx.ini.get(settings::CurrentStation), QStringLiteral("FM3"));
        // Radio SHARK 2, FM 80.0: code 80 * 20 - 3 = 1597 = 06 3D.
        QCOMPARE(
            hid.output(QStringLiteral("radio")).toHex(' '), QByteArray("00 81 06 3d 33 04 00 28"));
        QVERIFY(b.window.Option1[10]->isChecked());
        QCOMPARE(ctx.iCurPreset, 10);
        QCOMPARE(b.window.Label1->text(), QStringLiteral("80.0"));
        QCOMPARE(b.window.Label2[0]->text(), QStringLiteral("MHz"));
        QCOMPARE(b.window.lblStation->text(), QStringLiteral("ＦＭ三"));
        // Left set, this flag would make the next user click pass for a selection by the program,
        // which sends no request.
        QVERIFY(!ctx.bIgnorePresetClick);
        QVERIFY(!b.window.bPresetClicked);
        // The old stream is closed before the tune and the new one opened after it, on the
        // streaming port from the settings (4032).
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("player close"),
                QStringLiteral("player url http://127.0.0.1:4032") }));

        // A second click on the selected button deselects it and stops.
        b.log.calls.clear();
        QTest::mouseClick(b.window.Option1[10], Qt::LeftButton);
        // Still the one request from the first click: stopping does not go through the web server.
        QCOMPARE(router.targets.size(), 1);
        QVERIFY(!b.window.Option1[10]->isChecked());
        QCOMPARE(ctx.iCurPreset, -1);
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("player close"), QStringLiteral("stopEncoder") }));
        QVERIFY(!ctx.bIgnorePresetClick);
    }

    void failedFetchStartsNoPlayerAndAm1ShowsItsFrequencyFirst()
    {
        PlayerBench b;
        b.ctx().ini.put(settings::preset(0), QStringLiteral("594"));
        // An empty answer is how a failed fetch looks to the window, so no "player url" may follow
        // in the log.
        b.fetcher.answer.clear();
        // Runs in the middle of the click, when the request is made, and so can check what was
        // already shown by then.
        b.fetcher.onFetch = [&b](const QString &) {
            // AM1's display is written before its request.
            QCOMPARE(b.window.Label1->text(), QStringLiteral("594"));
            QCOMPARE(b.ctx().iCurPreset, 0);
        };
        b.show();
        QTest::mouseClick(b.window.Option1[0], Qt::LeftButton);
        // Empty port settings: the request goes to 3031.
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("player close"),
                QStringLiteral("fetch http://127.0.0.1:3031/default.asp?A1=AM1") }));
        QCOMPARE(b.window.Label2[0]->text(), QStringLiteral("KHz"));
        // For an AM station the first Label10 is bright and the second dark.
        QCOMPARE(b.window.Label10[0]->palette().color(QPalette::WindowText), QColor(192, 192, 255));
        QCOMPARE(b.window.Label10[1]->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QVERIFY(b.window.Option1[0]->isChecked());

        // Another button whose tune failed: iCurPreset stays, and a second click does nothing.
        b.log.calls.clear();
        QTest::mouseClick(b.window.Option1[3], Qt::LeftButton);
        QVERIFY(b.window.Option1[3]->isChecked());
        QVERIFY(!b.window.Option1[0]->isChecked());
        // Nothing confirmed the new station, so the tuned preset is still 0. A second click stops
        // only when the button matches iCurPreset; here 3 is not 0, so it neither stops nor sends
        // a new request.
        QCOMPARE(b.ctx().iCurPreset, 0);
        b.log.calls.clear();
        QTest::mouseClick(b.window.Option1[3], Qt::LeftButton);
        QVERIFY(b.log.calls.isEmpty());
        QVERIFY(b.window.Option1[3]->isChecked());
    }

    void pendingApplyRunsBeforeTheRequestAndForProgramSelections()
    {
        PlayerBench b;
        b.ctx().ini.put(settings::stationName(8), QStringLiteral("ＦＭ一"));
        b.ctx().status.setApplyPending(true);
        // Apply changes the port, so a request to 3055 proves that the setting is read after Apply
        // has run and not before.
        b.services.onApply = [&b] { b.ctx().ini.put(settings::WebPort, QStringLiteral("3055")); };
        b.show();
        QTest::mouseClick(b.window.Option1[8], Qt::LeftButton);
        QCOMPARE(b.log.calls.value(0), QStringLiteral("Apply"));
        QCOMPARE(
            b.log.calls.value(2), QStringLiteral("fetch http://127.0.0.1:3055/default.asp?F1=FM1"));

        // A selection by the tune routine: station label and Apply, no request.
        b.log.calls.clear();
        b.ctx().status.setApplyPending(true);
        // Set the way a tuning routine would, so the coming selection is taken as the program's
        // own. The click handler uses it up, and it is false again afterwards.
        b.ctx().bIgnorePresetClick = true;
        b.window.selectPresetButton(9);
        QCOMPARE(b.log.calls, QStringList { QStringLiteral("Apply") });
        QVERIFY(!b.ctx().bIgnorePresetClick);
        // No name is stored for preset 9, so the label is emptied rather than left with the name
        // of preset 8.
        QCOMPARE(b.window.lblStation->text(), QString());
        QVERIFY(b.window.Option1[9]->isChecked());
        QVERIFY(!b.window.Option1[8]->isChecked());

        // The same button selected again by the program raises no click.
        b.log.calls.clear();
        b.ctx().status.setApplyPending(true);
        b.window.lblStation->setText(QStringLiteral("kept"));
        // Button 9 is already selected, so no click follows: the label keeps its text and even the
        // pending Apply does not run.
        b.window.selectPresetButton(9);
        QVERIFY(b.log.calls.isEmpty());
        QCOMPARE(b.window.lblStation->text(), QStringLiteral("kept"));
    }

    void recordNowWithoutAPresetAsksForOne()
    {
        PlayerBench b;
        b.window.Command10_Click();
        // The player is closed before the check for a preset, so the stream ends even though
        // nothing gets recorded.
        QCOMPARE(b.log.calls, QStringList { QStringLiteral("player close") });
        QCOMPARE(b.program.messages.shown.size(), 1);
        QCOMPARE(b.program.messages.shown[0].text, QStringLiteral("放送局を選択してください。"));
        QCOMPARE(b.program.messages.shown[0].icon, MessageRequest::Information);
    }

    void recordNowStopsTheStreamAndRecordsWithTheTitle_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::newRow("OK") << true << "朝の番組";
        // Closing the dialog only means the typed title is dropped: recording goes ahead with the
        // title from before.
        QTest::newRow("closed without OK") << false << "previous";
    }
    void recordNowStopsTheStreamAndRecordsWithTheTitle()
    {
        QFETCH(bool, ok);
        QFETCH(QString, title);
        PlayerBench b;
        b.ctx().strRecTitle = QStringLiteral("previous");
        b.ctx().bEncoding = true;
        b.window.Option1[4]->setChecked(true);
        // Checking the button in the line above may itself leave calls in the log; from here it
        // holds those of the record button only.
        b.log.calls.clear();
        answerTitleDialog(QStringLiteral("朝の番組"), ok);
        b.window.Command10_Click();
        // The encoder is stopped first because it was running for the stream. Afterwards the
        // player opens the recording's stream on 3032, the port used when none is stored.
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("player close"), QStringLiteral("stopEncoder"),
                QStringLiteral("ManualRecording ") + title,
                QStringLiteral("player url http://127.0.0.1:3032") }));
    }

    void browserButtonsOpenTheOwnPages_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("url");
        QTest::newRow("files") << 3 << "http://127.0.0.1:3031/filelist.asp";
        QTest::newRow("timer") << 4 << "http://127.0.0.1:3031/reserves.asp";
        QTest::newRow("web") << 6 << "http://127.0.0.1:3031";
    }
    void browserButtonsOpenTheOwnPages()
    {
        QFETCH(int, button);
        QFETCH(QString, url);
        PlayerBench b;
        // Before any port was saved: Apply saves it and starts the server first.
        b.services.onApply = [&b] {
            b.ctx().ini.put(settings::WebPort, QStringLiteral("3031"));
            b.ctx().bWebListening = true;
        };
        b.show();
        // The index matches the number in the member's name, so the data rows can name a button by
        // number; the other places are not used.
        SkinButton *buttons[] = { nullptr, nullptr, nullptr, b.window.Command3, b.window.Command4,
            nullptr, b.window.Command6 };
        QTest::mouseClick(buttons[button], Qt::LeftButton);
        // Apply is called because the server is not listening yet. The page address is built only
        // afterwards, since the port is not stored until Apply has run.
        QCOMPARE(b.log.calls, QStringList { QStringLiteral("Apply") });
        QCOMPARE(b.shell.opened, QStringList { url });

        // Listening already, but no LAN address: a warning and no browser.
        b.log.calls.clear();
        b.shell.opened.clear();
        b.ctx().status.setLanAddress(QString());
        QTest::mouseClick(buttons[button], Qt::LeftButton);
        QVERIFY(b.log.calls.isEmpty());
        QVERIFY(b.shell.opened.isEmpty());
        QCOMPARE(b.program.messages.shown.size(), 1);
        QCOMPARE(
            b.program.messages.shown[0].text, QStringLiteral("IPアドレスの取得に失敗しました。"));
        QCOMPARE(b.program.messages.shown[0].icon, MessageRequest::Exclamation);
    }

    void plainButtonsCallTheirOperations()
    {
        PlayerBench b;
        b.show();
        // Shown explicitly for the click; it is also absent from the Tab order that
        // keysWorkFromTheKeyboard expects.
        b.window.Command5->show();
        for (SkinButton *button : { b.window.Command1, b.window.Command2, b.window.Command5 })
            QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("showSettingsWindow"),
                QStringLiteral("ManualRecordingStop"), QStringLiteral("sleepNow") }));
        QCOMPARE(b.window.Command1->toolTip(), QStringLiteral("設定画面を表示"));
        // This button has no tooltip, but it must still carry a name for assistive tools.
        QVERIFY(b.window.Command7->toolTip().isEmpty());
        QVERIFY(!b.window.Command7->accessibleName().isEmpty());
    }

    void exitSequenceRunsInOrder()
    {
        PlayerBench b;
        b.ctx().ini.put(settings::WebPort, QStringLiteral("3031"));
        b.ctx().ini.put(settings::StreamingPort, QStringLiteral("3032"));
        b.ctx().bEncoding = true;
        b.show();
        b.window.move(40, 60);
        // Puts an icon in the tray, so that the exit has one to remove; the log is cleared next to
        // leave only the exit's own calls.
        b.window.HideToTray();
        b.log.calls.clear();
        QTest::mouseClick(b.window.Command7, Qt::LeftButton);
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("DeleteMappingPort 3031 TCP"),
                QStringLiteral("DeleteMappingPort 3032 TCP"), QStringLiteral("stopEncoder"),
                QStringLiteral("CloseDevice"), QStringLiteral("tray remove"),
                QStringLiteral("unloadSettingsWindow") }));
        // Saved in the same units as they are loaded: top 60 * 15 = 900 and left 40 * 15 = 600.
        QCOMPARE(b.ctx().ini.get(settings::PlayerWindowTop), QStringLiteral("900"));
        QCOMPARE(b.ctx().ini.get(settings::PlayerWindowLeft), QStringLiteral("600"));

        // Idle, shown: nothing to stop and no icon to remove.
        PlayerBench idle;
        // Closing the window directly, without the exit button, must also end by unloading the
        // settings window.
        idle.window.close();
        QVERIFY(!idle.log.calls.contains(QStringLiteral("stopEncoder")));
        QVERIFY(!idle.log.calls.contains(QStringLiteral("tray remove")));
        QCOMPARE(idle.log.calls.last(), QStringLiteral("unloadSettingsWindow"));
    }

    void frequencyDigits_data()
    {
        // Places from the left; "-" blank, "d." a digit with its point.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("places");
        QTest::newRow("83.6") << "83.6" << QStringList { "-", "8", "3.", "6" };
        QTest::newRow("1134") << "1134" << QStringList { "1", "1", "3", "4" };
        QTest::newRow("108.0") << "108.0" << QStringList { "1", "0", "8.", "0" };
        QTest::newRow("594") << "594" << QStringList { "-", "5", "9", "4" };
        QTest::newRow("empty") << "" << QStringList { "-", "-", "-", "-" };
        QTest::newRow("unit after the number") << "83.6MHz" << QStringList { "-", "8", "3.", "6" };
        // More than four digits, a leading point or no number at all blanks every place; nothing
        // is cut down to fit.
        QTest::newRow("five digits") << "12345" << QStringList { "-", "-", "-", "-" };
        QTest::newRow("leading point") << ".5" << QStringList { "-", "-", "-", "-" };
        QTest::newRow("no number") << "abc" << QStringList { "-", "-", "-", "-" };
    }
    void frequencyDigits()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, places);
        PlayerBench b;
        b.window.freq(QStringLiteral("8888")); // every place changes from here
        b.window.Label1->setText(text);
        for (int k = 0; k < 4; ++k) {
            // Image3 counts from the right and the table from the left. For "83.6", k = 0 is "6",
            // k = 1 is "3.", k = 2 is "8" and k = 3 is blank.
            const QString want = places.at(3 - k);
            QLabel *place = b.window.Image3[k];
            if (want == QLatin1String("-")) {
                QCOMPARE(shownKey(place), b.window.Image4.cacheKey());
                continue;
            }
            const int digit = want.at(0).digitValue();
            // Image2 holds the digits drawn with a point, Image1 those without, so the point takes
            // no place of its own.
            const QPixmap &picture
                = want.endsWith(QLatin1Char('.')) ? b.window.Image2[digit] : b.window.Image1[digit];
            QCOMPARE(shownKey(place), picture.cacheKey());
        }
    }

    void clockDateAndWeekdayLamps()
    {
        PlayerBench b;
        b.program.clock.time = QDateTime(QDate(2026, 12, 19), QTime(23, 59, 58)); // a Saturday
        b.window.Form_Load();
        // The digits of 23:59:58 from left to right; the date below is 20261219 in the same
        // manner.
        const int clock[6] = { 2, 3, 5, 9, 5, 8 };
        for (int k = 0; k < 6; ++k)
            QCOMPARE(shownKey(b.window.Image7[k]), b.window.Image5[clock[k]].cacheKey());
        const int date[8] = { 2, 0, 2, 6, 1, 2, 1, 9 };
        for (int k = 0; k < 8; ++k)
            QCOMPARE(shownKey(b.window.Image10[k]), b.window.Image8[date[k]].cacheKey());
        auto lamp
            = [&b](int k) { return b.window.Label5[k]->palette().color(QPalette::WindowText); };
        // Label5 runs from Sunday (0) to Saturday (6). Sunday has its own pair of colours, so when
        // unlit it is RedUnlit and not UnlitLamp.
        QCOMPARE(lamp(6), frmDesign::LitLamp);
        QCOMPARE(lamp(0), frmDesign::RedUnlit);

        // Past midnight the next tick shows Sunday, alone and in red; the colon blinks.
        const bool colonHidden = b.window.Image12->isHidden();
        b.program.clock.time = QDateTime(QDate(2026, 12, 20), QTime(0, 0, 0));
        b.window.Timer1_Timer();
        QCOMPARE(b.window.Image12->isHidden(), !colonHidden);
        // The last date digit goes from 9 to 0 and the first hour digit from 2 to 0, so one tick
        // redraws both date and clock.
        QCOMPARE(shownKey(b.window.Image10[7]), b.window.Image8[0].cacheKey());
        QCOMPARE(shownKey(b.window.Image7[0]), b.window.Image5[0].cacheKey());
        QCOMPARE(lamp(0), frmDesign::RedLit);
        for (int k = 1; k < 7; ++k)
            QCOMPARE(lamp(k), frmDesign::UnlitLamp);
        b.window.Timer1_Timer();
        QCOMPARE(b.window.Image12->isHidden(), colonHidden);
        // The colon changes on every tick, so at 500 ms it is on for half a second and off for
        // half a second.
        QCOMPARE(b.window.Timer1->interval(), 500);
        QVERIFY(b.window.Timer1->isActive());
    }

    void trayRetriesAndRestore()
    {
        PlayerBench b;
        b.show();
        b.window.HideToTray();
        QVERIFY(b.window.isHidden());
        QCOMPARE(b.tray.adds, 1);
        QCOMPARE(b.ctx().ini.get(settings::HiddenInTray), QStringLiteral("1"));
        // The icon is added again on later ticks even though the first add worked, so the number
        // of adds grows with each tick.
        QVERIFY(b.window.timHideRetry->isActive());
        b.window.timHideRetry_Timer();
        QCOMPARE(b.tray.adds, 2);

        // A right press on the icon restores; the retry count is not reset.
        b.tray.pressed();
        QVERIFY(b.window.isVisible());
        QVERIFY(!b.window.timHideRetry->isActive());
        QCOMPARE(b.log.calls, QStringList { QStringLiteral("tray remove") });
        QCOMPARE(b.ctx().ini.get(settings::HiddenInTray), QStringLiteral("0"));

        b.window.HideToTray();
        // Three re-adds are allowed in all and the first hiding used one. So this hiding adds once
        // (3), two ticks add again (4 and 5), and the third tick only stops the timer.
        for (int tick = 0; tick < 3; ++tick)
            b.window.timHideRetry_Timer();
        QCOMPARE(b.tray.adds, 5); // two re-adds, then the timer stops
        QVERIFY(!b.window.timHideRetry->isActive());
        // The tray is available here, so the window stays hidden when the retries end.
        QVERIFY(b.window.isHidden());
    }

    // Without a notification area the window comes back once the retries end.
    void noNotificationAreaBringsTheWindowBack()
    {
        PlayerBench b;
        b.tray.available = false;
        b.show();
        b.window.HideToTray();
        // HideToTray makes the first attempt and these three ticks the second to fourth; the
        // window must stay hidden throughout.
        for (int tick = 0; tick < 3; ++tick) {
            b.window.timHideRetry_Timer();
            QVERIFY(b.window.isHidden());
        }
        // The fourth tick adds nothing more. It gives up, shows the window and clears the saved
        // hidden state, so the program does not stay out of reach.
        b.window.timHideRetry_Timer();
        QCOMPARE(b.tray.adds, 4);
        QVERIFY(b.window.isVisible());
        QCOMPARE(b.ctx().ini.get(settings::HiddenInTray), QStringLiteral("0"));
    }

    void draggingTheSurfaceMovesTheWindow()
    {
        PlayerBench b;
        b.show();
        b.window.move(100, 100);
        // Read back rather than taken as (100, 100), since the display may place the window
        // elsewhere.
        const QPoint start = b.window.pos();
        sendMouse(&b.window, QEvent::MouseButtonPress, Qt::RightButton, QPoint(5, 5));
        // From (5, 5) to (25, 15) is 20 right and 10 down, and the window has to move by just that
        // much.
        sendMouse(&b.window, QEvent::MouseMove, Qt::RightButton, QPoint(25, 15));
        QCOMPARE(b.window.pos(), start + QPoint(20, 10));
        sendMouse(&b.window, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(25, 15));
        // With no button held, movement after the release must not drag any further.
        sendMouse(&b.window, QEvent::MouseMove, Qt::NoButton, QPoint(60, 60));
        QCOMPARE(b.window.pos(), start + QPoint(20, 10));
    }

    void listenerPictures_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("shown"); // -1: none
        QTest::newRow("3 to 0") << QStringList { "3", "0" } << -1;
        // One listener shows picture 0, two show picture 1, and five show picture 2. Zero shows
        // none, and an empty caption leaves the picture as it was.
        QTest::newRow("0 to 5") << QStringList { "0", "5" } << 2;
        QTest::newRow("1") << QStringList { "1" } << 0;
        QTest::newRow("2") << QStringList { "2" } << 1;
        QTest::newRow("empty keeps") << QStringList { "2", "" } << 1;
    }
    void listenerPictures()
    {
        QFETCH(QStringList, captions);
        QFETCH(int, shown);
        PlayerBench b;
        // The captions are applied one after another and only the state after the last one is
        // checked.
        for (const QString &c : captions)
            b.window.lblConnection_Change(c);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(!b.window.Picture2[i]->isHidden(), i == shown);
    }

    void statusMirrors()
    {
        PlayerBench b;
        // The tests change the model only. The window must follow each change at once, as the
        // checks come straight after without returning to the event loop.
        StatusModel &status = b.ctx().status;
        auto colour = [](QLabel *l) { return l->palette().color(QPalette::WindowText); };
        status.setOnAir(true);
        QCOMPARE(colour(b.window.Label6), frmDesign::RedLit);
        status.setOnAir(false);
        QCOMPARE(colour(b.window.Label6), frmDesign::RedUnlit);
        status.setRecording(true);
        QCOMPARE(colour(b.window.Label7), frmDesign::RedLit);
        status.setRecording(false);
        QCOMPARE(colour(b.window.Label7), frmDesign::RedUnlit);
        status.setListeners(2);
        QVERIFY(!b.window.Picture2[1]->isHidden());
        status.setListeners(0);
        QVERIFY(b.window.Picture2[1]->isHidden());

        // Every change of the Internet line shows, the waiting text among them,
        // each with both lines in the tooltip.
        for (const QString &wan : { QStringLiteral("グローバルIPアドレス取得中..."),
                 QStringLiteral("http://203.0.113.5:3031/") }) {
            status.setWanAddress(wan);
            QCOMPARE(b.window.Label9->text(), wan);
            QCOMPARE(b.window.Label9->toolTip(),
                QStringLiteral("LAN：http://192.168.1.2:3031/  WAN：") + wan);
        }
        // The tooltip follows the Internet line only.
        status.setLanAddress(QStringLiteral("取得できませんでした"));
        // The new LAN text is not taken over by itself; the tooltip keeps the address it had when
        // the Internet line last changed.
        QCOMPARE(b.window.Label9->toolTip(),
            QStringLiteral("LAN：http://192.168.1.2:3031/  WAN：http://203.0.113.5:3031/"));
    }

    // The rounded body is the window's shape: no square corners around it.
    void windowHasTheShapeOfTheBody()
    {
        PlayerBench b;
        const QRegion shape = b.window.mask();
        const int w = b.window.width();
        const int h = b.window.height();
        for (const QPoint corner :
            { QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1) })
            QVERIFY2(!shape.contains(corner),
                qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        // The middle of each side belongs to the shape, so the body reaches all four edges and
        // only the corners are cut away.
        for (const QPoint edge :
            { QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1) })
            QVERIFY(shape.contains(edge));
    }

    // Every key is reached with Tab, shows a ring then, and Space or Enter press it.
    void keysWorkFromTheKeyboard()
    {
        PlayerBench b;
        b.show();
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QList<QWidget *> reached;
        // More Tab presses than there are keys, so the focus goes round. Widgets already seen are
        // skipped, which leaves the list in the order first reached.
        for (int i = 0; i < 40; ++i) {
            QWidget *focused = QApplication::focusWidget();
            if (focused && !reached.contains(focused))
                reached << focused;
            QTest::keyClick(focused ? focused : &b.window, Qt::Key_Tab);
        }
        // The expected Tab order. Command9[0] is missing because the window is not muted and that
        // button is hidden.
        QList<QWidget *> keys { b.window.Command8, b.window.Command7 };
        keys << QList<QWidget *>(b.window.Option1.begin(), b.window.Option1.end())
             << b.window.Command10 << b.window.Command2 << b.window.Command9[1] << b.window.Command3
             << b.window.Command4 << b.window.Command6 << b.window.Command1;
        QCOMPARE(reached, keys);

        const QImage plain = b.window.Command1->grab().toImage();
        // The focus is given with the reason a Tab press would have, as the ring is tied to
        // reaching a key that way.
        b.window.Command1->setFocus(Qt::TabFocusReason);
        QVERIFY2(b.window.Command1->grab().toImage() != plain, "no focus mark");

        QTest::keyClick(b.window.Command1, Qt::Key_Space);
        QCOMPARE(b.log.calls, QStringList { QStringLiteral("showSettingsWindow") });
        b.ctx().ini.put(settings::WebPort, QStringLiteral("3031"));
        // Key_Return is the main Enter key; the keypad's Key_Enter is tried on the preset below,
        // so both are covered.
        QTest::keyClick(b.window.Command6, Qt::Key_Return);
        QCOMPARE(b.shell.opened, QStringList { QStringLiteral("http://127.0.0.1:3031") });

        // A preset: Space selects it and asks for the tune; once it is tuned,
        // Enter on it stops, as a second click does.
        b.log.calls.clear();
        QTest::keyClick(b.window.Option1[3], Qt::Key_Space);
        QVERIFY(b.window.Option1[3]->isChecked());
        QCOMPARE(
            b.log.calls.value(1), QStringLiteral("fetch http://127.0.0.1:3031/default.asp?A4=AM4"));
        QVERIFY(!b.window.bPresetClicked);
        // The fake fetcher tunes nothing, so the result of a successful tune is set by hand.
        // Without it the next press would find another iCurPreset and stop nothing.
        b.ctx().iCurPreset = 3;
        b.log.calls.clear();
        QTest::keyClick(b.window.Option1[3], Qt::Key_Enter);
        QVERIFY(!b.window.Option1[3]->isChecked());
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("player close"), QStringLiteral("stopEncoder") }));
        QCOMPARE(b.ctx().iCurPreset, -1);
    }

    // The selected preset is the tuned station: it stays selected when the stream
    // ends by itself (the radio stays tuned), only its lamp dims; record-now then
    // records that station, and a press on it still puts it out.
    void selectedPresetOutlivesTheStream()
    {
        PlayerBench b;
        b.show();
        // Makes the fake encoder stop end the on-air state too, because the preset's lamp follows
        // that state.
        b.services.onStopEncoder = [&b] { b.ctx().status.setOnAir(false); };
        PresetButton *fm3 = b.window.Option1[10];
        // Reference picture: the button must differ from this while selected and match it again
        // once put out.
        const QImage unselected = fm3->grab().toImage();
        QTest::mouseClick(fm3, Qt::LeftButton);
        // These three lines stand for a successful tune, which the fake fetcher does not carry
        // out.
        b.ctx().iCurPreset = 10;
        b.ctx().bEncoding = true;
        b.ctx().status.setOnAir(true);
        const QImage onAir = fm3->grab().toImage();

        // The idle stop, a timed recording's end or sleep: the encoder stops.
        b.ctx().bEncoding = false;
        b.ctx().status.setOnAir(false);
        QVERIFY(fm3->isChecked());
        QCOMPARE(b.ctx().iCurPreset, 10);
        const QImage tunedOnly = fm3->grab().toImage();
        QVERIFY2(tunedOnly != onAir, "no dimmer look without the stream");
        QVERIFY2(tunedOnly != unselected, "looks unselected");

        b.log.calls.clear();
        answerTitleDialog(QStringLiteral("夜の番組"), true);
        b.window.Command10_Click();
        QVERIFY(b.program.messages.shown.isEmpty());
        // No "stopEncoder" this time, unlike when recording starts during a stream, because
        // bEncoding is already false.
        QCOMPARE(b.log.calls,
            QStringList(
                { QStringLiteral("player close"), QStringLiteral("ManualRecording 夜の番組"),
                    QStringLiteral("player url http://127.0.0.1:3032") }));
        b.ctx().status.setOnAir(true);
        // With the station on air again the lamp must return to exactly its earlier full look.
        QCOMPARE(fm3->grab().toImage(), onAir);

        // The recording is stopped: still tuned; a press on the button puts it out.
        b.ctx().status.setOnAir(false);
        QVERIFY(fm3->isChecked());
        b.log.calls.clear();
        // The tuned preset alone decides this press: bEncoding is false, and still the player is
        // closed, the encoder stop is called and the button goes out.
        QTest::mouseClick(fm3, Qt::LeftButton);
        QVERIFY(!fm3->isChecked());
        QCOMPARE(b.ctx().iCurPreset, -1);
        QCOMPARE(b.log.calls,
            QStringList({ QStringLiteral("player close"), QStringLiteral("stopEncoder") }));
        QCOMPARE(fm3->grab().toImage(), unselected);
    }
};

QTEST_MAIN(PlayerWindowTest)
#include "tst_playerwindow.moc"
