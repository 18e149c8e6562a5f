#pragma once

#include "pages/pagetext.h"

#include <QString>
#include <QStringList>

class AppContext;
class ReservationFiles;

// The captions of the reservations page's two submit buttons.
inline constexpr char16_t ReserveDeleteCaption[] = u"削除";
inline constexpr char16_t ReserveAddCaption[] = u"追加";

// The reservations page. values: the 19 form values B1, R1, R2, Year, Month,
// Date, D0..D6, Hour, Min, HourE, MinE, Reserve (selected entries, each followed
// by ","), T1. Deletes the selected entries or adds the new reservation, then
// lists both reservation files.
PageText ReservesPage(AppContext &app, ReservationFiles &reservations, const QStringList &values);
