// The whole program in one process with its real windows: presets and station names stored through
// the page, the address refresh, record-now after the stream stopped, the wake-up box, a recording
// whose file cannot be written, an end during start-up.
#include "app/frmmain.h"
#include "app/frmpowerpass.h"
#include "app/program.h"
#include "platform/codepage.h"
#include "platform/hidfile.h"
#include "platform/instancelock.h"
#include "player/frmtitle.h"
#include "recording/reservationfiles.h"
#include "support/fakenetwork.h"
#include "support/fakes.h"
#include "support/mediaprobe.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace
{

// An address-check page on loopback: answers "IP(address)" with the address it
// holds at the moment of the request. onRequest runs while the program waits for
// the answer; with hold set no answer is sent at all.
class AddressPage : public QObject
{
public:
    AddressPage()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_received[socket] += socket->readAll();
                if (!m_received[socket].contains("\r\n\r\n"))
                    return;
                ++requests;
                if (onRequest)
                    onRequest();
                if (hold)
                    return;
                // The client closes once it has the whole answer: a server that closed
                // first could race the client's sending, and Qt's client then asks again.
                const QByteArray body = "<html>IP(" + address.toLatin1() + ")</html>";
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            });
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/ip").arg(m_server.serverPort());
    }

    QString address;
    int requests = 0;
    bool hold = false;
    std::function<void()> onRequest;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_received;
};

class NoDenySleep : public DenySleep
{
public:
    void StartDenySleep() override { bDenySleep = true; }
    void StopDenySleep() override { bDenySleep = false; }
};

// Sends a request to the program's web server from loopback; the answer once
// the server closes the connection (the event loop runs meanwhile).
QByteArray askPage(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    QByteArray answer;
    QDeadlineTimer deadline(10000);
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QTest::qWait(10);
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

// A later start of the program over a test folder: ports saved, the LAN at
// 192.168.1.2 and the Internet address asked of the loopback page.
struct WholeProgram {
    WholeProgram()
        : webPort(freeLoopbackPort())
        , lock(p.dir.path())
    {
        qputenv("VANTOLO_WAKE_RECORD", p.path("wake.txt").toLocal8Bit());
        IniEdit &ini = p.context->ini;
        for (const auto &[section, key, value] : std::initializer_list<std::array<QString, 3>> {
                 { "Setup", "Initialize", "1" },
                 { "Profiles", "Copy", "1" },
                 { "Profiles", "CopyMP3", "1" },
                 { "WebServer", "Port", QString::number(webPort) },
                 { "Streaming", "Port", QString::number(freeLoopbackPort()) },
                 { "UPnP", "Active", "0" },
                 { "Auth", "Pass", "program-test" },
                 { "AddressCheck", "AddressURL", addressPage.url() },
             })
            ini.PutIni(section, key, value);
        QDir(p.dir.path()).mkdir("hid");
        auto interfaces = std::make_unique<FakeNetworkInterfaces>();
        interfaces->setAdapters({ "192.168.1.2" });
        interfaces->setTable({ "127.0.0.1", "192.168.1.2" });
        program = std::make_unique<Program>(*p.context,
            ProgramPlatform { std::make_unique<FileHidAccess>(p.path("hid")),
                std::make_unique<NoDenySleep>(), std::move(interfaces) });
    }
    QString url(const QString &host) const
    {
        return QStringLiteral("http://%1:%2").arg(host).arg(webPort);
    }

    TestProgram p;
    AddressPage addressPage;
    quint16 webPort;
    InstanceLock lock;
    std::unique_ptr<Program> program;
};

// Closes every wake-up account dialog that opens while it lives, counting them.
struct AccountDialogWatch {
    AccountDialogWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *dialog = qobject_cast<frmPowerPass *>(QApplication::activeModalWidget())) {
                ++opened;
                dialog->reject();
            }
        });
        timer.start(10);
    }
    QTimer timer;
    int opened = 0;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void presetsStoredThroughThePageSurviveTheSettingsButtonAndApply()
    {
        WholeProgram w;
        w.addressPage.address = QStringLiteral("203.0.113.5");
        QVERIFY(w.program->start(w.lock));
        frmMain &settings = w.program->settings();
        QVERIFY(!settings.isVisible());
        QCOMPARE(settings.Text1[9]->text(), QString("84.7"));

        const QByteArray form = "F2=90.5&F4=88.8";
        const QByteArray answer = askPage(w.webPort,
            "POST /preset.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\nContent-Length: "
                + QByteArray::number(form.size()) + "\r\n\r\n" + form);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QCOMPARE(w.p.context->ini.GetIni("Preset", "FM2"), QString("90.5"));

        QTest::mouseClick(w.program->player().Command1, Qt::LeftButton);
        QVERIFY(settings.isVisible());
        QCOMPARE(settings.Text1[9]->text(), QString("90.5"));
        QCOMPARE(settings.Text1[11]->text(), QString("88.8"));
        QVERIFY(!settings.Command1->isEnabled()); // reloading is no change of the user's

        QTest::mouseClick(settings.txtUser, Qt::LeftButton);
        QVERIFY(settings.Command1->isEnabled());
        QTest::mouseClick(settings.Command1, Qt::LeftButton);
        QVERIFY(!settings.Command1->isEnabled());
        const QByteArray file = readAll(w.p.path("setting.ini"));
        QVERIFY2(file.contains("FM2=90.5\r\n") && file.contains("FM4=88.8\r\n"), file.constData());
    }

    void theAddressLineFollowsEveryRefresh()
    {
        WholeProgram w;
        frmDesign &player = w.program->player();
        QStringList shownWhileWaiting;
        w.addressPage.onRequest = [&] { shownWhileWaiting << player.Label9->text(); };
        w.addressPage.address = QStringLiteral("203.0.113.5");
        QVERIFY(w.program->start(w.lock));
        const QString lan
            = QStringLiteral("LAN：") + w.url("192.168.1.2") + QStringLiteral("  WAN：");
        QCOMPARE(player.Label9->text(), w.url("203.0.113.5"));
        QCOMPARE(player.Label9->toolTip(), lan + w.url("203.0.113.5"));

        for (const QString &address : { QStringLiteral("203.0.113.9"), QStringLiteral("Error") }) {
            w.addressPage.address = address;
            QTest::mouseClick(w.program->settings().cmdReNew, Qt::LeftButton);
            const QString line
                = address == "Error" ? QStringLiteral("取得できませんでした") : w.url(address);
            QCOMPARE(w.program->settings().lblWanAddr->text(), line);
            QCOMPARE(player.Label9->text(), line);
            QCOMPARE(player.Label9->toolTip(), lan + line);
        }
        QCOMPARE(w.addressPage.requests, 3);
        QCOMPARE(
            shownWhileWaiting, QStringList(3, QStringLiteral("グローバルIPアドレス取得中...")));
    }

    // Ticking the wake-up box on a computer that lets this user arm no wake (a
    // record file that cannot be written stands for it) says so before the
    // account dialog; the box stays ticked.
    void tickingWakeUpTellsWhenNoWakeCanBeArmed_data()
    {
        QTest::addColumn<bool>("canArm");
        QTest::newRow("a wake can be armed") << true;
        QTest::newRow("no wake can be armed") << false;
    }
    void tickingWakeUpTellsWhenNoWakeCanBeArmed()
    {
        QFETCH(bool, canArm);
        WholeProgram w;
        if (!canArm)
            QVERIFY(QDir(w.p.dir.path()).mkdir("wake.txt"));
        QVERIFY(w.program->start(w.lock));
        w.p.messages.shown.clear();
        QCheckBox *box = w.program->settings().chkWakeUp;
        QVERIFY(!box->isChecked());

        int messagesBeforeDialog = -1;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                messagesBeforeDialog = int(w.p.messages.shown.size());
                dialog->reject();
            }
        });
        closer.start(10);
        box->click();
        closer.stop();

        QVERIFY(box->isChecked());
        QCOMPARE(messagesBeforeDialog, canArm ? 0 : 1);
        QCOMPARE(w.p.messages.shown.size(), canArm ? 0 : 1);
        if (canArm)
            return;
        const MessageRequest &told = w.p.messages.shown.at(0);
        QCOMPARE(told.icon, MessageRequest::Exclamation);
        QCOMPARE(told.title, QStringLiteral("Vantolo"));
        QCOMPARE(told.text,
            QStringLiteral(
                "このユーザーには、コンピュータを休止状態から復帰させるタイマーを登録する権限があり"
                "ません。\r\nこのままでは、休止状態にすると次の録音の前に復帰できません。タイマー"
                "録音の後も休止状態にはしません。\r\n\r\n管理者に依頼して、このユーザーに復帰タイマ"
                "ー"
                "の登録を許可してもらってください。手順はヘルプの「休止からの復帰を許可する」"
                "にあります。"));
    }

    // A recording whose file can no longer be written (a full disk) ends as a
    // recording ends; the broadcast goes on only for those who listen.
    void aRecordingWhoseFileCannotBeWrittenEnds_data()
    {
        QTest::addColumn<QString>("kind"); // "manual", "one-time" or "weekly"
        QTest::addColumn<int>("listeners");
        for (const char *kind : { "manual", "one-time", "weekly" })
            for (int listeners : { 0, 1 })
                QTest::addRow("%s, %d listening", kind, listeners)
                    << QString::fromLatin1(kind) << listeners;
    }

    void aRecordingWhoseFileCannotBeWrittenEnds()
    {
        QFETCH(QString, kind);
        QFETCH(int, listeners);
        WholeProgram w;
        AppContext &ctx = *w.p.context;
        QVERIFY(QDir(w.p.dir.path()).mkdir("rec"));
        ctx.ini.PutIni("Files", "Location", w.p.path("rec"));
        ctx.ini.PutIni("Station", "Current", "FM1");
        QVERIFY(w.program->start(w.lock));
        // 2026-12-17 10:00, a Thursday.
        RecordingScheduler &scheduler = w.program->scheduler();
        const auto writeLine = [](const QString &path, const QString &line) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(codepage::toAnsi(line) + "\r\n");
        };
        if (kind == "manual")
            w.program->recorder().ManualRecording();
        else if (kind == "one-time")
            writeLine(scheduler.files().dayFile(),
                "\"2026/12/17 10:00\",\"2026/12/17 10:30\",\"FM2\",\"ニュース\"");
        else
            writeLine(scheduler.files().weekFile(), "\"木\",\"10:00\",\"10:30\",\"FM2\",\"\"");
        scheduler.timCheckReserve_Timer();
        scheduler.timRec_Timer();
        QVERIFY(ctx.bRecording);
        QCOMPARE(w.p.encoding.starts.size(), 1);
        const QString archive = w.p.encoding.starts[0].archivePath;
        QVERIFY(archive.startsWith(w.p.path("rec/")));

        w.p.encoding.clients = listeners;
        w.p.encoding.archiveEnded = true;
        QTRY_VERIFY(!ctx.bRecording);
        QVERIFY(!ctx.status.recording());
        QCOMPARE(w.p.messages.shown.size(), 1);
        QCOMPARE(w.p.messages.shown[0].text,
            QString("録音ファイルに書き込めないため、録音を終了しました。\r\n"
                    "録音ファイルの保存場所の空き容量を確認してください。"));
        QCOMPARE(w.p.messages.shown[0].icon, MessageRequest::Exclamation);
        // The file keeps its entry in the index.
        const QString section = IniEdit::recordedSectionName(QFileInfo(archive).fileName());
        QVERIFY(!ctx.ini.GetRecordedIni(section, "Start").isEmpty());
        if (listeners == 0) {
            QVERIFY(!ctx.bEncoding);
            QVERIFY(!ctx.status.onAir());
            QCOMPARE(w.p.encoding.stops, 1);
        } else {
            QVERIFY(ctx.bEncoding);
            QVERIFY(ctx.status.onAir());
            QCOMPARE(w.p.encoding.stops, 0);
            // Once nobody listens, the idle stop ends the broadcast.
            QVERIFY(w.program->encoder().timClientCount.isActive());
        }

        // The reservation is not recorded again within its start minute.
        scheduler.timCheckReserve_Timer();
        scheduler.timRec_Timer();
        QVERIFY(!ctx.bRecording);
        QCOMPARE(w.p.encoding.starts.size(), 1);
        if (kind == "one-time")
            QVERIFY(reservations::readLines(scheduler.files().dayFile()).isEmpty());
    }

    void stationNamesStoredThroughThePageBecomeThePresetTooltips()
    {
        WholeProgram w;
        QVERIFY(w.program->start(w.lock));
        const QString name = QStringLiteral("ＮＨＫ－ＦＭ");
        const QByteArray target = "/preset.asp?F3n=" + codepage::toAnsi(name).toPercentEncoding()
            + "&F4n=J-WAVE&set=" + codepage::toAnsi(QStringLiteral("設定")).toPercentEncoding();
        const QByteArray answer
            = askPage(w.webPort, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        frmDesign &player = w.program->player();
        QCOMPARE(player.Option1[10]->toolTip(), name);
        QCOMPARE(player.Option1[11]->toolTip(), QString("J-WAVE"));
        QCOMPARE(player.Option1[8]->toolTip(), QString()); // sent empty: stored empty
        QCOMPARE(w.p.context->ini.GetIni("Station-11", "Name"), name);
    }

    // The stream of the tuned station ends by itself (here the Stop button; so do the
    // idle stop, a timed recording's end and sleep): the radio stays tuned, and
    // record-now records that station.
    void recordNowAfterTheStreamStoppedRecordsTheTunedStation()
    {
        WholeProgram w;
        w.p.context->ini.PutIni("Device", "Version", "2");
        QVERIFY(w.program->start(w.lock));
        const QByteArray answer
            = askPage(w.webPort, "GET /default.asp?F3=FM3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        AppContext &ctx = *w.p.context;
        frmDesign &player = w.program->player();
        QVERIFY(ctx.bEncoding);
        QCOMPARE(ctx.iCurPreset, 10);
        QVERIFY(player.Option1[10]->isChecked());

        w.program->settings().Command3->click();
        QVERIFY(!ctx.bEncoding);
        QVERIFY(!ctx.status.onAir());
        QVERIFY(player.Option1[10]->isChecked());

        QTimer::singleShot(0, [] {
            auto *title = qobject_cast<frmTitle *>(QApplication::activeModalWidget());
            QVERIFY(title);
            title->txtTitle->setText(QStringLiteral("夜の番組"));
            title->cmdOK->click();
        });
        player.Command10->click();
        QVERIFY(w.p.messages.shown.isEmpty());
        QVERIFY(ctx.bRecording);
        QVERIFY(ctx.bEncoding);
        QCOMPARE(ctx.strRecTitle, QStringLiteral("夜の番組"));
        QCOMPARE(w.p.encoding.starts.size(), 2);
        QVERIFY(player.Option1[10]->isChecked());
        QCOMPARE(ctx.iCurPreset, 10);
    }

    // Start-up ticks the wake-up box without asking for the account; a user's tick asks.
    void tickingTheWakeUpBoxAsksForTheAccount()
    {
        WholeProgram w;
        w.p.context->ini.PutIni("Power", "WakeUp", "1");
        AccountDialogWatch watch;
        QVERIFY(w.program->start(w.lock));
        QCheckBox *box = w.program->settings().chkWakeUp;
        QVERIFY(box->isChecked());
        QCOMPARE(watch.opened, 0);

        QTest::mouseClick(w.program->player().Command1, Qt::LeftButton);
        QTest::mouseClick(box, Qt::LeftButton); // unticking asks nothing
        QVERIFY(!box->isChecked());
        QCOMPARE(watch.opened, 0);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(watch.opened, 1);
        QVERIFY(w.program->settings().Command1->isEnabled());
    }

    // Last: the end leaves this process's event loops unable to run again.
    void anEndAskedForWhileStartUpWaitsEndsTheStart()
    {
        WholeProgram w;
        w.p.encoding.refuse = true;
        w.addressPage.hold = true;
        // A browser asks for the tuning page while start-up waits for its address:
        // the page starts the encoder, which refuses.
        QTcpSocket *browser = nullptr;
        w.addressPage.onRequest = [&] {
            browser = new QTcpSocket(this);
            browser->connectToHost(QHostAddress::LocalHost, w.webPort);
            browser->write("GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        };
        QVERIFY(!w.program->start(w.lock));
        QVERIFY(browser);
        QCOMPARE(w.p.messages.shown.size(), 1);
        QCOMPARE(w.p.messages.shown[0].text, QString("デバイスがありません。"));
        QVERIFY(w.p.context->bEnded);
        // Nothing after start-up's wait ran: the scheduler never ticks.
        QVERIFY(!w.program->scheduler().timRec.isActive());
        QVERIFY(!w.program->scheduler().timCheckReserve.isActive());
    }
};

QTEST_MAIN(ProgramTest)
#include "tst_program.moc"
