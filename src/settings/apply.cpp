/*
 * Carries out Apply for the settings window. The form's values are stored first, because the web
 * server then listens on the port just saved. Credentials are stored and put in force together or
 * not at all, while the other settings are saved either way. The single writes are not checked one
 * by one; a count of failed writes, taken before and after, decides whether the window is told
 * that its changes were stored.
 */
#include "settings/apply.h"

#include "core/appcontext.h"
#include "core/numericvalue.h"
#include "core/settings.h"
#include "platform/encoder/wmencoder.h"
#include "platform/messagebox.h"
#include "platform/secretprotector.h"
#include "settings/applyservices.h"
#include "settings/controlrules.h"
#include "settings/radiomodelname.h"
#include "settings/settingsform.h"
#include "settings/webpassword.h"

namespace
{

QString onOff(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

SettingsApply::SettingsApply(AppContext &context, PortMappings &mappings, WebServing &web)
    : m_ctx(context)
    , m_mappings(mappings)
    , m_web(web)
{
}

bool SettingsApply::Command1_Click(SettingsForm &form)
{
    IniEdit &ini = m_ctx.ini;
    // Tested before the first write, so a refusal leaves the stored settings as they were. value()
    // gives the empty text when a port list is too short.
    if (controlrules::refuseSamePorts(*m_ctx.platform.messages, form.webPort, form.streamingPort)) {
        form.webPort = form.webPortList.value(0);
        form.streamingPort = form.streamingPortList.value(1);
        return false;
    }
    // Taken before the first put, so a write that failed in an earlier Apply does not count
    // against this one.
    const quint64 failedBefore = ini.failedSettingWrites();
    // A text that names no model leaves the stored code alone.
    if (const std::optional<RadioModel> model = radioModelNamed(form.model))
        ini.put(settings::RadioModel, radioModelCode(*model));
    ini.put(settings::AudioDevice, form.device);
    ini.put(settings::Quality, form.quality);
    ini.put(settings::WebPort, form.webPort);
    ini.put(settings::StreamingPort, form.streamingPort);
    // Without a key the password cannot be stored: the stored credentials stay,
    // stay in force, and Apply stays armed. Start-up empties the password box when
    // the stored password cannot be read back; that empty box is no new password,
    // so the stored credentials stay and stay in force too. The shipped password,
    // which everyone who has the program knows, is refused as the missing key is.
    const SecretProtector &secrets = *m_ctx.platform.secrets;
    // An empty box alone is not enough: when the stored password can be read, the empty box is a
    // new, empty password and is stored.
    const bool keepUnreadable
        = form.password.isEmpty() && !secrets.unprotect(ini.get(settings::WebPass));
    const bool shipped = webpassword::isShipped(form.password, m_ctx.programDir, false);
    // From here on, a missing value means that the credentials are left alone; the branches below
    // only choose the message that says why.
    const std::optional<QString> protectedPass
        = keepUnreadable || shipped ? std::nullopt : secrets.protect(form.password);
    if (protectedPass) {
        ini.put(settings::WebUser, form.user);
        ini.put(settings::WebPass, *protectedPass);
    } else if (keepUnreadable) {
        m_ctx.platform.messages->show(
            { QStringLiteral("パスワードが入力されていないため、ユーザー名とパスワードは保存されて"
                             "いません。\r\n"
                             "保存されているパスワードは読み出せないため、ほかのコンピュータからの"
                             "アクセスはすべて拒否されます。\r\n"
                             "設定ウインドウでパスワードを入力し、「適用」を押してください。"),
                QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 });
    } else if (shipped) {
        m_ctx.platform.messages->show(webpassword::shippedMessage());
    } else {
        m_ctx.platform.messages->show(secrets.cannotProtectMessage());
    }
    ini.put(settings::SleepAfterRecording, onOff(form.sleep));
    ini.put(settings::WakeUp, onOff(form.wakeUp));
    for (int i = 0; i < PresetCount; ++i)
        ini.put(settings::preset(i), form.presets[i]);
    const bool limitStored = saveConnectionLimit(form);

    m_mappings.removeMappings();
    if (form.mapping)
        m_mappings.armFirstMapping();
    ini.put(settings::UPnPActive, onOff(form.mapping));

    // Done before the restart below, so the restarted server already verifies against the new
    // credentials.
    if (protectedPass)
        m_web.putCredentialsInForce(form.user, form.password);
    if (!ini.get(settings::WebPort).isEmpty())
        m_web.InitWebServer();
    // The folder check saves the folder itself, so it must run before the failed writes are
    // compared. A refused folder brings its own message and does not change the result of Apply.
    if (!form.folder.isEmpty())
        controlrules::CheckRecordFolder(m_ctx, form.folder);
    // The files keep what they held; the window keeps its changes for another Apply.
    if (!limitStored || ini.failedSettingWrites() != failedBefore) {
        m_ctx.platform.messages->show({ QString::fromUtf16(SettingsNotStoredMessage),
            QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 });
        return false;
    }
    if (protectedPass && form.password.isEmpty())
        m_ctx.platform.messages->show(webpassword::emptyMessage());
    // An empty box beside an unreadable stored password counts as applied; the shipped password
    // and a missing key do not.
    return protectedPass.has_value() || keepUnreadable;
}

// Asks about a limit above 1, then either writes the box's text where the encoder reads it or puts
// the value found there back into the box. Both ways the box ends up with the text that is stored
// as MaxConnection.
bool SettingsApply::saveConnectionLimit(SettingsForm &form)
{
    double v = numericValue(form.connectionLimit);
    if (v > 1) {
        const MessageAnswer answer = m_ctx.platform.messages->show(
            { QStringLiteral("同時接続数が 1 以上に設定されています。(Windows Media "
                             "エンコーダの初期値は 5 です）\r\n"
                             "ご家庭のLAN内だけでのご利用の場合を除き、著作権保護のためには同時接"
                             "続数を 1 に設定することを推奨します。\r\n"
                             "このまま続行するには'はい'を、修正するには'いいえ'をクリックしてくだ"
                             "さい。"),
                QStringLiteral("Vantolo"), MessageRequest::Question, MessageRequest::YesNo, 0 });
        // Both are set: v decides the range test below, and the text is what gets written.
        if (answer == MessageAnswer::No) {
            form.connectionLimit = QStringLiteral("1");
            v = 1;
        }
    }
    bool stored = true;
    // "5" is written as it stands, while "0" or "60" gives way to the registry's value, even after
    // a yes to the question. Only a failed write makes the result false.
    if (v > 0 && v <= 50)
        stored = m_ctx.reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT,
            wmencregistry::MaxClientConnectionsKey, QString(), form.connectionLimit);
    else
        form.connectionLimit = m_ctx.reg.RegReadString(
            RegistryStore::HKEY_CLASSES_ROOT, wmencregistry::MaxClientConnectionsKey, QString());
    m_ctx.ini.put(settings::MaxConnection, form.connectionLimit);
    return stored;
}
