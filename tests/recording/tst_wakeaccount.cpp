// The wake account dialog: stored forms of the password, loading, OK and refusals.
#include "app/frmpowerpass.h"
#include "core/settings.h"
#include "platform/power.h"
#include "recording/wakeupaccount.h"
#include "recording/wakeuppassword.h"
#include "support/fakes.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QtTest>

namespace
{

// Stands in for the dialog with plain fields: a test fills them, calls a handler and reads them
// back. The calls that lock, untick and close only set their flags and nothing clears them, so a
// view used twice still carries the flags of its first use.
class FakeView : public PowerPassView
{
public:
    QString userName() const override { return user; }
    void setUserName(const QString &name) override { user = name; }
    QString password() const override { return pass; }
    void setPassword(const QString &password) override { pass = password; }
    void lockPassword() override { locked = true; }
    bool suspendChosen() const override { return suspend; }
    void chooseSuspend(bool s) override { suspend = s; }
    void untickWakeUp() override { unticked = true; }
    void closeDialog() override { closed = true; }

    QString user, pass;
    bool suspend = false, locked = false, unticked = false, closed = false;
};

// Gives the characters 0 to 127 in order. The first is a NUL, which QString keeps like any other
// character.
QString allCodes()
{
    QString text;
    for (int code = 0; code < 128; ++code)
        text += QChar(code);
    return text;
}

// Compared as a whole, so each CRLF counts. The literals are joined without a break; a new line
// begins only where \r\n is written.
const QString NoPasswordMessage = QStringLiteral(
    "パスワードが入力されていません。\r\n\r\n"
    "現在Windowsにログオンしているアカウントにパスワードが設定されている場合は "
    "パスワードを入力してください。\r\n"
    "パスワードなしのWindowsアカウントである場合は、Windowsのコントロールパネルから "
    "ユーザーアカウント を開き、Windowsアカウントにパスワードを設定してください。\r\n\r\n"
    "パスワードなしのWindowsアカウントでは "
    "タイマー録音時に休止状態から復帰することができません。\r\n");

} // namespace

// The conversion is tested first, then the load and OK handlers over FakeView, and at the end the
// same handlers behind the real window.
class TestWakeAccount : public QObject
{
    Q_OBJECT

private slots:
    // Converts each code by itself and collects the results; a set of 128 shows that no two codes
    // share an entry, without which RESET could not tell them apart.
    void tableEntriesAreDistinctAndStoreUnchanged()
    {
        TestProgram p;
        QSet<QString> entries;
        for (int code = 0; code < 128; ++code) {
            const QString entry = ConvertPassword(QStringLiteral("SET"), QString(QChar(code)));
            // The fixed length lets RESET cut a stored text into pieces of four with no separator
            // between them.
            QCOMPARE(entry.size(), 4);
            entries.insert(entry);
        }
        QCOMPARE(entries.size(), 128);
        const QString stored = ConvertPassword(QStringLiteral("SET"), allCodes());
        // The text of all codes also goes through the settings, which shows that no entry holds a
        // character that they would change.
        p.context->ini.put(settings::WakePassword, stored);
        QCOMPARE(p.context->ini.get(settings::WakePassword), stored);
        QCOMPARE(ConvertPassword(QStringLiteral("RESET"), stored), allCodes());
    }

    // Stored passwords must read back in every later version.
    void storedFormIsFixed()
    {
        // Four characters give sixteen. The result is written out because a round trip would still
        // succeed after a change of the table that affects both directions alike.
        QCOMPARE(ConvertPassword(QStringLiteral("SET"), QStringLiteral("Ab1!")),
            QStringLiteral("iH1OOKsZvpFiLB5C"));
    }

    void modesAndDamage_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Three pieces of four characters, twelve in all; the damaged rows below are built from
        // it.
        const QString stored = ConvertPassword(QStringLiteral("SET"), QStringLiteral("abc"));
        QTest::newRow("lower-case set") << "set"
                                        << "abc" << stored;
        QTest::newRow("mixed-case reset") << "ReSeT" << stored << "abc";
        // An unknown mode gives an empty text, not the input unchanged.
        QTest::newRow("other mode") << "GET"
                                    << "abc"
                                    << "";
        QTest::newRow("empty") << "SET"
                               << ""
                               << "";
        // The unknown piece stands between those of a and b. It is left out alone, and the pieces
        // after it are still read at the right places.
        QTest::newRow("unknown piece dropped")
            << "RESET" << stored.left(4) + "????" + stored.mid(4) << "abc";
        // Fourteen characters are three whole pieces and two left over, which are ignored.
        QTest::newRow("short last piece dropped") << "RESET" << stored + "xy"
                                                  << "abc";
        // The conversion drops such a character without a word, so the dialog has to refuse it
        // beforehand; okRefuses covers that.
        QTest::newRow("characters beyond 127 left out") << "SET"
                                                        << "a録b" << ConvertPassword("SET", "ab");
    }

    void modesAndDamage()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QTEST(ConvertPassword(mode, text), "result");
    }

    void loadFillsTheDialog()
    {
        TestProgram p;
        FakeView view;
        PowerPass_Form_Load(*p.context, view);
        // With no stored name the dialog proposes the account the program runs under.
        QCOMPARE(view.user, systemUserName());
        QCOMPARE(view.pass, QString());
        QVERIFY(!view.suspend);
        QVERIFY(!view.locked);

        p.context->ini.put(settings::WakeUserName, QStringLiteral("taro"));
        // The older scrambled form is put in directly, so loading must still be able to read it.
        p.context->ini.put(settings::WakePassword, ConvertPassword("SET", "abc"));
        p.context->ini.put(settings::HibernOrSuspend, QStringLiteral("Suspend"));
        p.context->strOSVersion = QStringLiteral("VISTA");
        // The same view is loaded a second time, so the stored values have to replace those of the
        // first load.
        PowerPass_Form_Load(*p.context, view);
        QCOMPARE(view.user, QStringLiteral("taro"));
        QCOMPARE(view.pass, QStringLiteral("abc"));
        QVERIFY(view.suspend);
        QVERIFY(view.locked);
    }

    void okStores()
    {
        TestProgram p;
        FakeView view;
        view.user = QStringLiteral("taro");
        view.pass = QStringLiteral("pw!");
        view.suspend = true;
        PowerPass_Command1_Click(*p.context, view);
        QVERIFY(view.closed && !view.unticked);
        QVERIFY(p.messages.shown.isEmpty());
        // Read by section and key name instead of the settings constant, which also fixes the
        // place in the file.
        QCOMPARE(p.context->ini.GetIni("Power", "UserName"), QStringLiteral("taro"));
        // Stored protected, as the web password is; the dialog shows it again.
        const QString stored = p.context->ini.GetIni("Power", "Password");
        QVERIFY(SecretProtector::isProtected(stored));
        QVERIFY(!stored.contains(view.pass));
        // unprotect gives an optional; a failure would be an empty one and not equal to the
        // password.
        QCOMPARE(p.secrets.unprotect(stored), std::optional<QString>(view.pass));
        // A new view starts with an empty password, so what it shows can only have come from the
        // settings.
        FakeView again;
        PowerPass_Form_Load(*p.context, again);
        QCOMPARE(again.pass, view.pass);
        QCOMPARE(p.context->ini.GetIni("Power", "HibernOrSuspend"), QStringLiteral("Suspend"));
        // A second OK with the other choice must overwrite the stored Suspend.
        view.suspend = false;
        PowerPass_Command1_Click(*p.context, view);
        QCOMPARE(p.context->ini.GetIni("Power", "HibernOrSuspend"), QStringLiteral("Hibern"));
    }

    void okRefuses_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Decides more than the closing: a refusal that closes also unticks wake-up and shows the
        // information icon, while one that stays open shows the exclamation icon and leaves
        // wake-up ticked.
        QTest::addColumn<bool>("closes");
        QTest::newRow("no user name") << ""
                                      << "pw"
                                      << "ユーザー名が入力されていません。" << false;
        // The one refusal that closes: as the message tells the user, an account without a
        // password cannot be woken from hibernation, so wake-up is unticked.
        QTest::newRow("no password") << "taro"
                                     << "" << NoPasswordMessage << true;
        // Katakana lie beyond code 127, and ConvertPassword would drop them; the dialog stays open
        // so that the user can correct the entry.
        QTest::newRow("password beyond the stored form")
            << "taro"
            << "パス"
            << "パスワードに使用できない文字が含まれています。半角の英数字と記号で入力してください"
               "。"
            << false;
    }

    void okRefuses()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, closes);
        TestProgram p;
        // An earlier name is in place, so the checks at the end can tell an untouched setting from
        // an overwritten one.
        p.context->ini.put(settings::WakeUserName, QStringLiteral("old"));
        FakeView view;
        view.user = user;
        view.pass = password;
        view.suspend = true;
        PowerPass_Command1_Click(*p.context, view);
        QCOMPARE(p.messages.shown.size(), 1);
        QTEST(p.messages.shown.at(0).text, "message");
        QCOMPARE(p.messages.shown.at(0).icon,
            closes ? MessageRequest::Information : MessageRequest::Exclamation);
        QCOMPARE(view.closed, closes);
        QCOMPARE(view.unticked, closes);
        QCOMPARE(p.context->ini.GetIni("Power", "UserName"), QStringLiteral("old"));
        // Suspend was chosen in the view but must not be stored either: a refusal saves none of
        // the fields.
        QCOMPARE(p.context->ini.GetIni("Power", "HibernOrSuspend"), QString());
    }

    // Without a key nothing is stored: the user is told and the dialog stays open.
    void okWithoutKeyStoresNothing()
    {
        TestProgram p;
        p.context->ini.put(settings::WakeUserName, QStringLiteral("old"));
        p.context->ini.put(settings::WakePassword, ConvertPassword("SET", "abc"));
        // A folder takes the place of the key file, so a key can be neither read nor created
        // there.
        QVERIFY(QDir(p.dir.path()).mkdir(QStringLiteral("secret.key")));
        FakeView view;
        view.user = QStringLiteral("taro");
        view.pass = QStringLiteral("pw");
        PowerPass_Command1_Click(*p.context, view);
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(p.messages.shown.at(0).text, p.secrets.cannotProtectMessage().text);
        QVERIFY(!view.closed);
        QCOMPARE(p.context->ini.GetIni("Power", "UserName"), QStringLiteral("old"));
        // The earlier password stays in its old form; a failed protection must not leave a new
        // name beside an old password, or the reverse.
        QCOMPARE(p.context->ini.GetIni("Power", "Password"), ConvertPassword("SET", "abc"));
    }

    // The empty password that okRefuses sees turned down is accepted here, since the OS version is
    // VISTA.
    void vistaTakesAnEmptyPassword()
    {
        TestProgram p;
        p.context->strOSVersion = QStringLiteral("VISTA");
        FakeView view;
        view.user = QStringLiteral("taro");
        PowerPass_Command1_Click(*p.context, view);
        QVERIFY(p.messages.shown.isEmpty());
        QVERIFY(view.closed && !view.unticked);
        QCOMPARE(p.context->ini.GetIni("Power", "UserName"), QStringLiteral("taro"));
        // An empty password is stored as an empty text, not as the protected form of one.
        QCOMPARE(p.context->ini.GetIni("Power", "Password"), QString());
        QCOMPARE(p.context->ini.GetIni("Power", "HibernOrSuspend"), QStringLiteral("Hibern"));
    }

    void dialogWindow()
    {
        TestProgram p;
        p.context->ini.put(settings::WakePassword, ConvertPassword("SET", "abc"));
        bool unticked = false;
        // The callback is the window's way to untick wake-up; it must stay unused here because a
        // password is given.
        frmPowerPass dialog(*p.context, [&unticked] { unticked = true; });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("電源管理用の権限設定"));
        QCOMPARE(dialog.Frame2->title(), QStringLiteral("ユーザー情報"));
        QCOMPARE(dialog.Frame1->title(), QStringLiteral("休止中の状態"));
        QCOMPARE(dialog.Option2->text(), QStringLiteral("ハイバネーション（休止状態）"));
        QCOMPARE(dialog.Option1->text(), QStringLiteral("サスペンド（スリープ）"));
        QCOMPARE(dialog.txtPassword->echoMode(), QLineEdit::Password);
        // exec() blocks until the dialog closes, so the steps are queued first and run once its
        // event loop turns.
        QTimer::singleShot(0, &dialog, [&] {
            QCOMPARE(dialog.txtPassword->text(), QStringLiteral("abc"));
            QCOMPARE(dialog.txtPassword->displayText(), QStringLiteral("***"));
            // Nothing is stored for the choice yet, and hibernation is the default.
            QVERIFY(dialog.Option2->isChecked());
            dialog.txtUser->setText(QStringLiteral("hanako"));
            dialog.Option1->setChecked(true);
            dialog.Command1->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(!unticked);
        QCOMPARE(p.context->ini.GetIni("Power", "UserName"), QStringLiteral("hanako"));
        QCOMPARE(p.context->ini.GetIni("Power", "HibernOrSuspend"), QStringLiteral("Suspend"));
    }
};

// The macro has to supply a QApplication here, because dialogWindow opens a real widget dialog.
QTEST_MAIN(TestWakeAccount)
#include "tst_wakeaccount.moc"
