// Apply without the window: what it saves and puts in force, also when no password can be stored.
#include "core/settings.h"
#include "settings/apply.h"
#include "settings/applyservices.h"
#include "settings/settingsform.h"
#include "support/fakes.h"

#include <QDir>
#include <QtTest>

namespace
{

class FakeMappings : public PortMappings
{
public:
    void removeMappings() override { ++removals; }
    void armFirstMapping() override { ++arms; }
    int removals = 0;
    int arms = 0;
};

class FakeWeb : public WebServing
{
public:
    void putCredentialsInForce(const QString &user, const QString &password) override
    {
        inForce = { user, password };
    }
    void InitWebServer() override { ++starts; }
    QStringList inForce;
    int starts = 0;
};

SettingsForm filledForm()
{
    SettingsForm form;
    form.webPort = QStringLiteral("3040");
    form.streamingPort = QStringLiteral("3041");
    form.connectionLimit = QStringLiteral("1");
    form.user = QStringLiteral("hanako");
    form.password = QStringLiteral("新しい pass");
    return form;
}

} // namespace

class TestApply : public QObject
{
    Q_OBJECT
private slots:
    // A key that cannot be made (here: a folder stands where the key file goes)
    // keeps the stored and the enforced credentials, says so, and keeps Apply armed;
    // everything else is saved and the web server restarts on the new port.
    void passwordThatCannotBeProtected_data()
    {
        QTest::addColumn<bool>("keyPossible");
        QTest::newRow("sound key") << true;
        QTest::newRow("no key can be made") << false;
    }
    void passwordThatCannotBeProtected()
    {
        QFETCH(bool, keyPossible);
        TestProgram p;
        IniEdit &ini = p.context->ini;
        const QString oldPass = p.secrets.protect(QStringLiteral("old")).value_or(QString());
        ini.put(settings::WebUser, QStringLiteral("taro"));
        ini.put(settings::WebPass, oldPass);
        if (!keyPossible) {
            QVERIFY(QFile::remove(p.path(QStringLiteral("secret.key"))));
            QVERIFY(QDir(p.dir.path()).mkdir(QStringLiteral("secret.key")));
        }
        FakeMappings mappings;
        FakeWeb web;
        SettingsApply apply(*p.context, mappings, web);
        SettingsForm form = filledForm();

        QCOMPARE(apply.Command1_Click(form), keyPossible);
        QCOMPARE(ini.get(settings::WebPort), QStringLiteral("3040"));
        QCOMPARE(web.starts, 1);
        if (keyPossible) {
            QVERIFY(p.messages.shown.isEmpty());
            QCOMPARE(ini.get(settings::WebUser), QStringLiteral("hanako"));
            QCOMPARE(p.secrets.unprotect(ini.get(settings::WebPass)),
                std::optional<QString>(form.password));
            QCOMPARE(web.inForce, QStringList({ form.user, form.password }));
        } else {
            QCOMPARE(p.messages.shown.size(), 1);
            QCOMPARE(p.messages.shown[0].icon, MessageRequest::Exclamation);
            QVERIFY(p.messages.shown[0].text.contains(QStringLiteral("secret.key")));
            QCOMPARE(ini.get(settings::WebUser), QStringLiteral("taro"));
            QCOMPARE(ini.get(settings::WebPass), oldPass);
            QVERIFY(web.inForce.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestApply)
#include "tst_apply.moc"
