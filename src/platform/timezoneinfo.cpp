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

// The change-over rules of the zone's year. They are the same for every answer of
// the year, so the last zone and year asked for keep theirs.
struct YearRules {
    SystemTime standardDate;
    SystemTime daylightDate;
    int daylightBias = 0;
};

YearRules rulesOf(const QTimeZone &zone, int year)
{
    thread_local QByteArray lastZone;
    thread_local int lastYear = 0;
    thread_local YearRules last;
    if (zone.id() == lastZone && year == lastYear)
        return last;
    YearRules rules;
    const auto transitions = zone.transitions(QDateTime(QDate(year, 1, 1), QTime(0, 0), zone),
        QDateTime(QDate(year, 12, 31), QTime(23, 59, 59), zone));
    for (const QTimeZone::OffsetData &t : transitions) {
        const QDateTime before = t.atUtc.addSecs(-1);
        const bool toDaylight = t.daylightTimeOffset > 0;
        if (toDaylight == zone.isDaylightTime(before))
            continue; // the standard offset alone changes
        const QDateTime wall = t.atUtc.toUTC().addSecs(zone.offsetFromUtc(before));
        if (toDaylight) {
            rules.daylightDate = recurringRule(wall);
            rules.daylightBias = -t.daylightTimeOffset / 60;
        } else {
            rules.standardDate = recurringRule(wall);
            if (rules.daylightBias == 0)
                rules.daylightBias = -zone.daylightTimeOffset(before) / 60;
        }
    }
    lastZone = zone.id();
    lastYear = year;
    last = rules;
    return rules;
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

    const YearRules rules = rulesOf(zone, instant.toTimeZone(zone).date().year());
    tzi.StandardDate = rules.standardDate;
    tzi.DaylightDate = rules.daylightDate;
    tzi.DaylightBias = rules.daylightBias;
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
