// The program's start: first and later starts, refusals, device and model, options, free ports.
#include "app/frmmain.h"
#include "app/startfixture.h"
#include "platform/codepage.h"
#include "platform/instancelock.h"
#include "player/frmdesign.h"
#include "settings/subsystems.h"
#include "support/fakes.h"
#include "support/realprogram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace
{

// What a first start leaves in an empty program folder.
const QByteArray FirstStartSettings(
    "[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n"
    "[Power]\r\nDenySleep=1\r\n[Preset]\r\nAM1=594\r\nAM2=693\r\nAM3=954\r\n"
    "AM4=1134\r\nAM5=1242\r\nFM1=83.6\r\nFM2=84.7\r\nFM3=86.3\r\nFM4=95.8\r\n"
    "FM5=101.8\r\nAM6=1422\r\nAM7=1197\r\nAM8=1530\r\nFM6=107.8\r\n"
    "FM7=107.8\r\nFM8=107.8\r\nInitialize=1\r\n");

// A file that cannot be opened reads as an empty array, so a missing setting.ini shows up as a
// failed comparison in the caller. The QFile closes itself when the function returns.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// True when something on this machine accepts a connection on the port within half a second. No
// request is sent; the probe socket is dropped on return.
bool listens(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(500);
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. The tests up to freePorts run start-up inside this process
// on a TestProgram of their own, so no settings pass from one to the next; realProgram runs the
// built program as child processes instead.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void firstStart()
    {
        // Start is built from the program, so p is declared first; locals are destroyed in reverse
        // order, which ends the start before the program it works on.
        TestProgram p;
        Start s(p);
        QVERIFY(s.run());
        QCOMPARE(p.messages.shown.size(), 1);
        // QCOMPARE leaves the function when it fails, so the index is reached only when exactly
        // one message is there.
        const MessageRequest &m = p.messages.shown[0];
        QVERIFY(
            m.text.startsWith("Vantoloが初めて起動されました。\r\n\r\nこのメッセージを閉じたら"));
        QCOMPARE(m.text.count("\r\n"), 10);
        QCOMPARE(m.helpContext, 1);
        QCOMPARE(m.icon, MessageRequest::Information);
        QVERIFY(s.settings.isVisible());
        QVERIFY(s.player.isVisible());
        // After a first start with a display the choices still wait to be applied: the button is
        // enabled and the web server has not been started. laterStart expects the reverse of both.
        QVERIFY(s.settings.Command1->isEnabled());
        QCOMPARE(s.subsystems.webStarts, 0);
        QCOMPARE(s.subsystems.profileInstalls, 2);
        QCOMPARE(s.subsystems.terminated, QStringList { "Transcodo" });
        QVERIFY(QFile::exists(p.path("reserve_day.dat")));
        QVERIFY(QFile::exists(p.path("reserve_week.dat")));
        // The new password is stored at once, before any Apply.
        const QString stored = p.context->ini.GetIni("Auth", "Pass");
        // The stored password cannot be known beforehand, so its section is built from the value
        // read back and placed in front of [Power]. Comparing the whole file then pins the order
        // of sections and keys and the line ends as well as the values.
        QByteArray expected = FirstStartSettings;
        expected.insert(expected.indexOf("[Power]"),
            "[Auth]\r\nUser=radio\r\nPass=" + stored.toLatin1() + "\r\n");
        QCOMPARE(readAll(p.path("setting.ini")), expected);
        QCOMPARE(s.settings.Text1[15]->text(), QString("107.8"));
        QCOMPARE(s.player.Label1->text(), QString("83.6"));
        QCOMPARE(s.settings.txtUser->text(), QString("radio"));
        // No defaults.ini in this folder: the shipped password is the empty one, and a
        // new password takes its place, shown beside the box while the box holds it.
        const QString made = s.subsystems.credentials.value(1);
        // value(1) gives an empty string when the list is too short, so missing credentials fail
        // here or at the length check instead of reading out of range.
        QCOMPARE(s.subsystems.credentials, QStringList({ "radio", made }));
        QCOMPARE(made.size(), 16);
        QCOMPARE(s.settings.txtPass->text(), made);
        // The server, the box and the settings file must agree: the file holds the protected form,
        // which has to decrypt to the very text the other two were given.
        QCOMPARE(p.secrets.unprotect(stored), made);
        QVERIFY(s.settings.lblNewPass->isVisible());
        QCOMPARE(s.settings.lblNewPass->text(),
            "※新しいパスワード：" + made + "（控えておいてください）");
        s.settings.txtPass->setText("mine");
        QVERIFY(!s.settings.lblNewPass->isVisible());
        // The offered port depends on which ones are free on the machine running the test, so it
        // is taken from the box rather than written out here.
        QCOMPARE(s.settings.lblLanAddr->text(),
            "http://192.168.0.2:" + s.settings.Combo4->currentText());
        QCOMPARE(s.settings.lblWanAddr->text(), QString("取得できませんでした"));
    }

    void laterStart()
    {
        TestProgram p;
        {
            // The inner block ends the first start before the second is built. Only p lives on,
            // carrying the settings that turn the next start into a later one.
            Start first(p);
            QVERIFY(first.run());
        }
        p.context->ini.PutIni("WebServer", "Port", "80");
        // If protecting fails, an empty value is stored and the credentials comparison below
        // fails, so the error does not go unnoticed.
        p.context->ini.PutIni("Auth", "Pass", p.secrets.protect("秘密").value_or(QString()));
        p.context->ini.PutIni("Station-9", "Name", "ＮＨＫ");
        // p also kept the first start's message; without clearing it, the check that a later start
        // says nothing would fail.
        p.messages.shown.clear();
        Start s(p);
        QVERIFY(s.run());
        QVERIFY(p.messages.shown.isEmpty());
        QVERIFY(!s.settings.isVisible());
        QVERIFY(!s.settings.Command1->isEnabled());
        QCOMPARE(s.subsystems.webStarts, 1);
        QCOMPARE(s.subsystems.profileInstalls, 0);
        QCOMPARE(s.subsystems.credentials, QStringList({ "radio", "秘密" }));
        QVERIFY(s.settings.lblNewPass->isHidden());
        QCOMPARE(s.settings.Combo4->currentText(), QString("80"));
        // Port 80 is the default of HTTP, so the address is shown without a port, unlike in
        // firstStart, where it ends in a colon and the number.
        QCOMPARE(s.settings.lblLanAddr->text(), QString("http://192.168.0.2"));
        QCOMPARE(s.player.lblStation->text(), QString("ＮＨＫ"));
    }

    // A later start that finds the shipped password in force (settings of an older
    // build; a first start closed without Apply) stores a new one at once and shows
    // it under the server boxes of the settings window, which it brings up for it.
    void laterStartReplacesTheShippedPassword()
    {
        TestProgram p;
        QFile defaults(p.path("defaults.ini"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Auth]\r\nInitialPass=plumix\r\n");
        // Closing flushes the text to disk, so the start finds the complete defaults file.
        defaults.close();
        p.context->ini.PutIni("Setup", "Initialize", "1");
        // The password is stored here as plain text, where laterStart stores a protected one.
        // Because it equals InitialPass above, the start has to replace it.
        p.context->ini.PutIni("Auth", "Pass", "plumix");
        Start s(p);
        QVERIFY(s.run());
        const QString made = s.settings.txtPass->text();
        QCOMPARE(made.size(), 16);
        QCOMPARE(s.subsystems.credentials, QStringList({ "radio", made }));
        QCOMPARE(p.secrets.unprotect(p.context->ini.GetIni("Auth", "Pass")), made);
        QVERIFY(s.settings.isVisible());
        QVERIFY(s.settings.lblNewPass->isVisible());
        QCOMPARE(s.settings.lblNewPass->text(),
            "※新しいパスワード：" + made + "（控えておいてください）");
        QCOMPARE(s.settings.madePassword(), made);
        QVERIFY(!s.settings.Command1->isEnabled()); // stored already: nothing to apply
        QVERIFY(p.messages.shown.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<int>("helpContext");
        QTest::newRow("media player") << "wmp"
                                      << "Windows Media Player 9 以降" << 0;
        QTest::newRow("second copy") << "copy"
                                     << "既に起動しています。" << 0;
        QTest::newRow("encoder") << "encoder"
                                 << "Windows Media エンコーダ 9 がインストールされていません。\r\n"
                                 << 2;
    }
    void refusals()
    {
        QFETCH(QString, why);
        QFETCH(QString, messageStart);
        QFETCH(int, helpContext);
        TestProgram p;
        // Building the lock object takes nothing yet; only the "copy" row calls tryLock. It uses
        // the same folder as p and lives to the end of the function, so the lock is still held
        // while s.run() looks for another copy.
        InstanceLock otherCopy(p.dir.path());
        if (why == "wmp")
            QDir(p.dir.path()).mkdir("system"); // a system folder without the player
        if (why == "copy")
            QVERIFY(otherCopy.tryLock());
        Start s(p);
        // This has to be set between building the start and running it. In the other two rows the
        // encoder is present, so their refusal comes from the condition being tested.
        s.subsystems.encoderPresent = why != "encoder";
        QVERIFY(!s.run());
        QCOMPARE(p.messages.shown.size(), 1);
        QVERIFY2(p.messages.shown[0].text.startsWith(messageStart),
            qPrintable(p.messages.shown[0].text));
        QCOMPARE(p.messages.shown[0].helpContext, helpContext);
        QVERIFY(!QFile::exists(p.path("setting.ini"))); // nothing written before the refusal
    }

    void tenPresetSettingsGainSix()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        ini.PutIni("Setup", "Initialize", "1");
        // This marks the presets as already set up, so start-up may only fill in missing keys and
        // must leave the ten existing ones alone.
        ini.PutIni("Preset", "Initialize", "1");
        const QStringList old
            = { "AM1", "AM2", "AM3", "AM4", "AM5", "FM1", "FM2", "FM3", "FM4", "FM5" };
        // Each value is a 1 followed by the last digit of the key: AM3 and FM3 both become 13.
        // None equals a shipped value such as 954 for AM3, so a preset overwritten by its default
        // would be noticed.
        for (const QString &k : old)
            ini.PutIni("Preset", k, "1" + k.right(1));
        Start s(p);
        QVERIFY(s.run());
        for (const QString &k : old)
            QCOMPARE(ini.GetIni("Preset", k), "1" + k.right(1));
        const QStringList added = { "AM6", "AM7", "AM8", "FM6", "FM7", "FM8" };
        const QStringList values = { "1422", "1197", "1530", "107.8", "107.8", "107.8" };
        for (int i = 0; i < added.size(); ++i)
            QCOMPARE(ini.GetIni("Preset", added[i]), values[i]);
    }

    void deviceAndModel_data()
    {
        QTest::addColumn<bool>("vista");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("model");
        QTest::newRow("RadioSHARK") << false << QStringList { "Mic", "USB RadioSHARK Audio" } << ""
                                    << "RadioSHARK" << 0;
        QTest::newRow("radioSHARK") << false << QStringList { "radioSHARK 2" } << ""
                                    << "radioSHARK" << 1;
        // The search does not stop at the first match: the first entry alone would give RadioSHARK
        // and model 0, but the second replaces both.
        QTest::newRow("later match wins")
            << false << QStringList { "RadioSHARK a", "radioSHARK b" } << ""
            << "radioSHARK" << 1;
        QTest::newRow("both spellings in one entry")
            << false << QStringList { "RadioSHARK/radioSHARK" } << ""
            << "radioSHARK" << 1;
        QTest::newRow("no match") << false << QStringList { "Mic" } << ""
                                  << "Default_Audio_Device" << 1;
        // Here the device keeps the full text of the entry instead of being cut down to the
        // matched spelling, and the model is 1 although the same spelling gives 0 in the first
        // row.
        QTest::newRow("vista whole entry") << true << QStringList { "RadioSHARK (USB)" } << ""
                                           << "RadioSHARK (USB)" << 1;
        // A saved model outranks the one derived from the device: RadioSHARK alone gives 0, the
        // saved RM gives 2.
        QTest::newRow("saved model RM") << false << QStringList { "RadioSHARK" } << "RM"
                                        << "RadioSHARK" << 2;
        // A saved but unknown model leads to index 0, whereas the "no match" row, with nothing
        // saved, ends at 1.
        QTest::newRow("unknown model kept") << false << QStringList {} << "9"
                                            << "Default_Audio_Device" << 0;
    }
    void deviceAndModel()
    {
        QFETCH(bool, vista);
        QFETCH(QStringList, devices);
        QFETCH(QString, version);
        QFETCH(QString, device);
        QFETCH(int, model);
        TestProgram p;
        p.context->ini.PutIni("Setup", "Initialize", "1");
        if (!version.isEmpty())
            p.context->ini.PutIni("Device", "Version", version);
        // The version record is in place before the start is built. This one begins 6, 1, while
        // vistaDisablesDenySleep uses 6, 0.
        if (vista)
            p.osVersion.record = { 6, 1, 7601, 2 };
        Start s(p);
        s.subsystems.devices = devices;
        QVERIFY(s.run());
        QCOMPARE(s.settings.Combo1->currentText(), device);
        QCOMPARE(s.settings.Combo2->currentIndex(), model);
        // The settings window stays hidden on a later start, so isVisible would be false for both
        // labels. isVisibleTo asks whether the label would show if the window did, and exactly one
        // of the two must.
        QCOMPARE(s.settings.Label22[0]->isVisibleTo(&s.settings), model == 0);
        QCOMPARE(s.settings.Label22[1]->isVisibleTo(&s.settings), model != 0);
    }

    void optionsFromSettings()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        ini.PutIni("Setup", "Initialize", "1");
        ini.PutIni("Pos_M", "Top", "0");
        ini.PutIni("Power", "WakeUp", "1");
        // A first start writes 1 here, so the unticked box below shows that the saved value was
        // read and not the default.
        ini.PutIni("Power", "DenySleep", "0");
        ini.PutIni("UPnP", "Active", "1");
        ini.PutIni("Sound", "Mute", "1");
        p.context->reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT,
            "Software\\Microsoft\\Windows Media Tools\\Encoder\\MaxClientConnections", "", "7");
        Start s(p);
        QVERIFY(s.run());
        QVERIFY(s.settings.chkWakeUp->isChecked());
        QVERIFY(s.player.Command5->isVisibleTo(&s.player));
        QVERIFY(!s.settings.Command1->isEnabled()); // ticking at start-up arms nothing
        QVERIFY(!s.settings.chkDenySleep->isChecked());
        QCOMPARE(s.subsystems.mappingArms, 1);
        QCOMPARE(s.settings.Combo6->currentText(), QString("7"));
        QVERIFY(s.player.muted());
        QVERIFY(s.player.Command9[0]->isVisibleTo(&s.player));
        QVERIFY(!s.player.Command9[1]->isVisibleTo(&s.player));
        QCOMPARE(p.context->iCurPreset, -1);
    }

    void vistaDisablesDenySleep()
    {
        TestProgram p;
        p.context->ini.PutIni("Setup", "Initialize", "1");
        // The option is saved as on, so the unticked and disabled box below is due to the system
        // version and not to the setting.
        p.context->ini.PutIni("Power", "DenySleep", "1");
        p.osVersion.record = { 6, 0, 6000, 2 };
        Start s(p);
        QVERIFY(s.run());
        QCOMPARE(p.context->strOSVersion, QString("VISTA"));
        QVERIFY(!s.settings.chkDenySleep->isChecked());
        QVERIFY(!s.settings.chkDenySleep->isEnabled());
        QCOMPARE(s.subsystems.mappingArms, 0);
    }

    void freePorts()
    {
        TestProgram p;
        p.context->ini.PutIni("Setup", "Initialize", "1");
        // The servers must keep their ports until start-up has searched for free ones. A failed
        // check returns before qDeleteAll, and then the test object, their parent, still deletes
        // them.
        QList<QTcpServer *> busy;
        // Of the 100 ports from 3031 to 3130 only 3031 is left open. Where listening fails,
        // another program already has the port, which serves the purpose equally, so that server
        // is simply deleted.
        for (quint16 port = 3031; port <= 3130; ++port) {
            auto *server = new QTcpServer(this);
            if (port != 3031 && server->listen(QHostAddress::Any, port))
                busy << server;
            else
                delete server;
        }
        Start s(p);
        QVERIFY(s.run());
        QCOMPARE(s.settings.Combo4->count(), 1);
        QCOMPARE(s.settings.Combo4->currentText(), QString("3031"));
        // The only free port went to the first box, so nothing remains to offer in the second.
        QCOMPARE(s.settings.Combo5->currentText(), QString());
        qDeleteAll(busy);
    }

    // The real program in a copy of its program folder.
    void realProgram()
    {
        QTemporaryDir dir;
        QVERIFY(copyProgramFiles(dir.path(), { "vantolo", "defaults.ini" }));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: the program goes offscreen by itself.
        for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
            env.remove(name);
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        // All three processes share this folder and environment. That is what lets the second meet
        // the first one's lock and the third reuse its settings and key.
        auto start = [&](QProcess &proc) {
            proc.setProcessEnvironment(env);
            proc.start(dir.filePath("vantolo"), {});
            QVERIFY(proc.waitForStarted());
        };
        QProcess first;
        start(first);
        // Without a display the first start applies at once: the pages answer.
        QByteArray out;
        // The macro evaluates its expression again on every poll, and each read removes what it
        // returns. The pieces are therefore collected in out, so text split over two reads is
        // still found and stays available for the password match below.
        QTRY_VERIFY2_WITH_TIMEOUT((out += first.readAllStandardOutput()).contains("web pages at"),
            "no address printed", 10000);
        const QByteArray ini = readAll(dir.filePath("setting.ini"));
        // The comparison stops where [Power] would begin, because the new [Auth] section comes in
        // front of it.
        QVERIFY(ini.startsWith(FirstStartSettings.left(FirstStartSettings.indexOf("[Power]"))));
        const qsizetype at = ini.indexOf("[WebServer]\r\nPort=");
        QVERIFY(at > 0);
        // The text searched for is 18 characters long: 11 for the section name in brackets, 2 for
        // the line end and 5 for "Port=". The number starts right after it, and every port from
        // 3031 to 3130 has four digits.
        const int port = ini.mid(at + 18, 4).toInt();
        QVERIFY(port >= 3031 && port <= 3130);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(client.waitForConnected(5000));
        client.write("GET /preset.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(client.waitForReadyRead(5000));
        QVERIFY(client.readAll().startsWith("HTTP/1.1 200"));
        // Nobody saw the settings window: the shipped password is replaced by a new
        // one, printed once beside the address, stored encrypted and in force.
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += first.readAllStandardOutput()).contains("only this once"), 5000);
        // The waited-for words stand behind the password on the same line, so the line has arrived
        // up to there before the pattern is tried.
        const QRegularExpressionMatch printed
            = QRegularExpression("Vantolo: user radio, password ([A-Za-z0-9]{16}) \\(")
                  .match(QString::fromUtf8(out));
        QVERIFY2(printed.hasMatch(), out.constData());
        const QByteArray password = printed.captured(1).toLatin1();
        const QByteArray saved = readAll(dir.filePath("setting.ini"));
        QVERIFY(saved.contains("[Auth]\r\nUser=radio\r\nPass="));
        QVERIFY(!saved.contains(password));
        QVERIFY(!saved.contains("plumix"));
        const auto remoteStatus = [port](const QByteArray &credentials) {
            QTcpSocket remote;
            remote.bind(QHostAddress(QStringLiteral("127.0.0.2")));
            remote.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (!remote.waitForConnected(5000))
                return QByteArray("no connection");
            remote.write("GET /preset.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic "
                + credentials.toBase64() + "\r\n\r\n");
            QByteArray answer;
            while (!answer.contains("\r\n") && remote.waitForReadyRead(5000))
                answer += remote.readAll();
            return answer.left(answer.indexOf("\r\n"));
        };
        QCOMPARE(remoteStatus("radio:plumix"), QByteArray("HTTP/1.1 401 Access Denied"));
        QCOMPARE(remoteStatus("radio:" + password), QByteArray("HTTP/1.1 200 OK"));
        // The first process is still running in the same folder, so this one must report that on
        // standard error and end by itself.
        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(second.readAllStandardError().contains("message: Vantolo: 既に起動しています。"));
        // On Unix, kill sends SIGKILL, which the program cannot handle, so it has no chance to
        // release its lock. Waiting for its end makes sure the third start meets only what a dead
        // process left behind.
        first.kill();
        first.waitForFinished();
        QVERIFY(first.readAllStandardError().contains("Vantoloが初めて起動されました。"));
        // After a crash the stale lock does not keep the next start out.
        QProcess third;
        start(third);
        // The announcement comes once start-up, signal handling included, is done; the
        // pages listen earlier, while start-up still looks up the Internet address.
        QByteArray laterOut;
        QTRY_VERIFY_WITH_TIMEOUT(
            (laterOut += third.readAllStandardOutput()).contains("web pages at"), 20000);
        // The third process reads the port saved by the first, so the pages must be back on the
        // same number.
        QVERIFY(listens(quint16(port)));
        QCOMPARE(third.state(), QProcess::Running);
        QVERIFY(!third.readAllStandardError().contains("既に起動しています"));
        // A termination signal ends the program through its exit: the lock is released.
        ::kill(pid_t(third.processId()), SIGTERM);
        QVERIFY(third.waitForFinished(10000));
        // QProcess reports a process that dies from a signal as CrashExit. NormalExit with code 0
        // therefore shows that the program caught SIGTERM and left through its own exit.
        QCOMPARE(third.exitStatus(), QProcess::NormalExit);
        QCOMPARE(third.exitCode(), 0);
        // Whatever was printed after the last poll is added first, so a password printed late
        // would also be caught.
        laterOut += third.readAllStandardOutput();
        QVERIFY(!laterOut.contains("password")); // told once only
        QVERIFY(!QFile::exists(dir.filePath("vantolo.lock")));
    }
};

// The tests build real windows, so this main function creates a full QApplication. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
