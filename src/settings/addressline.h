#pragma once

#include <QString>

// The address lines of the settings window, as start-up and the refresh button show them.
namespace addressline
{

// The Internet line while the lookup runs.
QString waiting();

// "http://" and the address, then ":" and the web port unless that is "80";
// "取得できませんでした" when the lookup gave nothing or its failure text.
QString of(const QString &address, const QString &failure, const QString &webPort);

} // namespace addressline
