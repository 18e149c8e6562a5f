/*
 * Draws new web passwords, recognises the shipped one and words the warnings that go with them.
 * The functions keep no state between calls: make needs no input, and isShipped judges by its
 * arguments and the shipped default it looks up. The messages are returned as requests and not
 * shown here, so the caller decides when the user sees them.
 */
#include "settings/webpassword.h"

#include "core/shippeddefaults.h"
#include "platform/secretprotector.h"

#include <QDir>
#include <QRandomGenerator>

namespace webpassword
{

QString make()
{
    static constexpr char Letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString password;
    // sizeof counts the closing null as well, so one is taken off: 57 - 1 = 56, and bounded gives
    // an index from 0 to 55.
    for (int i = 0; i < 16; ++i)
        password
            += QLatin1Char(Letters[QRandomGenerator::system()->bounded(int(sizeof Letters) - 1)]);
    return password;
}

bool isShipped(const QString &password, const QString &programDir, bool storedNone)
{
    // storedNone matters only when both passwords are empty; a non-empty match is enough by
    // itself.
    return password == shippeddefaults::initialPassword(programDir)
        && (!password.isEmpty() || storedNone);
}

MessageRequest emptyMessage()
{
    return { QStringLiteral("Webサーバーのパスワードが空です。\r\n"
                            "パスワードを設定するまで、ほかのコンピュータからのアクセスはすべて拒否"
                            "されます。\r\n"
                            "このコンピュータ（127.0.0.1）からは、これまでどおりアクセスできます。"
                            "\r\n"
                            "ほかのコンピュータから使うには、設定ウインドウでパスワードを入力し、"
                            "「適用」を押してください。"),
        QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 };
}

MessageRequest shippedMessage()
{
    return { QStringLiteral("このパスワードはVantoloの初期パスワードで、Vantoloを持っている人なら"
                            "だれでも知っているため、使えません。\r\n"
                            "ユーザー名とパスワードは保存されていません。\r\n"
                            "別のパスワードを入力し、「適用」を押してください。"),
        QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 };
}

MessageRequest notStoredMessage(const SecretProtector &secrets)
{
    return { QStringLiteral("パスワードを暗号化するための鍵ファイルを作成できませんでした。\r\n")
            + QDir::toNativeSeparators(secrets.keyFile())
            + QStringLiteral("\r\n新しいパスワードは保存されていないため、Vantoloを終了するまでの"
                             "間だけ使われます。"),
        QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 };
}

} // namespace webpassword
