/*
 * Builds the texts of the settings window's address lines.
 */
#include "settings/addressline.h"

namespace addressline
{

QString waiting()
{
    return QStringLiteral("グローバルIPアドレス取得中...");
}

QString of(const QString &address, const QString &failure, const QString &webPort)
{
    // The failure text must not be empty, since every address contains the empty text.
    if (address.isEmpty() || address.contains(failure))
        return QStringLiteral("取得できませんでした");
    return QStringLiteral("http://") + address
        + (webPort == QLatin1String("80") ? QString() : QLatin1Char(':') + webPort);
}

} // namespace addressline
