/*
 * Brings the program up in a fixed order: it checks that it can run at all, fills the settings
 * window from the stored settings, then starts the services and looks up the addresses. Later
 * steps build on earlier ones. The Windows class steers the device choice and the deny-sleep box,
 * the device text can decide the radio model, and the user and password the window shows are the
 * ones put in force. Values chosen for want of a stored one are mostly just shown, and reach the
 * settings with Apply.
 */
#include "settings/startup.h"

#include "core/appcontext.h"
#include "core/environment.h"
#include "core/presetdefaults.h"
#include "core/recordingfolder.h"
#include "core/twips.h"
#include "platform/encoder/wmencoder.h"
#include "platform/instancelock.h"
#include "platform/messagebox.h"
#include "platform/secretprotector.h"
#include "recording/reservationfiles.h"
#include "settings/addressline.h"
#include "settings/subsystems.h"
#include "settings/webpassword.h"
#include "settings/windowviews.h"

#include <QFile>
#include <QTcpServer>

namespace
{

// A message text of several lines.
QString joinLines(std::initializer_list<const char *> lines)
{
    QStringList list;
    // The literals hold Japanese text as UTF-8 bytes, which a Latin-1 conversion would garble.
    for (const char *l : lines)
        list << QString::fromUtf8(l);
    return list.join(QStringLiteral("\r\n"));
}

// The ports of 3031..3130 that nothing listens on now.
QStringList freePorts()
{
    QStringList ports;
    for (quint16 port = 3031; port <= 3130; ++port) {
        // A port counts as free when a server can listen on it for a moment. Each round has its
        // own server and closes it at once, so the test itself does not keep the port occupied.
        QTcpServer Winsock1;
        if (Winsock1.listen(QHostAddress::Any, port))
            ports << QString::number(port);
        Winsock1.close();
    }
    return ports;
}

} // namespace

StartupSequence::StartupSequence(
    AppContext &context, SettingsView &settings, PlayerView &player, Subsystems &subsystems)
    : m_ctx(context)
    , m_settings(settings)
    , m_player(player)
    , m_subsystems(subsystems)
{
}

// Returns false when the program is not to go on: the media player or the encoder is missing,
// another copy holds the lock, or the program was ended during the Internet address lookup. The
// first three have shown their message by then.
bool StartupSequence::Form_Load(InstanceLock &instanceLock)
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
        // The lock is tried before the first write to the settings, so a second copy changes
        // nothing in them.
        messages.show({ QStringLiteral("既に起動しています。"), QStringLiteral("Vantolo"),
            MessageRequest::Exclamation, MessageRequest::Ok, 0 });
        return false;
    }
    // 3. Settings window position.
    const int top = twips::toPixels(ini.get(settings::SettingsWindowTop));
    const int left = twips::toPixels(ini.get(settings::SettingsWindowLeft));
    // Nothing stored: the window manager places the window.
    if (left > 0 || top > 0) {
        // Each coordinate counts only when it is above 0: with left 300 and top 0, the window
        // moves to x 300 and keeps its present y.
        const QPoint at = m_settings.windowPosition();
        m_settings.moveWindow(QPoint(left > 0 ? left : at.x(), top > 0 ? top : at.y()));
    }
    // 4. Player window.
    m_player.loadAndShow();
    // 5. Encoder.
    if (!m_subsystems.encoderInstalled()) {
        messages.show(
            { joinLines({ "Windows Media エンコーダ 9 がインストールされていません。",
                  "Windows Media エンコーダ 9 をインストールしてから起動しなおしてください。",
                  "Windows Media エンコーダの入手とインストール方法はヘルプを参照してください。" }),
                QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 2 });
        return false;
    }
    // 6. Windows class.
    m_ctx.strOSVersion = environment::GetOSVersion(*m_ctx.platform.osVersion);
    // Used in step 18. chooseAudioDevice reads the class from the context instead, so it has to be
    // set before step 10.
    const bool vista = m_ctx.strOSVersion == QLatin1String("VISTA");
    // 7. First start.
    bool firstStart = false;
    if (!ini.isOn(settings::FirstStartDone)) {
        m_settings.showWindow();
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
        // Stored only after the message was closed, so a program that ends while it is open shows
        // it again at the next start.
        ini.put(settings::FirstStartDone, QStringLiteral("1"));
        // Tells replaceShippedPassword that the window is already showing, and arms the Apply
        // button in step 24.
        firstStart = true;
    } else {
        m_settings.hideWindow();
    }
    // 8. Encoder profiles.
    for (const Setting *copied : { &settings::ProfilesCopied, &settings::Mp3ProfilesCopied }) {
        // Each flag is tested by itself: settings that have only the first one still get an
        // installation for the MP3 profiles, and both flags are set afterwards.
        if (ini.get(*copied).isEmpty()) {
            m_subsystems.InstallProfiles();
            ini.put(*copied, QStringLiteral("1"));
        }
    }
    // 9. Reservation files.
    for (const char *name : { reservations::DayFileName, reservations::WeekFileName }) {
        // An existing file must not be opened here, since opening it for writing would empty it. A
        // missing one is created empty, with access for its owner.
        QFile file(m_ctx.programFile(QString::fromLatin1(name)));
        if (!file.exists())
            file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // 10-12. Audio devices, device choice, radio model.
    const QStringList devices = m_subsystems.EnumAudioDevices().items;
    // The order matters: the list is filled, then a device is chosen, and showRadioModel may need
    // the text of that choice.
    m_settings.addDevices(devices);
    chooseAudioDevice(devices);
    showRadioModel();
    // 13. Qualities.
    const encoderdevices::ChoiceList qualities = m_subsystems.ListQualities();
    m_settings.showQualities(qualities.items, qualities.shown);
    // 14. Leftover converter.
    m_subsystems.TerminateByTitle(QStringLiteral("Transcodo"));
    // 15. Ports.
    const QStringList ports = freePorts();
    // A stored port is shown even when it is not among the free ones. Otherwise the web box gets
    // the first free port and the streaming box the second, so the two differ. These defaults are
    // not stored here, so step 23 starts no web server until a web port has been saved.
    const QString web = ini.get(settings::WebPort);
    const QString streaming = ini.get(settings::StreamingPort);
    m_settings.showPorts(ports, !web.isEmpty() ? web : ports.value(0),
        !streaming.isEmpty() ? streaming : ports.value(1));
    // 16. Credentials.
    const QString user = ini.get(settings::WebUser);
    // Without a stored name the window keeps the text it has, and that text is put in force below.
    if (!user.isEmpty())
        m_settings.setUser(user);
    const QString pass = ini.get(settings::WebPass);
    // Remembered so that the message about an empty password does not follow the one about an
    // unreadable password.
    bool unreadable = false;
    if (!pass.isEmpty()) {
        // A stored password that cannot be read back is not guessed at: the web
        // server then lets no password in, and the user is asked for it once.
        if (const std::optional<QString> plain = m_ctx.platform.secrets->unprotect(pass)) {
            m_settings.setPassword(*plain);
        } else {
            unreadable = true;
            m_settings.setPassword(QString());
            messages.show(
                { joinLines({ "保存されているWebサーバーのパスワードを読み出せませんでした。",
                      "設定ウインドウでパスワードを入力しなおし、「適用」を押してください。",
                      "それまでは、ほかのコンピュータからのアクセスはすべて拒否されます。" }),
                    QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok,
                    0 });
        }
    }
    // Tests the window's text rather than the stored one, because with nothing stored the box
    // still holds what it began with.
    if (webpassword::isShipped(m_settings.password(), m_ctx.programDir, pass.isEmpty()))
        replaceShippedPassword(firstStart);
    else if (!unreadable && m_settings.password().isEmpty())
        messages.show(webpassword::emptyMessage());
    // Comes after a possible replacement, so a newly made password is the one put in force.
    m_subsystems.putCredentialsInForce(m_settings.user(), m_settings.password());
    // 17. Power options.
    if (ini.isOn(settings::SleepAfterRecording))
        m_settings.tickSleep();
    if (ini.isOn(settings::WakeUp))
        m_settings.tickWakeUp();
    // 18. Deny-sleep.
    if (!vista) {
        // A setting that was never stored counts as on; any text other than "1" counts as off.
        const QString deny = ini.get(settings::DenySleep);
        m_settings.showDenySleep(deny == QLatin1String("1") || deny.isEmpty(), true);
    } else {
        m_settings.showDenySleep(false, false);
    }
    // 19. Recording folder.
    m_settings.showRecordingFolder(recordingFolder(ini));
    // 20. Presets.
    ensurePresets(ini);
    std::array<QString, PresetCount> presets;
    for (int i = 0; i < PresetCount; ++i)
        presets[i] = ini.get(settings::preset(i));
    m_settings.showPresets(presets);
    // 21. Connection limit.
    m_settings.showConnectionLimit(m_ctx.reg.RegReadString(
        RegistryStore::HKEY_CLASSES_ROOT, wmencregistry::MaxClientConnectionsKey, QString()));
    // 22. Router mapping.
    const QString upnp = ini.get(settings::UPnPActive);
    // With any other text, such as the empty one of a setting never stored, the box stays as it is
    // and no mapping is armed.
    if (upnp == QLatin1String("1")) {
        m_settings.showMapping(true);
        m_subsystems.armFirstMapping();
    } else if (upnp == QLatin1String("0")) {
        m_settings.showMapping(false);
    }
    // 23. Web server.
    if (!ini.get(settings::WebPort).isEmpty())
        m_subsystems.InitWebServer();
    // 24. Apply button.
    StatusModel &status = m_ctx.status;
    // Set after the boxes were filled, so this value stands over whatever filling them left. Only
    // a first start leaves Apply armed.
    status.setApplyPending(firstStart);
    // 25. Player window display.
    m_player.showStation(ini.get(settings::preset(8)), ini.get(settings::stationName(8)));
    // 26. LAN address.
    status.setLanAddress(addressline::of(
        m_subsystems.GetLanAddress(), QStringLiteral("Failed"), m_settings.webPortText()));
    // 27. Internet address; the lookup lets the message loop run while it waits,
    // and whatever runs then may end the program.
    status.setWanAddress(addressline::waiting());
    // The two lookups report failure with different words, "Failed" for the LAN address and
    // "Error" here, so each call passes its own.
    status.setWanAddress(addressline::of(
        m_subsystems.GetReachableAddress(), QStringLiteral("Error"), m_settings.webPortText()));
    // Must be tested right after the lookup; once the program has ended, the window state is no
    // longer restored.
    if (m_ctx.bEnded)
        return false;
    // 28. Window state.
    m_settings.restoreWindowState();
    return true;
}

// Everyone who has the program knows the shipped password, so it is never put in
// force: a new one takes its place at once, and the settings window shows it.
void StartupSequence::replaceShippedPassword(bool firstStart)
{
    // Makes the password, stores it when it can be protected, and shows it in the window either
    // way. Form_Load then reads it back from the window to put it in force.
    const QString password = webpassword::make();
    const SecretProtector &secrets = *m_ctx.platform.secrets;
    const std::optional<QString> stored = secrets.protect(password);
    // Without a key nothing is written: the new password holds for this run, and the message at
    // the end says that it was not stored. The name is saved along with the password so that the
    // stored pair belongs together.
    if (stored) {
        m_ctx.ini.put(settings::WebUser, m_settings.user());
        m_ctx.ini.put(settings::WebPass, *stored);
    }
    // On a first start, step 7 has already shown the window.
    if (!firstStart)
        m_settings.showWindow();
    m_settings.putNewPassword(password);
    if (!stored)
        m_ctx.platform.messages->show(webpassword::notStoredMessage(secrets));
}

void StartupSequence::chooseAudioDevice(const QStringList &devices)
{
    // A saved name wins even when no device in the list matches it, so a device that is unplugged
    // for now keeps its place in the settings.
    const QString saved = m_ctx.ini.get(settings::AudioDevice);
    if (!saved.isEmpty()) {
        m_settings.setDeviceText(saved);
        return;
    }
    const bool vista = m_ctx.strOSVersion == QLatin1String("VISTA");
    for (const QString &entry : devices) {
        // Under VISTA the box gets the whole entry, elsewhere only the short name found in it.
        // There is no break, so the last matching entry wins, and without a match the box keeps
        // its text.
        if (vista) {
            if (entry.contains(QLatin1String("RadioSHARK")))
                m_settings.setDeviceText(entry);
            continue;
        }
        // Both tests run on every entry; the later one wins.
        if (entry.contains(QLatin1String("RadioSHARK")))
            m_settings.setDeviceText(QStringLiteral("RadioSHARK"));
        // The comparison minds case, so this is a different device from "RadioSHARK" above;
        // showRadioModel tells the models apart by that first letter.
        if (entry.contains(QLatin1String("radioSHARK")))
            m_settings.setDeviceText(QStringLiteral("radioSHARK"));
    }
}

void StartupSequence::showRadioModel()
{
    // A model worked out from the device name is only shown; the setting stays empty until Apply
    // stores the model.
    QString code = m_ctx.ini.get(settings::RadioModel);
    // Without a saved model, the device's name tells which radio SHARK it is.
    if (code.isEmpty())
        code = m_settings.deviceText() == QLatin1String("RadioSHARK") ? QStringLiteral("1")
                                                                      : QStringLiteral("2");
    // A stored code that stands for no model leaves the model box as it is.
    if (const std::optional<RadioModel> model = radioModelOf(code))
        m_settings.showRadioModel(*model);
}
