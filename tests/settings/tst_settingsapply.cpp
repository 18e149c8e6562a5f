// Apply and the settings window's editing rules without the window: what Apply saves and puts in
// force, its refusal, the rules' verdicts.
#include "platform/encoder/wmencoder.h"
#include "platform/secretprotector.h"
#include "settings/apply.h"
#include "settings/controlrules.h"
#include "settings/settingsform.h"
#include "support/fakes.h"
#include "support/fakesubsystems.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace
{

SettingsForm filledForm(const QString &folder)
{
    SettingsForm form;
    form.device = QStringLiteral("Test_Tone");
    form.model = QStringLiteral("Radio Mate");
    form.quality = QStringLiteral("Windows Media Audio 9 (64 Kbps)");
    form.webPort = QStringLiteral("4001");
    form.streamingPort = QStringLiteral("4002");
    form.webPortList = { "3031", "3032" };
    form.streamingPortList = { "3031", "3032" };
    form.connectionLimit = QStringLiteral("1");
    form.user = QStringLiteral("ユーザー");
    form.password = QStringLiteral("秘密");
    form.sleep = true;
    form.folder = folder;
    for (int i = 0; i < PresetCount; ++i)
        form.presets[i] = QString::number(i < 8 ? 600 + i : 80 + i);
    return form;
}

} // namespace

class SettingsApplyTest : public QObject
{
    Q_OBJECT
private slots:
    void applySavesTheFormAndPutsItInForce_data()
    {
        QTest::addColumn<bool>("mapping");
        QTest::newRow("mapping on") << true;
        QTest::newRow("mapping off") << false;
    }
    void applySavesTheFormAndPutsItInForce()
    {
        QFETCH(bool, mapping);
        TestProgram p;
        FakeSubsystems sub;
        SettingsForm form = filledForm(p.path("rec/"));
        form.mapping = mapping;
        QStringList credentialsAtStart;
        sub.onWebStart = [&] { credentialsAtStart = sub.credentials; };
        QVERIFY(SettingsApply(*p.context, sub, sub).Command1_Click(form));

        IniEdit &ini = p.context->ini;
        QCOMPARE(ini.GetIni("Device", "Version"), QString("RM"));
        QCOMPARE(ini.GetIni("Device", "Audio"), QString("Test_Tone"));
        QCOMPARE(ini.GetIni("WebServer", "Port"), QString("4001"));
        QCOMPARE(ini.GetIni("Streaming", "Port"), QString("4002"));
        QCOMPARE(p.secrets.unprotect(ini.GetIni("Auth", "Pass")), QString("秘密"));
        QCOMPARE(ini.GetIni("Power", "Sleep"), QString("1"));
        QCOMPARE(ini.GetIni("Power", "WakeUp"), QString("0"));
        QCOMPARE(ini.GetIni("Preset", "AM8"), QString("607"));
        QCOMPARE(ini.GetIni("Preset", "FM8"), QString("95"));
        QCOMPARE(ini.GetIni("UPnP", "Active"), mapping ? QString("1") : QString("0"));
        QCOMPARE(ini.GetIni("Files", "Location"), p.path("rec"));
        QCOMPARE(p.context->reg.RegReadString(RegistryStore::HKEY_CLASSES_ROOT,
                     wmencregistry::MaxClientConnectionsKey, QString()),
            QString("1"));
        // The mappings are removed and armed again only when mapping is on; the
        // credentials are in force before the server restarts.
        QCOMPARE(sub.removals, 1);
        QCOMPARE(sub.mappingArms, mapping ? 1 : 0);
        QCOMPARE(credentialsAtStart, QStringList({ "ユーザー", "秘密" }));
        QCOMPARE(sub.webStarts, 1);
        QVERIFY(p.messages.shown.isEmpty());
    }

    void applyAnsweredNoLowersTheConnectionLimitInTheForm()
    {
        TestProgram p;
        FakeSubsystems sub;
        SettingsForm form = filledForm(QString());
        form.connectionLimit = QStringLiteral("5");
        p.messages.answers << MessageAnswer::No;
        QVERIFY(SettingsApply(*p.context, sub, sub).Command1_Click(form));
        QCOMPARE(form.connectionLimit, QString("1"));
        QCOMPARE(p.context->ini.GetIni("Streaming", "MaxConnection"), QString("1"));
    }

    void sameTwoPortsAreRefusedAndNothingIsSaved()
    {
        TestProgram p;
        FakeSubsystems sub;
        SettingsForm form = filledForm(QString());
        form.streamingPort = form.webPort;
        QVERIFY(!SettingsApply(*p.context, sub, sub).Command1_Click(form));
        QCOMPARE(form.webPort, QString("3031"));
        QCOMPARE(form.streamingPort, QString("3032"));
        QCOMPARE(p.messages.shown.size(), 1);
        QVERIFY(!QFile::exists(p.path("setting.ini")));
        QCOMPARE(sub.removals + sub.webStarts, 0);
        QVERIFY(sub.credentials.isEmpty());
    }

    // Where no key can be made for the password (here a folder stands where the
    // key file goes), the stored and the enforced credentials stay, the user is
    // told, and Apply stays armed; everything else is saved and the server restarts.
    void passwordThatCannotBeProtectedKeepsTheStoredOne()
    {
        TestProgram p;
        FakeSubsystems sub;
        IniEdit &ini = p.context->ini;
        const QString oldPass = p.secrets.protect(QStringLiteral("old")).value_or(QString());
        ini.PutIni("Auth", "User", "taro");
        ini.PutIni("Auth", "Pass", oldPass);
        QVERIFY(QFile::remove(p.path("secret.key")));
        QVERIFY(QDir(p.dir.path()).mkdir("secret.key"));
        SettingsForm form = filledForm(QString());

        QVERIFY(!SettingsApply(*p.context, sub, sub).Command1_Click(form));
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(p.messages.shown[0].icon, MessageRequest::Exclamation);
        QVERIFY(p.messages.shown[0].text.contains("secret.key"));
        QCOMPARE(ini.GetIni("Auth", "User"), QString("taro"));
        QCOMPARE(ini.GetIni("Auth", "Pass"), oldPass);
        QVERIFY(sub.credentials.isEmpty());
        QCOMPARE(ini.GetIni("WebServer", "Port"), QString("4001"));
        QCOMPARE(sub.webStarts, 1);
    }

    // Start-up empties the password box when the stored password cannot be read
    // back. Applied as it stands, that empty box would let everyone in; it is no
    // new password: the stored credentials stay and stay in force, the user is
    // told, and the rest is saved. A password typed in its place is stored. An
    // empty box over a readable password is stored, and Apply says that only this
    // computer gets in until a password is set.
    void emptyBoxKeepsAPasswordThatCannotBeRead_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("said"); // the one message; "" for none
        const QString keptText
            = QStringLiteral("パスワードが入力されていないため、ユーザー名とパスワードは保存されて"
                             "いません。\r\n保存されているパスワードは読み出せないため、ほかのコ"
                             "ンピュータからのアクセスはすべて拒否されます。\r\n設定ウインドウで"
                             "パスワードを入力し、「適用」を押してください。");
        const QString emptyText = QStringLiteral(
            "Webサーバーのパスワードが空です。\r\n"
            "パスワードを設定するまで、ほかのコンピュータからのアクセスはすべて拒否されます。\r\n"
            "このコンピュータ（127.0.0.1）からは、これまでどおりアクセスできます。\r\n"
            "ほかのコンピュータから使うには、設定ウインドウでパスワードを入力し、「適用」を押してく"
            "ださい。");
        QTest::newRow("unreadable, box left empty") << false << "" << true << keptText;
        QTest::newRow("unreadable, new password typed") << false << "新しい" << false << "";
        QTest::newRow("readable, box emptied") << true << "" << false << emptyText;
        QTest::newRow("readable, new password typed") << true << "新しい" << false << "";
    }
    void emptyBoxKeepsAPasswordThatCannotBeRead()
    {
        QFETCH(bool, readable);
        QFETCH(QString, typed);
        QFETCH(bool, kept);
        QFETCH(QString, said);
        TestProgram p;
        FakeSubsystems sub;
        IniEdit &ini = p.context->ini;
        const QString oldPass = p.secrets.protect(QStringLiteral("old")).value_or(QString());
        ini.PutIni("Auth", "User", "taro");
        ini.PutIni("Auth", "Pass", oldPass);
        if (!readable) { // another key, as in a program folder copied to another user
            QVERIFY(QFile::remove(p.path("secret.key")));
            QVERIFY(p.secrets.protect(QStringLiteral("x")).has_value());
        }
        SettingsForm form = filledForm(QString());
        form.password = typed;

        QVERIFY(SettingsApply(*p.context, sub, sub).Command1_Click(form));
        QCOMPARE(ini.GetIni("WebServer", "Port"), QString("4001"));
        QCOMPARE(sub.webStarts, 1);
        QCOMPARE(p.messages.shown.size(), said.isEmpty() ? 0 : 1);
        if (!said.isEmpty()) {
            QCOMPARE(p.messages.shown[0].text, said);
            QCOMPARE(p.messages.shown[0].icon, MessageRequest::Exclamation);
        }
        if (kept) {
            QCOMPARE(ini.GetIni("Auth", "User"), QString("taro"));
            QCOMPARE(ini.GetIni("Auth", "Pass"), oldPass);
            QVERIFY(sub.credentials.isEmpty());
            return;
        }
        QCOMPARE(ini.GetIni("Auth", "User"), QString("ユーザー"));
        QCOMPARE(p.secrets.unprotect(ini.GetIni("Auth", "Pass")), typed);
        QCOMPARE(sub.credentials, QStringList({ "ユーザー", typed }));
    }

    // Everyone who has the program knows the shipped password: typed by hand, it is
    // not stored nor put in force, the user is told why, and Apply stays armed; the
    // rest is saved. Only the shipped password itself is refused.
    void theShippedPasswordIsNotStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("shipped password") << "plumix" << true;
        QTest::newRow("in another case") << "Plumix" << false;
        QTest::newRow("longer") << "plumix2" << false;
    }
    void theShippedPasswordIsNotStored()
    {
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        TestProgram p;
        FakeSubsystems sub;
        QFile defaults(p.path("defaults.ini"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Auth]\r\nInitialPass=plumix\r\n");
        defaults.close();
        IniEdit &ini = p.context->ini;
        const QString oldPass = p.secrets.protect(QStringLiteral("old")).value_or(QString());
        ini.PutIni("Auth", "User", "taro");
        ini.PutIni("Auth", "Pass", oldPass);
        SettingsForm form = filledForm(QString());
        form.password = typed;

        QCOMPARE(SettingsApply(*p.context, sub, sub).Command1_Click(form), !refused);
        QCOMPARE(ini.GetIni("WebServer", "Port"), QString("4001"));
        QCOMPARE(sub.webStarts, 1);
        if (!refused) {
            QVERIFY(p.messages.shown.isEmpty());
            QCOMPARE(p.secrets.unprotect(ini.GetIni("Auth", "Pass")), typed);
            QCOMPARE(sub.credentials, QStringList({ "ユーザー", typed }));
            return;
        }
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(p.messages.shown[0].text,
            QStringLiteral("このパスワードはVantoloの初期パスワードで、Vantoloを持っている人なら"
                           "だれでも知っているため、使えません。\r\n"
                           "ユーザー名とパスワードは保存されていません。\r\n"
                           "別のパスワードを入力し、「適用」を押してください。"));
        QCOMPARE(p.messages.shown[0].icon, MessageRequest::Exclamation);
        QCOMPARE(ini.GetIni("Auth", "User"), QString("taro"));
        QCOMPARE(ini.GetIni("Auth", "Pass"), oldPass);
        QVERIFY(sub.credentials.isEmpty());
    }

    void rulesWithoutTheWindow()
    {
        // Two empty port boxes name no port at all.
        QVERIFY(!controlrules::samePorts(QString(), QString()));
        QVERIFY(controlrules::samePorts("3031", "3031"));
        QVERIFY(!controlrules::samePorts("3031", "3032"));
        QCOMPARE(controlrules::fmRangeNote("radio SHARK （白）"), std::optional<int>(0));
        QCOMPARE(controlrules::fmRangeNote("Radio Mate"), std::optional<int>(1));
        QCOMPARE(controlrules::fmRangeNote("radio SHARK"), std::nullopt);

        TestProgram p;
        p.context->ini.PutIni("Preset", "FM2", "84.7");
        const QString white = QStringLiteral("radio SHARK （白）");
        QCOMPARE(controlrules::presetBoxLeft(*p.context, 9, "100.25", white), QString("100.2"));
        QVERIFY(p.messages.shown.isEmpty());
        QCOMPARE(controlrules::presetBoxLeft(*p.context, 9, "80", white), QString("84.7"));
        QCOMPARE(p.messages.shown.size(), 1);
    }
};

QTEST_MAIN(SettingsApplyTest)
#include "tst_settingsapply.moc"
