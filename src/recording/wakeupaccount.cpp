/*
 * Loads and saves the dialog for the wake task's Windows account and the choice between
 * hibernating and suspending. Loading copies the settings into the view. Confirming checks the
 * user name, then the password, and writes the settings only after the checks and the password's
 * protection have succeeded, so a refused entry leaves them as they were. A separate check warns
 * the user when no wake timer can be armed.
 */
#include "recording/wakeupaccount.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "platform/messagebox.h"
#include "platform/power.h"
#include "platform/powerwake.h"
#include "platform/secretprotector.h"
#include "recording/wakeuppassword.h"

namespace
{

bool isVista(const AppContext &context)
{
    return context.strOSVersion == QLatin1String("VISTA");
}

void tell(AppContext &context, const QString &text, MessageRequest::Icon icon)
{
    MessageRequest message;
    message.text = text;
    message.icon = icon;
    context.platform.messages->show(message);
}

} // namespace

void PowerPass_Form_Load(AppContext &context, PowerPassView &view)
{
    const QString stored = context.ini.get(settings::WakeUserName);
    // With no stored name the field is prefilled from the system; that name reaches the settings
    // only when the dialog is confirmed.
    view.setUserName(stored.isEmpty() ? systemUserName() : stored);
    view.setPassword(storedWakePassword(context));
    // On "VISTA" RegisterWakeTask hands its component neither user name nor password, so the field
    // is locked here and may stay empty on confirming.
    if (isVista(context))
        view.lockPassword();
    // The same comparison as in SleepNow::SleepComputer, so the dialog shows the mode that the
    // countdown will use.
    view.chooseSuspend(context.ini.get(settings::HibernOrSuspend) != QLatin1String("Hibern"));
}

void PowerPass_Command1_Click(AppContext &context, PowerPassView &view)
{
    if (view.userName().isEmpty()) {
        tell(context, QStringLiteral("ユーザー名が入力されていません。"),
            MessageRequest::Exclamation);
        return;
    }
    if (!isVista(context) && view.password().isEmpty()) {
        const QString crlf = QStringLiteral("\r\n");
        tell(context,
            QStringLiteral("パスワードが入力されていません。") + crlf + crlf
                + QStringLiteral(
                    "現在Windowsにログオンしているアカウントにパスワードが設定されている場合は "
                    "パスワードを入力してください。")
                + crlf
                + QStringLiteral(
                    "パスワードなしのWindowsアカウントである場合は、Windowsのコントロールパネルから"
                    " "
                    "ユーザーアカウント を開き、Windowsアカウントにパスワードを設定してください。")
                + crlf + crlf
                + QStringLiteral("パスワードなしのWindowsアカウントでは "
                                 "タイマー録音時に休止状態から復帰することができません。")
                + crlf,
            MessageRequest::Information);
        // An empty password unticks wake-up and closes the dialog with nothing saved, while the
        // other refusals leave it open for correction.
        view.untickWakeUp();
        view.closeDialog();
        return;
    }
    // The stored form has room for the codes 0..127 only.
    if (!passwordStorable(view.password())) {
        tell(context,
            QStringLiteral("パスワードに使用できない文字が含まれています。半角の英数字と記号で入力"
                           "してください。"),
            MessageRequest::Exclamation);
        return;
    }
    // Done before the first put, so a failure cannot leave a new user name stored beside the old
    // password.
    const std::optional<QString> stored = protectWakePassword(context, view.password());
    if (!stored) {
        context.platform.messages->show(context.platform.secrets->cannotProtectMessage());
        return;
    }
    context.ini.put(settings::WakeUserName, view.userName());
    context.ini.put(settings::WakePassword, *stored);
    context.ini.put(settings::HibernOrSuspend,
        view.suspendChosen() ? QStringLiteral("Suspend") : QStringLiteral("Hibern"));
    view.closeDialog();
}

bool tellWhenNoWakeCanBeArmed(AppContext &context, const WakeArmer &armer)
{
    // No message appears when the wake may be armed; a false result has already been explained to
    // the user.
    if (armer.mayArm())
        return true;
    const QString crlf = QStringLiteral("\r\n");
    tell(context,
        QStringLiteral("このユーザーには、コンピュータを休止状態から復帰させるタイマーを登録する"
                       "権限がありません。")
            + crlf
            + QStringLiteral("このままでは、休止状態にすると次の録音の前に復帰できません。"
                             "タイマー録音の後も休止状態にはしません。")
            + crlf + crlf
            + QStringLiteral("管理者に依頼して、このユーザーに復帰タイマーの登録を許可してもらって"
                             "ください。手順はヘルプの「休止からの復帰を許可する」にあります。"),
        MessageRequest::Exclamation);
    return false;
}
