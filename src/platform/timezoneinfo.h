#pragma once

#include <QString>

class QDateTime;
class QTimeZone;

// A transition rule in the Windows SYSTEMTIME layout. wYear 0: every year, on the
// wDay-th wDayOfWeek (0 = Sunday) of wMonth, wDay 5 being the last in the month;
// any other wYear: that one date. wMonth 0: no rule. The time is the wall time in
// force just before the change.
struct SystemTime {
    int wYear = 0;
    int wMonth = 0;
    int wDayOfWeek = 0;
    int wDay = 0;
    int wHour = 0;
    int wMinute = 0;
    int wSecond = 0;
};

// The zone record as the Windows call fills it; biases in minutes, UTC = local
// time + bias. The names are not part of it here (see timezoneinfo::names).
struct TimeZoneInformation {
    int Bias = 0;
    QString StandardName;
    SystemTime StandardDate;
    int StandardBias = 0;
    QString DaylightName;
    SystemTime DaylightDate;
    int DaylightBias = 0;
};

// Stand-in for GetTimeZoneInformation over Qt's time-zone data.
namespace timezoneinfo
{

// Fills the record from the zone as it stands at the instant, with the rules of
// the instant's local year, and gives the range in force at that instant: -1 the
// zone cannot be read (lastError holds the error number), 0 the zone keeps no
// daylight time that year, 1 standard time, 2 daylight time.
int GetTimeZoneInformation(
    const QTimeZone &zone, const QDateTime &instant, TimeZoneInformation &tzi, int &lastError);

// The zone's long standard-time and daylight-time names, in English. Looking them
// up costs about a millisecond, so the record leaves them to this call.
void names(const QTimeZone &zone, TimeZoneInformation &tzi);

} // namespace timezoneinfo
