/*
 * Takes the program from launch to a filled settings window in numbered steps. The early steps can
 * refuse the start: a missing player, a second copy or a missing encoder ends it with a message.
 * The later steps fill the controls from the settings store and call the subsystems for devices,
 * qualities, web server and addresses. Their order matters, since several steps read what earlier
 * ones left in the controls or in the context.
 */
#include "app/frmmain.h"
#include "app/subsystems.h"
#include "core/appcontext.h"
#include "core/environment.h"
#include "core/presetdefaults.h"
#include "core/presetids.h"
#include "core/radiomodel.h"
#include "core/recordingfolder.h"
#include "core/twips.h"
#include "platform/encoder/wmencoder.h"
#include "platform/instancelock.h"
#include "platform/messagebox.h"
#include "platform/secretprotector.h"
#include "player/frmdesign.h"
#include "settings/addressline.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace
{

// A message text of several lines.
QString joinLines(std::initializer_list<const char *> lines)
{
    // The lines are read as UTF-8, and an empty one gives a blank line: "a", "" and "b" become
    // "a", a line break, another line break and "b".
    QStringList list;
    for (const char *l : lines)
        list << QString::fromUtf8(l);
    return list.join(QStringLiteral("\r\n"));
}

} // namespace

// Returns false when the program must not go on, and the caller then has to end it. This can
// happen after the player window is on the screen, as in steps 5 and 27.
bool frmMain::Form_Load(Subsystems &subsystems, InstanceLock &instanceLock)
{
    MessageBoxes &messages = *m_ctx.platform.messages;
    IniEdit &ini = m_ctx.ini;
    // Set before the first step because the button handlers return at once while it is null.
    m_subsystems = &subsystems;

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
        // This copy leaves before it has shown a window or written a setting below, so the running
        // copy is not disturbed.
        return false;
    }
    // 3. Settings window position.
    int top = twips::toPixels(ini.get(settings::SettingsWindowTop));
    int left = twips::toPixels(ini.get(settings::SettingsWindowLeft));
    // Each direction is judged alone, and only a position above 0 is used. A saved left of 120
    // with a top of 0 moves the window to 120 across and leaves its vertical position.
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
    // Needed again in step 18. The context's copy must be set before step 11, because
    // chooseAudioDevice reads it.
    const bool vista = m_ctx.strOSVersion == QLatin1String("VISTA");
    // 7. First start.
    bool firstStart = false;
    if (!ini.isOn(settings::FirstStartDone)) {
        // The window is opened before the message, which asks the user to make settings in it.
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
        // Written only after the message has been closed, so a program that ends before that shows
        // it again at the next start.
        ini.put(settings::FirstStartDone, QStringLiteral("1"));
        firstStart = true;
    } else {
        hide();
    }
    // 8. Encoder profiles.
    for (const Setting *copied : { &settings::ProfilesCopied, &settings::Mp3ProfilesCopied }) {
        // Each flag is tested alone: with both empty the installation runs twice, with one empty
        // it runs once. Once both are set, later starts skip it.
        if (ini.get(*copied).isEmpty()) {
            subsystems.InstallProfiles();
            ini.put(*copied, QStringLiteral("1"));
        }
    }
    // 9. Reservation files.
    for (const char *name : { "reserve_day.dat", "reserve_week.dat" }) {
        QFile file(m_ctx.programFile(QString::fromLatin1(name)));
        // Opening for writing creates an empty file but would also empty an existing one, so the
        // test keeps stored reservations. The file closes as the object goes at the end of each
        // round.
        if (!file.exists())
            file.open(QIODevice::WriteOnly);
    }
    // 10-12. Audio devices, device choice, radio model.
    // Filling the list leaves the box's text as it was.
    const QString deviceText = Combo1->currentText();
    fillBox(Combo1, subsystems.EnumAudioDevices().items, deviceText);
    // The device must be chosen before the model is shown, because without a saved model the model
    // is told from the text in the device box.
    chooseAudioDevice();
    showRadioModel();
    // 13. Qualities.
    Combo3->clear();
    const encoderdevices::ChoiceList qualities = subsystems.ListQualities();
    fillBox(Combo3, qualities.items, qualities.shown);
    Combo3->lineEdit()->setCursorPosition(0); // the start of a long name tells most
    // 14. Leftover converter.
    subsystems.TerminateByTitle(QStringLiteral("Transcodo"));
    // 15. Ports.
    ListFreePorts();
    // 16. Credentials.
    const QString user = ini.get(settings::WebUser);
    // An empty stored name leaves in the box what it already holds.
    if (!user.isEmpty())
        txtUser->setText(user);
    const QString pass = ini.get(settings::WebPass);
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
    // Taken from the boxes and not from the store, so they match what the window shows: the
    // decrypted password, an empty one when it could not be read, or the box's earlier text when
    // none was stored.
    strWebUser = txtUser->text();
    strWebPass = txtPass->text();
    // 17. Power options.
    if (ini.isOn(settings::SleepAfterRecording))
        chkSleep->setChecked(true);
    if (ini.isOn(settings::WakeUp)) {
        // setChecked fires toggled at once, and its handler opens the account dialog unless
        // bLoading is set. Without the flag the dialog would appear at each start with wake-up on.
        bLoading = true;
        chkWakeUp->setChecked(true);
        bLoading = false;
    }
    // 18. Deny-sleep.
    if (!vista) {
        const QString deny = ini.get(settings::DenySleep);
        // A setting that was never stored counts as on. Any stored text other than "1", such as
        // "0", unticks the box.
        chkDenySleep->setChecked(deny == QLatin1String("1") || deny.isEmpty());
    } else {
        // On this Windows class the box is off and cannot be ticked, whatever is stored.
        chkDenySleep->setChecked(false);
        chkDenySleep->setEnabled(false);
    }
    // 19. Recording folder.
    const QString folder = recordingFolder(ini);
    txtLoc->setText(folder);
    txtLoc->setToolTip(folder);
    // 20. Presets.
    loadPresets();
    // 21. Connection limit.
    Combo6->setEditText(m_ctx.reg.RegReadString(
        RegistryStore::HKEY_CLASSES_ROOT, wmencregistry::MaxClientConnectionsKey, QString()));
    // 22. Router mapping.
    const QString upnp = ini.get(settings::UPnPActive);
    // There are three cases: "1" ticks the box and arms the first mapping, "0" unticks it, and any
    // other text, also an empty one, leaves the box alone and arms nothing.
    if (upnp == QLatin1String("1")) {
        Check1->setChecked(true);
        subsystems.armFirstMapping();
    } else if (upnp == QLatin1String("0")) {
        Check1->setChecked(false);
    }
    // 23. Web server.
    if (!ini.get(settings::WebPort).isEmpty())
        subsystems.InitWebServer();
    // 24. Apply button.
    StatusModel &status = m_ctx.status;
    // Must come after the folder and preset boxes are filled, since their textChanged signals can
    // arm Apply. Only a first start leaves it pending, so that the settings shown get applied
    // once.
    status.setApplyPending(firstStart);
    // 25. Player window display.
    m_player.Label1->setText(ini.get(settings::preset(8)));
    // Preset indexes start at 0, so 8 is the ninth. Both labels use the same index and must change
    // together. The presets were made ready in step 20.
    m_player.lblStation->setText(ini.get(settings::stationName(8)));
    // 26. LAN address.
    status.setLanAddress(addressline::of(
        subsystems.GetLanAddress(), QStringLiteral("Failed"), Combo4->currentText()));
    // 27. Internet address; the lookup lets the message loop run while it waits,
    // and whatever runs then may end the program.
    status.setWanAddress(addressline::waiting());
    status.setWanAddress(addressline::of(
        subsystems.GetReachableAddress(), QStringLiteral("Error"), Combo4->currentText()));
    // endProcess sets this flag. Without the test Form_Load would report success, and
    // Program::start would start the scheduler in a program that is already ending.
    if (m_ctx.bEnded)
        return false;
    // 28. Window state.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    return true;
}

// Puts a device name into the box: the saved one, or else a radio SHARK found in the device list.
// The search respects upper and lower case. When nothing matches, the box keeps its text.
void frmMain::chooseAudioDevice()
{
    const QString saved = m_ctx.ini.get(settings::AudioDevice);
    if (!saved.isEmpty()) {
        // The saved name is shown even when the device is not in the list now.
        Combo1->setEditText(saved);
        return;
    }
    const bool vista = m_ctx.strOSVersion == QLatin1String("VISTA");
    for (int i = 0; i < Combo1->count(); ++i) {
        const QString entry = Combo1->itemText(i);
        if (vista) {
            // Here the whole entry becomes the text: "RadioSHARK (USB)" is taken as it stands,
            // while the branch below would shorten it to "RadioSHARK". With several matches the
            // last one stays.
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

// Selects the radio model in its box and shows the matching range label. It reads the device box,
// so chooseAudioDevice has to run first.
void frmMain::showRadioModel()
{
    QString code = m_ctx.ini.get(settings::RadioModel);
    // Without a saved model, the device's name tells which radio SHARK it is.
    if (code.isEmpty())
        code = Combo1->currentText() == QLatin1String("RadioSHARK") ? QStringLiteral("1")
                                                                    : QStringLiteral("2");
    // Only the exact device text "RadioSHARK" gave code 1 above; "radioSHARK" gives 2. A saved
    // code that names no model leaves the box and both labels as they are.
    const std::optional<RadioModel> model = radioModelOf(code);
    if (!model)
        return;
    const int index = int(*model);
    Combo2->setCurrentIndex(index);
    // Selecting by code does not fire activated, so Combo2_Click does not run: the labels are set
    // here, and Apply is not armed.
    Label22[0]->setVisible(index == 0);
    Label22[1]->setVisible(index != 0);
}

void frmMain::loadPresets()
{
    // Has to come before the loop, which reads the presets back from the same store.
    ensurePresets(m_ctx.ini);
    for (int i = 0; i < PresetCount; ++i)
        Text1[i]->setText(m_ctx.ini.get(settings::preset(i)));
}
