// The settings window's controls: Apply, port checks, preset boxes, quality, addresses, names.
#include "app/frmstations.h"
#include "app/qtmessageboxes.h"
#include "app/startfixture.h"
#include "app/uilanguage.h"
#include "platform/encoder/wmencoder.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

namespace
{

// Opens without the Text flag, so line ends come back as stored. The check for
// "[WebServer]\r\nPort=\r\n" in allProbePortsBusy depends on that. A file that cannot be opened
// reads as an empty array.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Reads the limit under an empty value name, the same one connectionLimit writes "7" to. With
// nothing stored the result is empty, which captionsAndValuesShowWhole relies on.
QString registryLimit(AppContext &ctx)
{
    return ctx.reg.RegReadString(
        RegistryStore::HKEY_CLASSES_ROOT, wmencregistry::MaxClientConnectionsKey, QString());
}

// Chooses an entry from a combo box's list as a user would: with the keyboard
// on the closed box, which moves to the entry and reports the choice.
void choose(QComboBox *box, int index)
{
    box->setFocus();
    const int from = box->currentIndex() < 0 ? -1 : box->currentIndex();
    if (index == from) {
        QTest::keyClick(box, Qt::Key_Up);
        QTest::keyClick(box, Qt::Key_Down);
        return;
    }
    // Each key press moves one entry, so entries in between are chosen and reported too: from 0 to
    // 2 the box passes through 1. A caller must make sure that no entry on the way triggers a
    // message.
    for (int i = from; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    for (int i = from; i > index; --i)
        QTest::keyClick(box, Qt::Key_Up);
    // A failed QCOMPARE here records the failure but returns only from this helper; the calling
    // test runs on.
    QCOMPARE(box->currentIndex(), index);
}

// A program started once (first start) and once more, so that Apply is disabled.
struct LaterStart {
    // Leaves the window shown, Apply disabled and the record folder inside the test program's own
    // directory. Tests that look at Apply or count messages start from this state.
    LaterStart()
    {
        {
            // The inner scope destroys the first Start before the second is built. Both use the
            // same TestProgram, so what the first run stored is there for the second.
            Start first(p);
            first.run();
        }
        // Drops the messages of the first start, so that tests can compare the number shown with 0
        // or 1.
        p.messages.shown.clear();
        s = std::make_unique<Start>(p);
        s->run();
        s->settings.txtLoc->setText(p.path("rec"));
        // Comes after the folder text is set, so whatever that edit does to the Apply state is
        // cleared as well.
        p.context->status.setApplyPending(false);
        s->settings.show();
        s->settings.activateWindow();
    }
    frmMain &w() { return s->settings; }
    IniEdit &ini() { return p.context->ini; }

    // Must stay declared before s. Members are destroyed in reverse order, so the Start goes
    // first, while the TestProgram it was built on still exists.
    TestProgram p;
    std::unique_ptr<Start> s;
};

} // namespace

// Each test builds its own program, mostly through LaterStart, so settings, registry and fake
// subsystems do not carry over from one to the next. Two steps act on the whole process instead:
// the standard path test mode, and the language installed on the application object by
// limitQuestionButtonsReadAsItsTextSays.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points Qt's standard locations to separate test directories, so a run does not
    // touch the user's own files there. It has to be on before a program is started.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Fills the controls, clicks Apply once, then compares the ini file, the record folder and the
    // calls counted by the fake subsystems.
    void applySavesEverything()
    {
        LaterStart t;
        frmMain &w = t.w();
        w.Combo1->setEditText("Test_Tone");
        // Index 2 is the model that is stored as "RM", not as its number or its shown text.
        w.Combo2->setCurrentIndex(2);
        w.Combo3->setEditText("Windows Media Audio 9 (64 Kbps)");
        w.Combo4->setEditText("4001");
        w.Combo5->setEditText("4002");
        // A limit of 1 raises no question, which the check for an empty message list at the end
        // needs.
        w.Combo6->setEditText("1");
        w.txtUser->setText("ユーザー");
        w.txtPass->setText("秘密の言葉");
        w.chkSleep->setChecked(true);
        w.bLoading = true; // the account dialog is not this test's subject
        w.chkWakeUp->setChecked(true);
        w.bLoading = false;
        // Boxes 0 to 7 hold AM1 to AM8 and boxes 8 to 15 hold FM1 to FM8, so index 0 is saved as
        // AM1 and index 15 as FM8.
        w.Text1[0]->setText("999");
        w.Text1[15]->setText("90.1");
        // Has several levels that do not exist yet and a trailing slash. Apply has to create the
        // whole path and store it without the slash.
        w.txtLoc->setText(t.p.path("rec/a/b/c/"));
        w.Command1->click();

        IniEdit &ini = t.ini();
        QCOMPARE(ini.GetIni("Device", "Version"), QString("RM"));
        QCOMPARE(ini.GetIni("Device", "Audio"), QString("Test_Tone"));
        QCOMPARE(ini.GetIni("Audio", "Quality"), QString("Windows Media Audio 9 (64 Kbps)"));
        QCOMPARE(ini.GetIni("WebServer", "Port"), QString("4001"));
        QCOMPARE(ini.GetIni("Streaming", "Port"), QString("4002"));
        QCOMPARE(ini.GetIni("Auth", "User"), QString("ユーザー"));
        const QString stored = ini.GetIni("Auth", "Pass");
        // The protected form is not compared with a fixed text; it is only recognised as protected
        // and then turned back into the password with the same secrets object.
        QVERIFY(SecretProtector::isProtected(stored));
        QCOMPARE(t.p.secrets.unprotect(stored), QString("秘密の言葉"));
        QCOMPARE(ini.GetIni("Power", "Sleep"), QString("1"));
        QCOMPARE(ini.GetIni("Power", "WakeUp"), QString("1"));
        QCOMPARE(ini.GetIni("Preset", "AM1"), QString("999"));
        QCOMPARE(ini.GetIni("Preset", "FM8"), QString("90.1"));
        // A preset nobody edited is written with the value its box already showed.
        QCOMPARE(ini.GetIni("Preset", "FM1"), QString("83.6"));
        QCOMPARE(ini.GetIni("UPnP", "Active"), QString("1"));
        QCOMPARE(ini.GetIni("Files", "Location"), t.p.path("rec/a/b/c"));
        QVERIFY(QFileInfo(t.p.path("rec/a/b/c")).isDir());
        // The folder check may leave no file behind in the folder it has just made.
        QVERIFY(QDir(t.p.path("rec/a/b/c")).isEmpty());
        // The list must hold one name and one password, so the credentials were handed over
        // exactly once, in plain form.
        QCOMPARE(t.s->subsystems.credentials, QStringList({ "ユーザー", "秘密の言葉" }));
        FakeSubsystems &sub = t.s->subsystems;
        // Apply removes the old port mapping once and arms a new one once. The counters do not
        // show in which order.
        QCOMPARE(sub.removals, 1);
        QCOMPARE(sub.mappingArms, 1);
        QCOMPARE(sub.webStarts, 1);
        QVERIFY(!w.Command1->isEnabled());
        QVERIFY(t.p.messages.shown.isEmpty());
    }

    // A user's click on a power box: the sleep-after box arms Apply and leaves the
    // saving to it; the deny-sleep box writes its key at once and arms nothing.
    void powerBoxClicks_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("armsApply");
        QTest::addColumn<QString>("keyWrittenAtOnce");
        QTest::newRow("sleep after a recording") << "chkSleep" << true << "";
        QTest::newRow("deny sleep") << "chkDenySleep" << false << "DenySleep";
    }
    // Runs once for each box. Neither box may change the stored Sleep key by a click; only Apply
    // writes that one.
    void powerBoxClicks()
    {
        QFETCH(QString, box);
        QFETCH(bool, armsApply);
        QFETCH(QString, keyWrittenAtOnce);
        LaterStart t;
        frmMain &w = t.w();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCheckBox *check = box == "chkSleep" ? w.chkSleep : w.chkDenySleep;
        const QString sleepSaved = t.ini().GetIni("Power", "Sleep");
        // Two clicks cover both directions, ticking and unticking, whatever state the box starts
        // in.
        for (int click = 0; click < 2; ++click) {
            // Reset in each round, or the second click would find Apply still enabled by the first
            // and prove nothing.
            w.context().status.setApplyPending(false);
            // The expected state is worked out before the click, since the click itself flips the
            // box.
            const bool ticked = !check->isChecked();
            QTest::mouseClick(check, Qt::LeftButton);
            QCOMPARE(check->isChecked(), ticked);
            QCOMPARE(w.Command1->isEnabled(), armsApply);
            if (!keyWrittenAtOnce.isEmpty())
                QCOMPARE(t.ini().GetIni("Power", keyWrittenAtOnce), QString(ticked ? "1" : "0"));
        }
        QCOMPARE(t.ini().GetIni("Power", "Sleep"), sleepSaved);
    }

    void samePortsRefused()
    {
        LaterStart t;
        frmMain &w = t.w();
        // The refusal puts Combo4 back to its entry 0 and Combo5 to its entry 1, so the list needs
        // at least two ports.
        QVERIFY(w.Combo4->count() >= 2);
        w.Combo4->setEditText("3031");
        w.Combo5->setEditText("3031");
        // click() on a disabled button does nothing, and setting the text from code does not arm
        // Apply. Without this line the refusal would never be reached.
        w.context().status.setApplyPending(true);
        // The whole file is compared byte for byte afterwards, which shows that a refused Apply
        // writes no setting at all, not just no port.
        const QByteArray before = readAll(t.p.path("setting.ini"));
        w.Command1->click();
        QCOMPARE(t.p.messages.shown.size(), 1);
        QCOMPARE(t.p.messages.shown[0].text,
            QString("ウェブサーバーとストリーミングに同じポート番号は指定できません"));
        QCOMPARE(t.p.messages.shown[0].icon, MessageRequest::Exclamation);
        QCOMPARE(w.Combo4->currentText(), w.Combo4->itemText(0));
        QCOMPARE(w.Combo5->currentText(), w.Combo5->itemText(1));
        QCOMPARE(readAll(t.p.path("setting.ini")), before);
        // Apply stays enabled after the refusal, so the user can correct the ports and try again.
        QVERIFY(w.Command1->isEnabled());
        QCOMPARE(t.s->subsystems.webStarts, 0);
    }

    void connectionLimit_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saved");
        // The registry holds "7" before each case.
        QTest::newRow("5, yes") << "5" << true << int(MessageAnswer::Yes) << "5";
        // Answering No does not cancel Apply: the limit becomes 1 and is saved.
        QTest::newRow("5, no") << "5" << true << int(MessageAnswer::No) << "1";
        QTest::newRow("1") << "1" << false << 0 << "1";
        // Even a confirmed 60 is not taken; the 7 from the registry stays. Text that is not a
        // number and empty text also fall back to 7, but without a question.
        QTest::newRow("60") << "60" << true << int(MessageAnswer::Yes) << "7";
        QTest::newRow("abc") << "abc" << false << 0 << "7";
        QTest::newRow("empty") << "" << false << 0 << "7";
    }
    void connectionLimit()
    {
        QFETCH(QString, limit);
        QFETCH(bool, asked);
        QFETCH(int, answer);
        QFETCH(QString, saved);
        LaterStart t;
        // Written after the start, so the 7 is what Apply finds in the registry. The box gets its
        // own text below.
        t.p.context->reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT,
            wmencregistry::MaxClientConnectionsKey, QString(), "7");
        frmMain &w = t.w();
        w.Combo6->setEditText(limit);
        // The answer has to be queued before Apply runs, because the question is asked and
        // answered inside that call. Rows that expect no question queue nothing, so their 0 is
        // unused.
        if (asked)
            t.p.messages.answers << MessageAnswer(answer);
        // Calls the handler directly. LaterStart leaves the button disabled, and a click on it
        // would be ignored.
        w.Command1_Click();
        QCOMPARE(t.p.messages.shown.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(t.p.messages.shown[0].buttons, MessageRequest::YesNo);
            QCOMPARE(t.p.messages.shown[0].icon, MessageRequest::Question);
            QVERIFY(
                t.p.messages.shown[0].text.startsWith("同時接続数が 1 以上に設定されています。"));
            // Two line breaks, so the question is laid out on three lines.
            QCOMPARE(t.p.messages.shown[0].text.count("\r\n"), 2);
        }
        // Registry, ini file and box must agree afterwards, also when the typed limit was
        // replaced.
        QCOMPARE(registryLimit(*t.p.context), saved);
        QCOMPARE(t.ini().GetIni("Streaming", "MaxConnection"), saved);
        QCOMPARE(w.Combo6->currentText(), saved);
    }

    // The limit question asks for 'はい' or 'いいえ': its buttons read so, as Qt's
    // standard buttons do once the program has loaded its language at start.
    void limitQuestionButtonsReadAsItsTextSays()
    {
        // Must come before the box is built, since a standard button gets its caption when it is
        // created.
        uilanguage::install(*QCoreApplication::instance());
        LaterStart t;
        QtMessageBoxes boxes(t.p.help);
        // Replaces the recording fake by real message boxes, because the captions exist only on
        // real buttons.
        t.p.context->platform.messages = &boxes;
        frmMain &w = t.w();
        w.Combo6->setEditText("3");
        QString text;
        QMap<QString, QString> captions; // button role -> caption without its mnemonic
        // Set up before Apply runs: the modal box blocks that call in its own event loop, and the
        // timer fires inside that loop. The locals captured by reference are still alive then.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            for (auto [button, role] :
                { std::pair { QMessageBox::Yes, "yes" }, std::pair { QMessageBox::No, "no" } }) {
                QVERIFY(box->button(button));
                // Removes a mnemonic in either form: "はい(&Y)" becomes "はい", and "&Yes" becomes
                // "Yes".
                captions[role] = box->button(button)->text().remove(
                    QRegularExpression(QStringLiteral("\\(&.\\)|&")));
            }
            QCOMPARE(box->buttons().size(), 2);
            // Closes the box and so lets the blocked Command1_Click return. Without it the test
            // would hang.
            box->button(QMessageBox::No)->click();
        });
        w.Command1_Click();
        QVERIFY(text.startsWith("同時接続数が 1 以上に設定されています。"));
        QCOMPARE(captions.value("yes"), QString("はい"));
        QCOMPARE(captions.value("no"), QString("いいえ"));
        // The question quotes each caption in single quotes, so text and buttons cannot drift
        // apart unnoticed.
        for (const QString &caption : captions)
            QVERIFY2(text.contains("'" + caption + "'"), qPrintable(caption));
        QCOMPARE(registryLimit(*t.p.context), QString("1")); // the No button answered
    }

    // With the box unticked Apply still removes the existing mapping, but arms no new one.
    void mappingBoxUnticked()
    {
        LaterStart t;
        t.w().Check1->setChecked(false);
        t.w().Command1_Click();
        QCOMPARE(t.s->subsystems.removals, 1);
        QCOMPARE(t.s->subsystems.mappingArms, 0);
        QCOMPARE(t.ini().GetIni("UPnP", "Active"), QString("0"));
    }

    // A model text that matches no entry is not an error: the stored "2" survives and the rest of
    // Apply completes, as the disabled button shows.
    void unknownModelTextKeepsStoredModel()
    {
        LaterStart t;
        t.ini().PutIni("Device", "Version", "2");
        t.w().Combo2->setEditText("radio SHARK 3");
        t.w().Command1_Click();
        QCOMPARE(t.ini().GetIni("Device", "Version"), QString("2"));
        QVERIFY(!t.w().Command1->isEnabled());
    }

    // An empty port is a valid setting that means no web server is started. The other settings are
    // still applied.
    void emptyWebPortStartsNoServer()
    {
        LaterStart t;
        t.w().Combo4->setEditText("");
        t.w().txtUser->setText("other");
        t.w().Command1_Click();
        QVERIFY(t.ini().GetIni("WebServer", "Port").isEmpty());
        QCOMPARE(t.s->subsystems.webStarts, 0);
        // The server that still listens checks the new credentials.
        QCOMPARE(t.s->subsystems.credentials.value(0), QString("other"));
        QVERIFY(!t.w().Command1->isEnabled());
    }

    // Every probe port busy: both lists stay empty, and Apply saves the empty
    // ports (two empty boxes are not the same port) without starting a server.
    void allProbePortsBusy()
    {
        // Takes the 100 ports from 3031 to 3130 before the program starts, because the port lists
        // are filled during the start. LaterStart cannot be used here for that reason.
        QList<QTcpServer *> busy;
        for (quint16 port = 3031; port <= 3130; ++port) {
            auto *server = new QTcpServer(this);
            // A port that cannot be taken is already in use by something else and so is busy
            // anyway; its server object is simply dropped.
            if (server->listen(QHostAddress::Any, port))
                busy << server;
            else
                delete server;
        }
        TestProgram p;
        Start s(p);
        QVERIFY(s.run());
        // The ports are released once the lists have been filled. Apply below therefore works with
        // free ports but empty boxes.
        qDeleteAll(busy);
        QCOMPARE(s.settings.Combo4->count(), 0);
        QCOMPARE(s.settings.Combo5->count(), 0);
        QVERIFY(s.settings.Combo4->currentText().isEmpty());
        QVERIFY(s.settings.Combo5->currentText().isEmpty());
        s.settings.txtLoc->setText(p.path("rec"));
        p.messages.shown.clear();
        s.settings.Command1->click();
        QVERIFY(p.messages.shown.isEmpty());
        QVERIFY(p.context->ini.GetIni("WebServer", "Port").isEmpty());
        QVERIFY(p.context->ini.GetIni("Streaming", "Port").isEmpty());
        // GetIni alone would not tell an empty key from an absent one, so the raw bytes are
        // searched for the key itself.
        QVERIFY(readAll(p.path("setting.ini")).contains("[WebServer]\r\nPort=\r\n"));
        QCOMPARE(s.subsystems.webStarts, 0);
        QVERIFY(!s.settings.Command1->isEnabled());
    }

    // Models 0, 1 and 2 differ in the FM check: 0 refuses 83.5 and takes 83.6, 1 refuses 75.9 and
    // takes 76, and 2 takes even 120.04. AM is accepted at 1630 and refused at 529 and 1631. A
    // refused entry returns to the stored frequency.
    void presetBoxLeft_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        // Stored: AM1 594, FM1 83.6.
        QTest::newRow("AM 1630 accepted") << 0 << 0 << "1630"
                                          << "1630" << false;
        QTest::newRow("AM 1631 refused") << 0 << 0 << "1631"
                                         << "594" << true;
        QTest::newRow("AM 529 refused") << 0 << 0 << "529"
                                        << "594" << true;
        // AM drops the fraction and does not round: 594.9 becomes 594, not 595.
        QTest::newRow("AM 594.9 cut") << 0 << 0 << "594.9"
                                      << "594" << false;
        QTest::newRow("AM not a number") << 0 << 0 << "abc"
                                         << "594" << true;
        QTest::newRow("FM white 83.6") << 8 << 0 << "83.6"
                                       << "83.6" << false;
        QTest::newRow("FM white 83.5") << 8 << 0 << "83.5"
                                       << "83.6" << true;
        QTest::newRow("FM shark2 76") << 8 << 1 << "76"
                                      << "76" << false;
        QTest::newRow("FM shark2 75.9") << 8 << 1 << "75.9"
                                        << "83.6" << true;
        QTest::newRow("FM 100.06 rounds") << 8 << 1 << "100.06"
                                          << "100.1" << false;
        // 100.25 and 100.75 are exact in binary, so they are true ties: the first goes down to the
        // even digit 2, the second up to the even digit 8.
        QTest::newRow("FM half to even down") << 8 << 1 << "100.25"
                                              << "100.2" << false;
        QTest::newRow("FM half to even up") << 8 << 1 << "100.75"
                                            << "100.8" << false;
        // The typed value is checked, not the rounded one: 108.04 is refused and not quietly
        // turned into 108.
        QTest::newRow("FM 108.04 refused") << 8 << 0 << "108.04"
                                           << "83.6" << true;
        QTest::newRow("FM 90 stays") << 8 << 0 << "90"
                                     << "90" << false;
        // Unchecked does not mean untouched: 120.04 is still rounded to one decimal and shown
        // without a trailing zero.
        QTest::newRow("FM Radio Mate unchecked") << 8 << 2 << "120.04"
                                                 << "120" << false;
    }
    // The check runs when the box loses the focus, so the test moves the focus into the box and on
    // to the next one. Setting the text alone would not trigger it.
    void presetBoxLeft()
    {
        QFETCH(int, index);
        QFETCH(int, model);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        LaterStart t;
        frmMain &w = t.w();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The model has to be set before the box is left, since it decides the FM range. Setting
        // it from code does not arm Apply, which the last check counts on.
        w.Combo2->setCurrentIndex(model);
        QLineEdit *box = w.Text1[index];
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        box->setText(typed);
        w.Text1[index + 1]->setFocus(Qt::TabFocusReason); // leaves the box
        QTRY_VERIFY(!box->hasFocus());
        QCOMPARE(box->text(), shown);
        QCOMPARE(t.p.messages.shown.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(t.p.messages.shown[0].text, QString("設定可能な周波数の範囲を超えています。"));
        // A change of the text arms Apply.
        QCOMPARE(w.Command1->isEnabled(), typed != (index < 8 ? "594" : "83.6"));
    }

    // Typing into a box changes nothing until Apply; a click or a choice arms it.
    void typingVersusClicking()
    {
        LaterStart t;
        frmMain &w = t.w();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Combo5 is left out on purpose: with 4077 in both port boxes Apply would refuse to save.
        // Selecting the old text first makes the keys replace it.
        for (QComboBox *box : { w.Combo1, w.Combo3, w.Combo4, w.Combo6 }) {
            box->setFocus(Qt::TabFocusReason);
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), "4077");
        }
        w.txtUser->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(w.txtUser, "x");
        QVERIFY(!w.Command1->isEnabled());
        // A mouse click into the password box is enough to arm Apply, though no text is changed.
        QTest::mouseClick(w.txtPass, Qt::LeftButton);
        QVERIFY(w.Command1->isEnabled());
        w.Command1->click();
        QCOMPARE(t.ini().GetIni("WebServer", "Port"), QString("4077")); // typed, still saved
        QCOMPARE(t.ini().GetIni("Device", "Audio"), QString("4077"));
        QVERIFY(!w.Command1->isEnabled());
        // Back to an empty list, so that the one message counted below is the one about equal
        // ports.
        t.p.messages.shown.clear(); // the connection-limit question

        // Choosing an entry from a list arms Apply.
        choose(w.Combo6, 4);
        QVERIFY(w.Command1->isEnabled());
        w.context().status.setApplyPending(false);
        w.Combo5->setEditText("3999"); // no entry on the way is the same port
        choose(w.Combo4, 2);
        QVERIFY(w.Command1->isEnabled());
        w.context().status.setApplyPending(false);
        // The same port in both boxes: message, Apply keeps its state.
        w.Combo5->setEditText(w.Combo4->itemText(3));
        choose(w.Combo4, 3);
        QCOMPARE(t.p.messages.shown.size(), 1);
        QVERIFY(t.p.messages.shown[0].text.startsWith("ウェブサーバーとストリーミングに"));
        QVERIFY(!w.Command1->isEnabled());
        QTest::mouseClick(w.Check1, Qt::LeftButton);
        QVERIFY(w.Command1->isEnabled());
    }

    void readPresetKeepsApplyState_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("disabled") << false;
        QTest::newRow("enabled") << true;
    }
    // A changed preset text arms Apply, and ReadPreset changes such texts itself. It has to leave
    // the Apply state as it found it, enabled or disabled.
    void readPresetKeepsApplyState()
    {
        QFETCH(bool, enabled);
        LaterStart t;
        t.ini().PutIni("Preset", "FM3", "88.8");
        t.w().context().status.setApplyPending(enabled);
        t.w().ReadPreset();
        // FM3 is the third FM box, so its index is 8 + 2 = 10.
        QCOMPARE(t.w().Text1[10]->text(), QString("88.8"));
        QCOMPARE(t.w().Command1->isEnabled(), enabled);
    }

    // CheckRecordFolder is called directly here: it stores a usable folder by itself, without
    // Apply, and returns false with a message for one it cannot use.
    void recordFolderCheck()
    {
        LaterStart t;
        frmMain &w = t.w();
        // A file of the user named "test" is left alone.
        QDir().mkpath(t.p.path("mine"));
        QFile mine(t.p.path("mine/test"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("keep me");
        mine.close();
        w.txtLoc->setText(t.p.path("mine"));
        QVERIFY(w.CheckRecordFolder());
        QCOMPARE(readAll(t.p.path("mine/test")), QByteArray("keep me"));
        // The user's file must be the only one left, so the check may neither overwrite it nor
        // leave one of its own.
        QCOMPARE(QDir(t.p.path("mine")).entryList(QDir::Files), QStringList { "test" });
        QCOMPARE(t.ini().GetIni("Files", "Location"), t.p.path("mine"));
        // A folder that cannot be made (below a plain file) is refused.
        w.txtLoc->setText(t.p.path("mine/test/sub"));
        QVERIFY(!w.CheckRecordFolder());
        QCOMPARE(t.p.messages.shown.size(), 1);
        QCOMPARE(t.p.messages.shown[0].text,
            QString("録音ファイルの保存場所として指定したフォルダには書き込みができません。変更"
                    "してください"));
        // A refused folder is not stored; the last good one stays in force.
        QCOMPARE(t.ini().GetIni("Files", "Location"), t.p.path("mine"));
    }

    void deviceHintAndModelLabels()
    {
        TestProgram p;
        Start s(p);
        // Set before run(), so that the start can offer these two devices; the test then chooses
        // them by index.
        s.subsystems.devices = { "Mic", "ZL AM/FM Radio Device" };
        QVERIFY(s.run());
        frmMain &w = s.settings;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.context().status.setApplyPending(false);
        p.messages.shown.clear();
        choose(w.Combo1, 1);
        QCOMPARE(p.messages.shown.size(), 1);
        QVERIFY(p.messages.shown[0].text.startsWith("Radio Mateをお使いの場合に、"));
        QCOMPARE(p.messages.shown[0].text.count("\r\n"), 2);
        QCOMPARE(p.messages.shown[0].helpContext, 1);
        QVERIFY(w.Command1->isEnabled());
        choose(w.Combo1, 0);
        // The count stays at 1: choosing the ordinary device adds no hint.
        QCOMPARE(p.messages.shown.size(), 1);

        choose(w.Combo2, 0);
        // isVisibleTo asks whether the label would show with its window, so the result does not
        // depend on the window itself being visible. Model 0 shows the first range note and model
        // 2 the second.
        QVERIFY(w.Label22[0]->isVisibleTo(&w));
        QVERIFY(!w.Label22[1]->isVisibleTo(&w));
        choose(w.Combo2, 2);
        QVERIFY(!w.Label22[0]->isVisibleTo(&w));
        QVERIFY(w.Label22[1]->isVisibleTo(&w));
    }

    void qualityChoice()
    {
        LaterStart t;
        frmMain &w = t.w();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Combo3->addItems({ "MP3 128Kbps", "WMA 64" });
        // The fake turns down the MP3 entry and puts the WMA one in its place.
        t.s->subsystems.revertFor = "MP3 128Kbps";
        t.s->subsystems.revertTo = "WMA 64";
        choose(w.Combo3, 1);
        QCOMPARE(w.Combo3->currentText(), QString("WMA 64"));
        // A choice that was replaced does not arm Apply; the accepted one below does.
        QVERIFY(!w.Command1->isEnabled());
        choose(w.Combo3, 2);
        QVERIFY(w.Command1->isEnabled());
        QCOMPARE(t.s->subsystems.chosenQualities, QStringList({ "MP3 128Kbps", "WMA 64" }));
    }

    void addressButtons()
    {
        LaterStart t;
        frmMain &w = t.w();
        FakeSubsystems &sub = t.s->subsystems;
        sub.wan = "203.0.113.5";
        // The address uses the port as it stands in the box, without waiting for Apply.
        w.Combo4->setEditText("3050");
        w.cmdReNew->click();
        QCOMPARE(w.lblWanAddr->text(), QString("http://203.0.113.5:3050"));
        sub.wan = "Error";
        w.cmdReNew->click();
        QCOMPARE(w.lblWanAddr->text(), QString("取得できませんでした"));

        // Not listening yet: Apply runs first, then the LAN address opens.
        t.p.context->status.setLanAddress("http://192.168.0.2:3050");
        t.p.context->bWebListening = false;
        w.cmdTest->click();
        QCOMPARE(sub.webStarts, 1); // by Apply
        QCOMPARE(sub.opened, QStringList { "http://192.168.0.2:3050" });
        // The server already listens, so Apply is not run again and the start count stays at 1.
        // The LAN address holds the failure text, which gives a message and opens nothing.
        t.p.context->bWebListening = true;
        t.p.context->status.setLanAddress("取得できませんでした");
        w.cmdTest->click();
        QCOMPARE(sub.webStarts, 1);
        QCOMPARE(sub.opened.size(), 1);
        QCOMPARE(t.p.messages.shown.size(), 1);
        QCOMPARE(t.p.messages.shown[0].text, QString("IPアドレスの取得に失敗しました。"));
    }

    // The labels change inside the setter calls: the test compares right after each one, without
    // running the event loop.
    void statusLabelsFollowTheModel()
    {
        LaterStart t;
        frmMain &w = t.w();
        StatusModel &status = t.p.context->status;
        auto background = [](QLabel *l) { return l->palette().color(QPalette::Window); };
        QCOMPARE(w.lblEncState->text(), QString("待機中"));
        QCOMPARE(background(w.lblEncState), QColor(0, 255, 0));
        status.setOnAir(true);
        QCOMPARE(w.lblEncState->text(), QString("放送中"));
        QCOMPARE(background(w.lblEncState), QColor(255, 0, 0));
        status.setListeners(4);
        QCOMPARE(w.lblConnection->text(), QString("4"));
        status.setRecording(true);
        QCOMPARE(w.lblRecording->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        status.setRecording(false);
        QCOMPARE(w.lblRecording->palette().color(QPalette::WindowText), QColor(255, 255, 255));
        status.setApplyPending(true);
        QVERIFY(w.Command1->isEnabled());
    }

    void stationButtonOpensTheStationDialog()
    {
        LaterStart t;
        frmMain &w = t.w();
        t.ini().PutIni("Station-3", "Name", "ラジオ日本");
        bool shown = false;
        // Set up before the click, because the modal dialog holds that call until it is closed.
        // The timer then works the dialog from within its event loop.
        QTimer::singleShot(0, &w, [&] {
            auto *dialog = qobject_cast<frmStations *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Shows afterwards that the dialog really opened; a failed check inside the lambda
            // leaves only the lambda.
            shown = true;
            // The boxes count from 0 and the ini sections from 1: box 2 shows Station-3, and box 4
            // is saved as Station-5.
            QCOMPARE(dialog->txtStation[2]->text(), QString("ラジオ日本"));
            dialog->txtStation[4]->setText("ＦＭ五");
            dialog->cmdOK->click();
        });
        w.cmdStations->click();
        QVERIFY(shown);
        QCOMPARE(t.ini().GetIni("Station-5", "Name"), QString("ＦＭ五"));
        // Confirming also updates the player's button for that station at once, without a restart.
        QCOMPARE(t.s->player.Option1[4]->toolTip(), QString("ＦＭ五"));
    }

    void okAppliesPendingChangesAndHides()
    {
        LaterStart t;
        frmMain &w = t.w();
        w.Command4->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(t.s->subsystems.webStarts, 0); // nothing to apply
        w.show();
        w.Combo4->setEditText("3060");
        // Text set from code does not arm Apply, so the pending state is set by hand. Otherwise OK
        // would only hide the window, as in the first half.
        w.context().status.setApplyPending(true);
        w.Command4->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(t.s->subsystems.webStarts, 1);
        QCOMPARE(t.ini().GetIni("WebServer", "Port"), QString("3060"));
    }

    void everyControlNamedByItsCaption()
    {
        LaterStart t;
        frmMain &w = t.w();
        const QList<QPair<QWidget *, QString>> named = {
            { w.Combo1, "デバイス名" },
            { w.Combo2, "製品名" },
            { w.Combo3, "音質の設定" },
            { w.Combo4, "ウェブ" },
            { w.Combo5, "ストリーミング" },
            { w.Combo6, "ストリーミングへの同時接続数" },
            { w.txtUser, "ユーザー名" },
            { w.txtPass, "パスワード" },
            { w.txtLoc, "録音ファイルの保存場所" },
            { w.Text1[0], "AM1" },
            { w.Text1[15], "FM8" },
            { w.Command1, "適用" },
            { w.Command4, "OK" },
            { w.Check1, "UPnPを有効にしてルータにポートマッピングする　" },
            { w.chkSleep, "録音が完了したらパソコンを休止状態にする" },
        };
        // The names are compared exactly, including the trailing space of the mapping box.
        for (const auto &[widget, name] : named)
            QCOMPARE(widget->accessibleName(), name);
    }

    // Qualities that differ only at their end, range notes and the limit in
    // force are shown whole; no caption is cut or wrapped away.
    void captionsAndValuesShowWhole()
    {
        LaterStart t;
        frmMain &w = t.w();
        const QStringList qualities {
            "Windows Media Audio 8 for ISDN (Better than CD quality, 96 Kbps)",
            "Windows Media Audio 8 for ISDN (Better than CD quality, 128 Kbps)",
        };
        w.Combo3->clear();
        w.Combo3->addItems(qualities);
        w.Combo3->setCurrentIndex(1);
        // Shown again after the entries changed, so that the widths measured below belong to a
        // window laid out with the long texts.
        w.hide();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QFontMetrics metrics = w.Combo3->fontMetrics();
        // Measures the second entry, the longer of the two because of its extra digit; the two
        // differ only near their end, where a cut would hide the difference.
        QVERIFY(w.Combo3->lineEdit()->width() >= metrics.horizontalAdvance(qualities[1]));
        w.Combo3->showPopup();
        QAbstractItemView *list = w.Combo3->view();
        QVERIFY(list->viewport()->width() >= list->sizeHintForColumn(0));
        QCOMPARE(list->textElideMode(), Qt::ElideNone);
        w.Combo3->hidePopup();

        // A range note reads on one line: its place holds it without a break.
        for (QLabel *range : { w.Label20, w.Label22[0] }) {
            const QFontMetrics m = range->fontMetrics();
            // Lays the text out in the label's width with wrapping on. The result grows past the
            // height of 0 given here, so two line spacings or more mean that the text broke.
            const QRect laidOut = m.boundingRect(
                QRect(0, 0, range->contentsRect().width(), 0), Qt::TextWordWrap, range->text());
            QVERIFY2(laidOut.height() < 2 * m.lineSpacing(), qPrintable(range->text()));
        }
        for (QLabel *label : w.findChildren<QLabel *>()) {
            // Hidden labels, such as the range note of another model, and empty ones have nothing
            // that could be cut.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // A wrapping label needs enough height for its width, any other label enough width for
            // its text.
            const bool whole = label->wordWrap()
                ? label->height() >= label->heightForWidth(label->width())
                : label->width() >= label->sizeHint().width();
            QVERIFY2(whole, qPrintable(label->text()));
        }

        // Nothing stored: the box stays empty and shows the encoder's own limit.
        QVERIFY(registryLimit(*t.p.context).isEmpty());
        QCOMPARE(w.Combo6->currentText(), QString());
        QCOMPARE(w.Combo6->lineEdit()->placeholderText(), QString("5"));
    }

    // Screen readers read each status label's value with its caption.
    void valueLabelsGiveTheirValueToScreenReaders()
    {
        LaterStart t;
        frmMain &w = t.w();
        t.p.context->status.setLanAddress("http://192.168.0.9:3031");
        t.s->subsystems.wan = "203.0.113.5";
        w.Combo4->setEditText("3050");
        // The internet address is fetched by this button, unlike the other three labels, which
        // follow the status model.
        w.cmdReNew->click();
        t.p.context->status.setOnAir(true);
        t.p.context->status.setListeners(3);
        const QList<QPair<QLabel *, QPair<QString, QString>>> labels = {
            { w.lblWanAddr, { "インターネット", "http://203.0.113.5:3050" } },
            { w.lblLanAddr, { "LAN", "http://192.168.0.9:3031" } },
            { w.lblEncState, { "ステータス", "放送中" } },
            { w.lblConnection, { "聴取者数", "3" } },
        };
        for (const auto &[label, expected] : labels) {
            // The interface belongs to Qt's accessibility cache and must not be deleted here.
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(label);
            QVERIFY(reader);
            QCOMPARE(reader->text(QAccessible::Name), expected.first);
            QCOMPARE(reader->text(QAccessible::Description), expected.second);
        }
    }

    // The description is the text shown, also when the text is set through a plain
    // QLabel pointer, whose setText knows nothing of value labels.
    void valueLabelDescriptionFollowsEveryWriter()
    {
        LaterStart t;
        frmMain &w = t.w();
        const QList<QPair<QLabel *, QString>> labels { { w.lblWanAddr, "インターネット" },
            { w.lblLanAddr, "LAN" }, { w.lblEncState, "ステータス" },
            { w.lblConnection, "聴取者数" } };
        for (const auto &[label, caption] : labels) {
            // The empty value checks that the description is cleared with the text and does not
            // keep the previous value, while the name stays the caption.
            for (const QString &value : { caption + " の新しい値", QString() }) {
                label->setText(value);
                QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(label);
                QCOMPARE(reader->text(QAccessible::Description), value);
                QCOMPARE(reader->text(QAccessible::Name), caption);
            }
        }
    }
};

// Supplies a main function with an application object for the widgets. The moc include below is
// needed because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
