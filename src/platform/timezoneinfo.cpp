#include "platform/timezoneinfo.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cerrno>

namespace timezoneinfo
{
namespace
{
// The rule that falls on the date every year: its weekday's n-th in the month,
// or the last when no further one follows in the month.
SystemTime recurringRule(const QDateTime &wall)
{
    const QDate date = wall.date();
    SystemTime rule;
    rule.wMonth = date.month();
    rule.wDayOfWeek = date.dayOfWeek() % 7;
    rule.wDay = date.day() + 7 > date.daysInMonth() ? 5 : (date.day() - 1) / 7 + 1;
    rule.wHour = wall.time().hour();
    rule.wMinute = wall.time().minute();
    rule.wSecond = wall.time().second();
    return rule;
}
} // namespace

int GetTimeZoneInformation(
    const QTimeZone &zone, const QDateTime &instant, TimeZoneInformation &tzi, int &lastError)
{
    tzi = {};
    if (!zone.isValid()) {
        lastError = ENOENT; // no data for the zone
        return -1;
    }
    const int standard = zone.standardTimeOffset(instant);
    tzi.Bias = -standard / 60;

    const int year = instant.toTimeZone(zone).date().year();
    const auto transitions = zone.transitions(QDateTime(QDate(year, 1, 1), QTime(0, 0), zone),
        QDateTime(QDate(year, 12, 31), QTime(23, 59, 59), zone));
    for (const QTimeZone::OffsetData &t : transitions) {
        const QDateTime before = t.atUtc.addSecs(-1);
        const bool toDaylight = t.daylightTimeOffset > 0;
        if (toDaylight == zone.isDaylightTime(before))
            continue; // the standard offset alone changes
        const QDateTime wall = t.atUtc.toUTC().addSecs(zone.offsetFromUtc(before));
        if (toDaylight) {
            tzi.DaylightDate = recurringRule(wall);
            tzi.DaylightBias = -t.daylightTimeOffset / 60;
        } else {
            tzi.StandardDate = recurringRule(wall);
            if (tzi.DaylightBias == 0)
                tzi.DaylightBias = -zone.daylightTimeOffset(before) / 60;
        }
    }
    // The range is that of the instant, not of its wall time: the hour repeated when
    // daylight time ends is daylight time once and standard time once.
    if (zone.isDaylightTime(instant)) {
        tzi.DaylightBias = -(zone.offsetFromUtc(instant) - standard) / 60;
        return 2;
    }
    return tzi.DaylightDate.wMonth != 0 || tzi.StandardDate.wMonth != 0 ? 1 : 0;
}

void names(const QTimeZone &zone, TimeZoneInformation &tzi)
{
    tzi.StandardName = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, QLocale::c());
    tzi.DaylightName = zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, QLocale::c());
}

} // namespace timezoneinfo
