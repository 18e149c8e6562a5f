#pragma once

#include "pages/pagetext.h"

#include <QString>
#include <QStringList>

class AppContext;
class ReservationFiles;

// The captions of the reservations page's two submit buttons.
inline constexpr char16_t ReserveDeleteCaption[] = u"削除";
inline constexpr char16_t ReserveAddCaption[] = u"追加";

// Shown above the list when a reservation file could not be rewritten; the file
// keeps what it held.
inline constexpr char16_t ReserveAddFailed[]
    = u"ディスクがいっぱいか予約ファイルに書き込めないため、予約を追加できませんでした。";
inline constexpr char16_t ReserveDeleteFailed[]
    = u"ディスクがいっぱいか予約ファイルに書き込めないため、予約を削除できませんでした。";

// The reservations page. values: the 19 form values B1, R1, R2, Year, Month,
// Date, D0..D6, Hour, Min, HourE, MinE, Reserve (selected entries, each followed
// by ","), T1. Deletes the selected entries or adds the new reservation, then
// lists both reservation files.
PageText ReservesPage(AppContext &app, ReservationFiles &reservations, const QStringList &values);
