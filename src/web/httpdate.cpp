#include "web/httpdate.h"

#include "platform/clock.h"

QString httpDateText(const QDateTime &utc)
{
    static const char *const days[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    static const char *const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%s, %02d %s %04d %02d:%02d:%02d GMT", days[d.dayOfWeek() - 1],
        d.day(), months[d.month() - 1], d.year(), t.hour(), t.minute(), t.second());
}

QString HttpDate(const Clock &clock)
{
    // Taken from the UTC clock, not from the local time plus the zone's bias: that
    // sum is ambiguous in the hour repeated when daylight time ends.
    return httpDateText(clock.nowUtc());
}
