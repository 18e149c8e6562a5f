// Start-up and the settings window's end without windows: the order of their steps, what they show,
// when they stop.
#include "platform/instancelock.h"
#include "platform/secretprotector.h"
#include "settings/settingsexit.h"
#include "settings/settingswindowexit.h"
#include "settings/startup.h"
#include "settings/windowviews.h"
#include "support/fakes.h"
#include "support/fakesubsystems.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace
{

// Both windows as start-up and the end see them: every call in one log, with
// the status model's changes among them.
class FakeWindows : public SettingsView, public PlayerView
{
public:
    // The connections name no receiver object, so they last as long as the status model. Changes
    // land in the same list as the view calls, which lets a test check a status change against the
    // window steps around it.
    explicit FakeWindows(StatusModel &status)
    {
        // A bool passed to arg() comes out as 1 or 0, so the entries read "applyPending 1" and
        // "applyPending 0".
        QObject::connect(&status, &StatusModel::applyPendingChanged,
            [this](bool on) { log << QStringLiteral("applyPending %1").arg(on); });
        QObject::connect(&status, &StatusModel::lanAddressChanged,
            [this](const QString &line) { log << "lan " + line; });
        QObject::connect(&status, &StatusModel::wanAddressChanged,
            [this](const QString &line) { log << "wan " + line; });
    }

    QPoint windowPosition() const override { return position; }
    // Keeps the point as well as logging it, so a later windowPosition() reports where the window
    // was moved to.
    void moveWindow(const QPoint &p) override
    {
        position = p;
        log << QStringLiteral("move %1,%2").arg(p.x()).arg(p.y());
    }
    void showWindow() override { log << "show"; }
    void hideWindow() override { log << "hide"; }
    void restoreWindowState() override { log << "restore"; }
    // With no devices the entry is "devices " with its trailing space, which is what the
    // first-start test compares with.
    void addDevices(const QStringList &d) override { log << "devices " + d.join(','); }
    QString deviceText() const override { return device; }
    // Not logged, like the setters for user and password: a test that compares the whole log does
    // not see these calls and has to read the fields.
    void setDeviceText(const QString &text) override { device = text; }
    void showRadioModel(RadioModel m) override { log << QStringLiteral("model %1").arg(int(m)); }
    void showQualities(const QStringList &q, const QString &) override
    {
        log << "qualities " + q.join(',');
    }
    // The web port is kept because webPortText() has to give back what was shown, as the real text
    // box would. The list of choices is ignored.
    void showPorts(const QStringList &, const QString &web, const QString &streaming) override
    {
        webPort = web;
        log << "ports " + web + ',' + streaming;
    }
    QString webPortText() const override { return webPort; }
    QString user() const override { return userText; }
    void setUser(const QString &u) override { userText = u; }
    QString password() const override { return passwordText; }
    void setPassword(const QString &p) override { passwordText = p; }
    // Changes the password box like setPassword() but also records the text, so a test can tell a
    // password announced to the user from one merely filled in. The order log gets no entry.
    void putNewPassword(const QString &p) override
    {
        passwordText = p;
        newPasswords << p;
    }
    void tickSleep() override { log << "sleep"; }
    void tickWakeUp() override { log << "wake-up"; }
    void showDenySleep(bool ticked, bool enabled) override
    {
        log << QStringLiteral("deny-sleep %1 %2").arg(ticked).arg(enabled);
    }
    void showRecordingFolder(const QString &) override { log << "folder"; }
    void showPresets(const std::array<QString, PresetCount> &p) override
    {
        // The first and the sixteenth preset stand for the whole array, so the entry stays short
        // and still shows a shifted index.
        log << "presets " + p[0] + ',' + p[15];
    }
    void showConnectionLimit(const QString &limit) override { log << "limit " + limit; }
    void showMapping(bool ticked) override { log << QStringLiteral("mapping %1").arg(ticked); }

    void loadAndShow() override { log << "player"; }
    void showStation(const QString &frequency, const QString &name) override
    {
        log << "station " + frequency + ',' + name;
    }

    // Public and shared: ExitSteps writes into it by reference and Bench adds the web server's
    // start, so steps from different objects keep their true order.
    QStringList log;
    // Not zero, so a coordinate that start-up leaves alone can be told from one it sets: a stored
    // Left of 0 gives a move to x 10.
    QPoint position { 10, 20 };
    QString device = QStringLiteral("Default_Audio_Device");
    QString webPort;
    QString userText = QStringLiteral("radio");
    // The same word that shipInitialPassword() writes to defaults.ini. It counts as the shipped
    // password when that file is there; without it this is an ordinary password.
    QString passwordText = QStringLiteral("initial");
    QStringList newPasswords; // told to the user
};

// The rest of the program as the settings window's end sees it.
class ExitSteps : public SettingsWindowExit
{
public:
    // Holds a reference, so the list must outlive this object. Passing the log of FakeWindows puts
    // "hide" in its place among the steps recorded here.
    explicit ExitSteps(QStringList &log)
        : m_log(log)
    {
    }
    void TerminateByTitle(const QString &title) override { m_log << "terminate " + title; }
    bool denySleepHookInstalled() const override { return hook; }
    void StopDenySleep() override { m_log << "stop deny-sleep"; }
    void CloseDevice() override { m_log << "close device"; }
    // Only records the call and returns, so the test carries on and can check the log and the
    // settings afterwards.
    void endProcess() override { m_log << "end"; }
    bool hook = false;

private:
    QStringList &m_log;
};

// Members are built in the order of their declaration, not of the initializer list, and that order
// matters: windows and lock need p, and startup is handed windows and subsystems. The one
// FakeWindows object serves as both the settings view and the player view.
struct Bench {
    Bench()
        : windows(p.context->status)
        , lock(p.dir.path())
        , startup(*p.context, windows, windows, subsystems)
    {
        // Puts the web server's start into the windows' log, between the view calls. The lambda
        // holds this, so a Bench has to stay where it was built.
        subsystems.onWebStart = [this] { windows.log << "web server"; };
    }
    // The program ships "initial" as its password.
    void shipInitialPassword()
    {
        // Has to run before Form_Load. A failing QVERIFY leaves this helper but not the test that
        // called it, so callers check currentTestFailed() afterwards.
        QFile defaults(p.path("defaults.ini"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Auth]\r\nInitialPass=initial\r\n");
    }
    TestProgram p;
    FakeWindows windows;
    FakeSubsystems subsystems;
    InstanceLock lock;
    StartupSequence startup;
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the one
// with the same name before it. A plain helper must therefore stay out of this section.
class StartupSequenceTest : public QObject
{
    Q_OBJECT
private slots:
    void laterStartRunsItsStepsInOrder()
    {
        Bench b;
        IniEdit &ini = b.p.context->ini;
        // Initialize set to 1 makes this a later start. The other values each leave a trace in the
        // results: Sleep and WakeUp as ticks, Active as the mapping, the two ports, and the name
        // of Station-9 beside the frequency.
        for (const auto &[section, key, value] : std::initializer_list<std::array<QString, 3>> {
                 { "Setup", "Initialize", "1" }, { "Pos_M", "Top", "1500" },
                 { "Pos_M", "Left", "0" }, { "Power", "Sleep", "1" }, { "Power", "WakeUp", "1" },
                 { "UPnP", "Active", "1" }, { "WebServer", "Port", "80" },
                 { "Streaming", "Port", "3032" }, { "Station-9", "Name", "ＦＭ一" } })
            ini.PutIni(section, key, value);
        // Set beforehand so that start-up has something to clear; otherwise the "applyPending 0"
        // entry could not appear. Setting it writes an entry of its own, hence the clear that
        // follows.
        b.p.context->status.setApplyPending(true);
        b.windows.log.clear();
        b.subsystems.devices = { "Mic", "USB RadioSHARK" };
        b.subsystems.wan = "203.0.113.5";
        QVERIFY(b.startup.Form_Load(b.lock));
        // The stored position is in fifteenths of a pixel: Top 1500 / 15 = 100. Left 0 leaves the
        // x of 10 that the window had, giving "move 10,100". The waiting text must come before the
        // address found, and "restore" must be last.
        QCOMPARE(b.windows.log,
            QStringList({ "move 10,100", "player", "hide", "devices Mic,USB RadioSHARK", "model 0",
                "qualities quality", "ports 80,3032", "sleep", "wake-up", "deny-sleep 1 1",
                "folder", "presets 594,107.8", "limit ", "mapping 1", "web server",
                "applyPending 0", "station 83.6,ＦＭ一", "lan http://192.168.0.2",
                "wan グローバルIPアドレス取得中...", "wan http://203.0.113.5", "restore" }));
        // No defaults.ini was written here, so "initial" is not recognised as the shipped password
        // and goes to the web server unchanged.
        QCOMPARE(b.subsystems.credentials, QStringList({ "radio", "initial" }));
        QCOMPARE(b.subsystems.terminated, QStringList { "Transcodo" });
        // Follows from Active being 1 in the UPnP section.
        QCOMPARE(b.subsystems.mappingArms, 1);
        QCOMPARE(b.subsystems.profileInstalls, 2);
    }

    void firstStartShowsTheWindowAndLeavesApplyPending()
    {
        Bench b;
        b.p.osVersion.record = { 6, 0, 6000, 2 }; // "VISTA": the deny-sleep box is disabled
        b.p.context->ini.PutIni("Auth", "User", "ユーザー");
        // Stored in protected form, while the credentials checked below are plain text: start-up
        // has to decode it on the way.
        b.p.context->ini.PutIni("Auth", "Pass", b.p.secrets.protect("秘密").value_or(QString()));
        QVERIFY(b.startup.Form_Load(b.lock));
        const QStringList &log = b.windows.log;
        // Nothing stored: the window stays where the window manager puts it.
        QCOMPARE(log.mid(0, 3), QStringList({ "player", "show", "devices " }));
        QVERIFY(log.contains("deny-sleep 0 0"));
        // The first start does not start the web server, although the credentials are still handed
        // over.
        QVERIFY(!log.contains("web server"));
        // Needed for the comparison that follows: were "limit " absent, its index would be -1 and
        // an "applyPending 1" anywhere would pass.
        QVERIFY(log.contains("limit "));
        QVERIFY(log.indexOf("applyPending 1") > log.indexOf("limit "));
        // The bench sets no outside address, so the lookup fails. Start-up shows that and still
        // goes on to "restore".
        QVERIFY(log.contains("wan 取得できませんでした"));
        QCOMPARE(log.last(), QStringLiteral("restore"));
        QCOMPARE(b.p.messages.shown.size(), 1);
        QVERIFY(b.p.messages.shown[0].text.startsWith("Vantoloが初めて起動されました。"));
        QCOMPARE(b.subsystems.credentials, QStringList({ "ユーザー", "秘密" }));
        QVERIFY(b.p.context->status.applyPending());
    }

    // Everyone who has the program knows the shipped password (here "initial", the
    // password box's first text): whenever a start would put it in force, a new
    // random one takes its place, is stored at once, and the settings window shows
    // it, on a later start too. A password of the user's own stays; an empty one
    // stays and is said, as a stored one that cannot be read is.
    void theShippedPasswordIsNeverInForce_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<QString>("stored"); // "-": nothing stored
        QTest::addColumn<QString>("form"); // how it is stored: plain, protected, unreadable
        QTest::addColumn<QString>("inForce"); // "new": a new password
        QTest::addColumn<QString>("said"); // the start of the one message besides the first-run one
        // "-" means that the key is left out of the settings, which differs from a stored password
        // that is empty.
        const QString none = "-", shipped = "initial", own = "秘密", made = "new";
        const QString plain = "plain", protect = "protected", unreadable = "unreadable";
        const QString saysEmpty = "Webサーバーのパスワードが空です。";
        const QString saysUnreadable
            = "保存されているWebサーバーのパスワードを読み出せませんでした。";
        // Serves in two columns: as an empty password in force, and as no message expected.
        const QString nothing;
        QTest::newRow("first start") << true << none << plain << made << nothing;
        QTest::newRow("first start, shipped password stored")
            << true << shipped << plain << made << nothing;
        QTest::newRow("first start, own password stored")
            << true << own << protect << own << nothing;
        QTest::newRow("later start, first start closed without Apply")
            << false << none << plain << made << nothing;
        QTest::newRow("later start, shipped password stored by an older build")
            << false << shipped << plain << made << nothing;
        QTest::newRow("later start, shipped password stored protected")
            << false << shipped << protect << made << nothing;
        QTest::newRow("later start, own password") << false << own << protect << own << nothing;
        QTest::newRow("later start, empty password stored by Apply")
            << false << nothing << protect << nothing << saysEmpty;
        // The stored text is made from a real password; the test then replaces the key, so the
        // password in force ends up empty and the settings entry stays as it was.
        QTest::newRow("later start, password that cannot be read")
            << false << own << unreadable << nothing << saysUnreadable;
    }
    void theShippedPasswordIsNeverInForce()
    {
        QFETCH(bool, firstStart);
        QFETCH(QString, stored);
        QFETCH(QString, form);
        QFETCH(QString, inForce);
        QFETCH(QString, said);
        QStringList made;
        // Two runs, each with a fresh program folder, so that the two generated passwords can be
        // compared. Rows that expect no new password return during the first run.
        for (int run = 0; run < 2; ++run) {
            Bench b;
            IniEdit &ini = b.p.context->ini;
            b.shipInitialPassword();
            if (QTest::currentTestFailed())
                return;
            if (!firstStart)
                ini.PutIni("Setup", "Initialize", "1");
            // The unreadable form is written as protected text here, too, and only loses its key
            // in the next step.
            if (stored != "-")
                ini.PutIni("Auth", "Pass",
                    form == "plain" ? stored : b.p.secrets.protect(stored).value_or(QString()));
            if (form == "unreadable") { // another key, as in a folder copied to another user
                // With the key file gone, protecting any text makes a new key. The password stored
                // above was protected with the old one and can no longer be read.
                QVERIFY(QFile::remove(b.p.path("secret.key")));
                QVERIFY(b.p.secrets.protect(QStringLiteral("x")).has_value());
            }
            // Taken after the key is replaced and before start-up, to prove that start-up leaves a
            // password it does not replace exactly as stored.
            const QString storedBefore = ini.GetIni("Auth", "Pass");
            QVERIFY(b.startup.Form_Load(b.lock));

            QStringList messages;
            // The first-run message is left out, so the count below is the same for first and
            // later starts.
            for (const MessageRequest &m : b.p.messages.shown)
                if (!m.text.startsWith("Vantoloが初めて起動されました。"))
                    messages << m.text;
            QCOMPARE(messages.size(), said.isEmpty() ? 0 : 1);
            if (!said.isEmpty()) {
                QVERIFY2(messages[0].startsWith(said), qPrintable(messages[0]));
                if (said.startsWith("Webサーバーのパスワードが空"))
                    QVERIFY(messages[0].contains("このコンピュータ（127.0.0.1）からは"));
            }
            // The condition groups as (new password or first start) ? 1 : 0. A first start that
            // also makes a password must still show the window once, not twice.
            QCOMPARE(b.windows.log.count("show"), inForce == "new" || firstStart ? 1 : 0);
            if (inForce != "new") {
                QVERIFY(b.windows.newPasswords.isEmpty());
                QCOMPARE(b.subsystems.credentials, QStringList({ "radio", inForce }));
                QCOMPARE(ini.GetIni("Auth", "Pass"), storedBefore);
                return;
            }
            QCOMPARE(b.windows.newPasswords.size(), 1);
            const QString password = b.windows.newPasswords[0];
            // Sixteen characters from an alphabet without I, O, l, 0 and 1, which are easily
            // confused when read off the screen: 24 capitals, 25 small letters and 8 digits.
            QVERIFY2(QRegularExpression("^[A-HJ-NP-Za-km-z2-9]{16}$").match(password).hasMatch(),
                qPrintable(password));
            QCOMPARE(b.subsystems.credentials, QStringList({ "radio", password }));
            // Stored at once, protected, as Apply stores it.
            const QString now = ini.GetIni("Auth", "Pass");
            QVERIFY2(SecretProtector::isProtected(now), qPrintable(now));
            QCOMPARE(b.p.secrets.unprotect(now), password);
            QCOMPARE(ini.GetIni("Auth", "User"), QString("radio"));
            // Storing the new password does not count as Apply: after a first start Apply is still
            // pending, after a later one it is not.
            QCOMPARE(b.p.context->status.applyPending(), firstStart);
            made << password;
        }
        // Reached only by rows that make a password, after both runs, so both entries exist. Equal
        // ones would mean that the password is not random.
        QVERIFY(made[0] != made[1]);
    }

    // Where no key can be made (a folder stands where the key file goes), the new
    // password is still put in force in place of the shipped one and shown, and the
    // user is told that it was not stored.
    void aNewPasswordThatCannotBeStoredIsSaid()
    {
        Bench b;
        IniEdit &ini = b.p.context->ini;
        b.shipInitialPassword();
        if (QTest::currentTestFailed())
            return;
        ini.PutIni("Setup", "Initialize", "1");
        // The result is ignored because the key file need not exist yet. If it does, it must go
        // first, or mkdir could not take its name.
        QFile::remove(b.p.path("secret.key"));
        QVERIFY(QDir(b.p.dir.path()).mkdir("secret.key"));
        QVERIFY(b.startup.Form_Load(b.lock));
        QCOMPARE(b.windows.newPasswords.size(), 1);
        // The web server gets the very password the user was shown, even though the settings hold
        // none.
        QCOMPARE(b.subsystems.credentials, QStringList({ "radio", b.windows.newPasswords[0] }));
        QVERIFY(ini.GetIni("Auth", "Pass").isEmpty());
        QCOMPARE(b.p.messages.shown.size(), 1);
        QVERIFY(b.p.messages.shown[0].text.contains("secret.key"));
        QVERIFY(b.p.messages.shown[0].text.contains("新しいパスワードは保存されていない"));
    }

    void refusalsEndBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QStringList>("log");
        // The empty log shows that a second copy is turned away before the player window loads; a
        // missing encoder is noticed just after that.
        QTest::newRow("second copy") << "copy" << QStringList();
        QTest::newRow("no encoder") << "encoder" << QStringList { "player" };
    }
    void refusalsEndBeforeAnythingIsWritten()
    {
        QFETCH(QString, why);
        QFETCH(QStringList, log);
        Bench b;
        // Declared outside the condition so that the lock, once taken, is held until Form_Load has
        // returned. It uses the same folder as b.lock, which is what makes the two collide.
        InstanceLock otherCopy(b.p.dir.path());
        if (why == "copy")
            QVERIFY(otherCopy.tryLock());
        b.subsystems.encoderPresent = why != "encoder";
        QVERIFY(!b.startup.Form_Load(b.lock));
        QCOMPARE(b.windows.log, log);
        QCOMPARE(b.p.messages.shown.size(), 1);
        // Neither refusal may leave a settings file behind. This test stores no settings itself,
        // so an existing file could only come from start-up.
        QVERIFY(!QFile::exists(b.p.path("setting.ini")));
    }

    void anEndDuringTheAddressWaitStopsStartUp()
    {
        Bench b;
        // Ends the program from inside the address lookup, the one point where start-up waits;
        // Form_Load has to notice the flag once the lookup returns.
        b.subsystems.whileLookingUp = [&b] { b.p.context->bEnded = true; };
        QVERIFY(!b.startup.Form_Load(b.lock));
        // Proves that start-up got as far as the lookup. Without this, the missing "restore" would
        // also fit a start that stopped much earlier.
        QVERIFY(b.windows.log.contains("wan グローバルIPアドレス取得中..."));
        QVERIFY(!b.windows.log.contains("restore"));
    }

    void settingsWindowEndRunsItsStepsInOrder_data()
    {
        QTest::addColumn<bool>("hook");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("deny-sleep hook installed")
            << true
            << QStringList { "terminate Transcodo", "stop deny-sleep", "hide", "close device",
                   "end" };
        // Without the hook the deny-sleep step drops out and the order of the others stays the
        // same.
        QTest::newRow("no hook") << false
                                 << QStringList { "terminate Transcodo", "hide", "close device",
                                        "end" };
    }
    void settingsWindowEndRunsItsStepsInOrder()
    {
        QFETCH(bool, hook);
        QFETCH(QStringList, steps);
        Bench b;
        IniEdit &ini = b.p.context->ini;
        // Starts at 1 so that the test can see which of the two calls resets it: it is still 1
        // after Form_QueryUnload and 0 after Form_Unload.
        ini.put(settings::HiddenInTray, QStringLiteral("1"));
        b.windows.position = QPoint(8, 6);
        ExitSteps exitSteps(b.windows.log);
        exitSteps.hook = hook;
        SettingsExit exit(*b.p.context, b.windows, exitSteps);
        exit.Form_QueryUnload();
        // Pixels are stored times 15, the reverse of what start-up does: y 6 * 15 = 90 and x 8 *
        // 15 = 120.
        QCOMPARE(ini.get(settings::SettingsWindowTop), QStringLiteral("90"));
        QCOMPARE(ini.get(settings::SettingsWindowLeft), QStringLiteral("120"));
        QCOMPARE(ini.get(settings::HiddenInTray), QStringLiteral("1"));
        exit.Form_Unload();
        // The log was not cleared after Form_QueryUnload, so this also shows that saving the
        // position adds no step of its own.
        QCOMPARE(b.windows.log, steps);
        QCOMPARE(ini.get(settings::HiddenInTray), QStringLiteral("0"));
    }
};

// The test class is declared in this source file, so its moc output has to be included below or
// its Q_OBJECT members would not be defined.
QTEST_MAIN(StartupSequenceTest)
#include "tst_startupsequence.moc"
