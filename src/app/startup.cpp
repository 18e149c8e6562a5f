#include "app/frmmain.h"
#include "app/subsystems.h"
#include "core/appcontext.h"
#include "core/environment.h"
#include "core/presetids.h"
#include "core/twips.h"
#include "platform/encoder/wmencoder.h"
#include "platform/instancelock.h"
#include "platform/messagebox.h"
#include "platform/secretprotector.h"
#include "player/frmdesign.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace
{

struct PresetDefault {
    const char *key;
    const char *value;
};

// In the order in which a first start writes them.
const PresetDefault PresetDefaults[] = {
    { "AM1", "594" },
    { "AM2", "693" },
    { "AM3", "954" },
    { "AM4", "1134" },
    { "AM5", "1242" },
    { "FM1", "83.6" },
    { "FM2", "84.7" },
    { "FM3", "86.3" },
    { "FM4", "95.8" },
    { "FM5", "101.8" },
    { "AM6", "1422" },
    { "AM7", "1197" },
    { "AM8", "1530" },
    { "FM6", "107.8" },
    { "FM7", "107.8" },
    { "FM8", "107.8" },
};

// A message text of several lines.
QString joinLines(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *l : lines)
        list << QString::fromUtf8(l);
    return list.join(QStringLiteral("\r\n"));
}

} // namespace

bool frmMain::Form_Load(Subsystems &subsystems, InstanceLock &instanceLock)
{
    MessageBoxes &messages = *m_ctx.platform.messages;
    IniEdit &ini = m_ctx.ini;

    // 1. Media player.
    if (!environment::IsWmpInstalled(m_ctx.programDir)) {
        messages.show(
            { joinLines({ "Windows Media Player 9 以降のインストールが見つかりませんでした。",
                  "Micsoroftのウェブサイトから最新のWindows Media "
                  "Playerをダウンロードしてインストールしてください。" }),
                QStringLiteral("Vantolo"), MessageRequest::Information, MessageRequest::Ok, 0 });
        return false;
    }
    // 2. Second copy.
    if (!instanceLock.tryLock()) {
        messages.show({ QStringLiteral("既に起動しています。"), QStringLiteral("Vantolo"),
            MessageRequest::Exclamation, MessageRequest::Ok, 0 });
        return false;
    }
    // 3. Settings window position.
    int top = twips::toPixels(ini.GetIni(QStringLiteral("Pos_M"), QStringLiteral("Top")));
    int left = twips::toPixels(ini.GetIni(QStringLiteral("Pos_M"), QStringLiteral("Left")));
    move(left > 0 ? left : x(), top > 0 ? top : y());
    // 4. Player window.
    m_player.Form_Load();
    m_player.show();
    // 5. Encoder.
    if (!subsystems.encoderInstalled()) {
        messages.show(
            { joinLines({ "Windows Media エンコーダ 9 がインストールされていません。",
                  "Windows Media エンコーダ 9 をインストールしてから起動しなおしてください。",
                  "Windows Media エンコーダの入手とインストール方法はヘルプを参照してください。" }),
                QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 2 });
        return false;
    }
    // 6. Windows class.
    m_ctx.strOSVersion = environment::GetOSVersion(*m_ctx.platform.osVersion);
    const bool vista = m_ctx.strOSVersion == QLatin1String("VISTA");
    // 7. First start.
    bool firstStart = false;
    if (ini.GetIni(QStringLiteral("Setup"), QStringLiteral("Initialize")) != QLatin1String("1")) {
        show();
        messages.show({ joinLines({ "Vantoloが初めて起動されました。", "",
                            "このメッセージを閉じたら、設定ウインドウ上の次の設定をしてください。",
                            "----------------------------------------------------------",
                            "・radio SHARKのバージョンを選択します。",
                            "・正しいオーディオデバイス名が選択されているか確認します。",
                            "　Windows Vista または Windows 7 ではradio "
                            "SHARKのオーディオデバイスが無効になっている可能性があります。",
                            "　ヘルプを参照し、Windowsの設定を変更してオーディオデバイスを有効にし"
                            "てください。",
                            "----------------------------------------------------------",
                            "その他の設定は必要に応じてヘルプ文書を参照にして行ってください。",
                            "設定完了後、Vantoloのメインウインドウ上の選局ボタンを押すとラジオが聴"
                            "取できます。" }),
            QStringLiteral("Vantolo"), MessageRequest::Information, MessageRequest::Ok, 1 });
        ini.PutIni(QStringLiteral("Setup"), QStringLiteral("Initialize"), QStringLiteral("1"));
        firstStart = true;
    } else {
        hide();
    }
    // 8. Encoder profiles.
    if (ini.GetIni(QStringLiteral("Profiles"), QStringLiteral("Copy")).isEmpty()) {
        subsystems.InstallProfiles();
        ini.PutIni(QStringLiteral("Profiles"), QStringLiteral("Copy"), QStringLiteral("1"));
    }
    if (ini.GetIni(QStringLiteral("Profiles"), QStringLiteral("CopyMP3")).isEmpty()) {
        subsystems.InstallProfiles();
        ini.PutIni(QStringLiteral("Profiles"), QStringLiteral("CopyMP3"), QStringLiteral("1"));
    }
    // 9. Reservation files.
    for (const char *name : { "reserve_day.dat", "reserve_week.dat" }) {
        QFile file(m_ctx.programFile(QString::fromLatin1(name)));
        if (!file.exists())
            file.open(QIODevice::WriteOnly);
    }
    // 10-12. Audio devices, device choice, radio model.
    // Filling the list leaves the box's text as it was.
    const QString deviceText = Combo1->currentText();
    subsystems.EnumAudioDevices(*Combo1);
    Combo1->setEditText(deviceText);
    chooseAudioDevice();
    showRadioModel();
    // 13. Qualities.
    subsystems.ListQualities(*Combo3);
    // 14. Leftover converter.
    subsystems.TerminateByTitle(QStringLiteral("Transcodo"));
    // 15. Ports.
    ListFreePorts();
    // 16. Credentials.
    const QString user = ini.GetIni(QStringLiteral("Auth"), QStringLiteral("User"));
    if (!user.isEmpty())
        txtUser->setText(user);
    const QString pass = ini.GetIni(QStringLiteral("Auth"), QStringLiteral("Pass"));
    if (!pass.isEmpty()) {
        // A stored password that cannot be read back is not guessed at: the web
        // server then lets no password in, and the user is asked for it once.
        if (const std::optional<QString> plain = m_ctx.platform.secrets->unprotect(pass)) {
            txtPass->setText(*plain);
        } else {
            txtPass->clear();
            messages.show(
                { joinLines({ "保存されているWebサーバーのパスワードを読み出せませんでした。",
                      "設定ウインドウでパスワードを入力しなおし、「適用」を押してください。",
                      "それまでは、ほかのコンピュータからのアクセスはすべて拒否されます。" }),
                    QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok,
                    0 });
        }
    }
    strWebUser = txtUser->text();
    strWebPass = txtPass->text();
    // 17. Power options.
    if (ini.GetIni(QStringLiteral("Power"), QStringLiteral("Sleep")) == QLatin1String("1"))
        chkSleep->setChecked(true);
    if (ini.GetIni(QStringLiteral("Power"), QStringLiteral("WakeUp")) == QLatin1String("1")) {
        bLoading = true;
        chkWakeUp->setChecked(true);
        bLoading = false;
    }
    // 18. Deny-sleep.
    if (!vista) {
        const QString deny = ini.GetIni(QStringLiteral("Power"), QStringLiteral("DenySleep"));
        chkDenySleep->setChecked(deny == QLatin1String("1") || deny.isEmpty());
    } else {
        chkDenySleep->setChecked(false);
        chkDenySleep->setEnabled(false);
    }
    // 19. Recording folder.
    QString folder = ini.GetIni(QStringLiteral("Files"), QStringLiteral("Location"));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    txtLoc->setText(folder);
    txtLoc->setToolTip(folder);
    // 20. Presets.
    loadPresets();
    // 21. Connection limit.
    Combo6->setEditText(m_ctx.reg.RegReadString(
        RegistryStore::HKEY_CLASSES_ROOT, wmencregistry::MaxClientConnectionsKey, QString()));
    // 22. Router mapping.
    const QString upnp = ini.GetIni(QStringLiteral("UPnP"), QStringLiteral("Active"));
    if (upnp == QLatin1String("1")) {
        Check1->setChecked(true);
        timUPnPDelay->setInterval(10000);
        timUPnPDelay->start();
    } else if (upnp == QLatin1String("0")) {
        Check1->setChecked(false);
    }
    // 23. Web server.
    if (!ini.GetIni(QStringLiteral("WebServer"), QStringLiteral("Port")).isEmpty())
        subsystems.InitWebServer();
    // 24. Apply button.
    Command1->setEnabled(firstStart);
    // 25. Player window display.
    m_player.Label1->setText(ini.GetIni(QStringLiteral("Preset"), QStringLiteral("FM1")));
    m_player.lblStation->setText(ini.GetIni(stationSection(8), QStringLiteral("Name")));
    // 26. LAN address.
    showAddress(lblLanAddr, subsystems.GetLanAddress(), QStringLiteral("Failed"));
    // 27. Internet address; the lookup lets the message loop run while it waits.
    lblWanAddr->setText(QStringLiteral("グローバルIPアドレス取得中..."));
    showAddress(lblWanAddr, subsystems.GetReachableAddress(), QStringLiteral("Error"));
    // 28. Window state.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    return true;
}

void frmMain::showAddress(QLabel *label, const QString &address, const QString &failure)
{
    if (address.isEmpty() || address.contains(failure)) {
        label->setText(QStringLiteral("取得できませんでした"));
        return;
    }
    const QString port = Combo4->currentText();
    label->setText(QStringLiteral("http://") + address
        + (port == QLatin1String("80") ? QString() : QLatin1Char(':') + port));
}

void frmMain::chooseAudioDevice()
{
    const QString saved = m_ctx.ini.GetIni(QStringLiteral("Device"), QStringLiteral("Audio"));
    if (!saved.isEmpty()) {
        Combo1->setEditText(saved);
        return;
    }
    const bool vista = m_ctx.strOSVersion == QLatin1String("VISTA");
    for (int i = 0; i < Combo1->count(); ++i) {
        const QString entry = Combo1->itemText(i);
        if (vista) {
            if (entry.contains(QLatin1String("RadioSHARK")))
                Combo1->setEditText(entry);
            continue;
        }
        // Both tests run on every entry; the later one wins.
        if (entry.contains(QLatin1String("RadioSHARK")))
            Combo1->setEditText(QStringLiteral("RadioSHARK"));
        if (entry.contains(QLatin1String("radioSHARK")))
            Combo1->setEditText(QStringLiteral("radioSHARK"));
    }
}

void frmMain::showRadioModel()
{
    QString version = m_ctx.ini.GetIni(QStringLiteral("Device"), QStringLiteral("Version"));
    if (version.isEmpty())
        version = Combo1->currentText() == QLatin1String("RadioSHARK") ? QStringLiteral("1")
                                                                       : QStringLiteral("2");
    int model = version == QLatin1String("1") ? 0
        : version == QLatin1String("2")       ? 1
        : version == QLatin1String("RM")      ? 2
                                              : -1;
    if (model < 0)
        return;
    Combo2->setCurrentIndex(model);
    Label22[0]->setVisible(model == 0);
    Label22[1]->setVisible(model != 0);
}

void frmMain::loadPresets()
{
    IniEdit &ini = m_ctx.ini;
    const QString section = QStringLiteral("Preset");
    if (ini.GetIni(section, QStringLiteral("Initialize")) != QLatin1String("1")) {
        for (const PresetDefault &d : PresetDefaults)
            ini.PutIni(section, QString::fromLatin1(d.key), QString::fromLatin1(d.value));
        ini.PutIni(section, QStringLiteral("Initialize"), QStringLiteral("1"));
    }
    // Settings from the ten-preset version gain the six newer presets.
    for (const PresetDefault &d : PresetDefaults) {
        const QString key = QString::fromLatin1(d.key);
        if (key.endsWith(QLatin1Char('6')) || key.endsWith(QLatin1Char('7'))
            || key.endsWith(QLatin1Char('8'))) {
            if (ini.GetIni(section, key).isEmpty())
                ini.PutIni(section, key, QString::fromLatin1(d.value));
        }
    }
    for (int i = 0; i < 16; ++i) {
        Text1[i]->setText(ini.GetIni(section, presetId(i)));
    }
}
