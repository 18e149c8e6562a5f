/*
 * Turns the clock's zone into biases, changeover dates and texts, and the current instant into an
 * HTTP date. Refresh fills one record and the range that tells which bias applies; the getters
 * work from these, while TimeLocal asks the clock at each call. After a failed read the biases are
 * 0, the names and the offset empty, and TimeUtc and the changeover dates give the zero date.
 * HttpDate runs the whole path: a new cTimeZone, its UTC time, then the text.
 */
#include "web/httpdate.h"

#include "core/trimspaces.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdlib>

namespace
{
QDateTime wallTime(const QDate &date, const QTime &time)
{
    // Qt applies no daylight rules to a time marked UTC, so adding minutes stays plain arithmetic
    // and no hour is skipped or repeated.
    return QDateTime(date, time, Qt::UTC);
}
} // namespace

cTimeZone::cTimeZone(const Clock &clock)
    : m_clock(clock)
{
    Refresh();
}

QDateTime cTimeZone::zeroDate()
{
    return wallTime(QDate(1899, 12, 30), QTime(0, 0));
}

void cTimeZone::Refresh()
{
    m_lastError = 0;
    // Names read for the former zone no longer count; readNames fetches them again when one is
    // asked for.
    m_namesRead = false;
    m_zone = m_clock.timeZone();
    m_range = timezoneinfo::GetTimeZoneInformation(m_zone, m_clock.nowUtc(), m_tzi, m_lastError);
}

void cTimeZone::readNames() const
{
    if (m_namesRead)
        return;
    m_namesRead = true;
    if (m_range != -1)
        timezoneinfo::names(m_zone, m_tzi);
}

int cTimeZone::Bias() const
{
    // Base and seasonal part add up: a base of -60 with a daylight part of -60 gives -120 in
    // summer.
    switch (m_range) {
    case 0:
        return m_tzi.Bias;
    case 1:
        return m_tzi.Bias + m_tzi.StandardBias;
    case 2:
        return m_tzi.Bias + m_tzi.DaylightBias;
    default:
        return 0;
    }
}

int cTimeZone::BiasDaylight() const
{
    return m_range == -1 ? 0 : m_tzi.DaylightBias;
}

int cTimeZone::BiasStandard() const
{
    return m_range == -1 ? 0 : m_tzi.StandardBias;
}

int cTimeZone::BiasUtc() const
{
    return m_range == -1 ? 0 : m_tzi.Bias;
}

int cTimeZone::CurrentRange()
{
    Refresh();
    return m_range;
}

QString cTimeZone::CurrentRangeName() const
{
    switch (m_range) {
    case -1:
        return QStringLiteral("System Error (") + QString::number(m_lastError)
            + QStringLiteral(").");
    case 0:
        return QStringLiteral("The system cannot determine the current time zone.");
    case 1:
        return QStringLiteral("Standard Time");
    case 2:
        return QStringLiteral("Daylight Savings Time");
    default:
        return {};
    }
}

QDateTime cTimeZone::DateDaylight() const
{
    return m_range == -1 ? zeroDate() : SystemTimeToDate(m_tzi.DaylightDate);
}

QDateTime cTimeZone::DateStandard() const
{
    return m_range == -1 ? zeroDate() : SystemTimeToDate(m_tzi.StandardDate);
}

QDateTime cTimeZone::TimeLocal() const
{
    // The zone's wall time at the current instant; without a zone, the clock's own.
    const QDateTime now = m_zone.isValid() ? m_clock.nowUtc().toTimeZone(m_zone) : m_clock.now();
    const QTime time = now.time();
    return wallTime(now.date(), QTime(time.hour(), time.minute(), time.second()));
}

QDateTime cTimeZone::TimeUtc() const
{
    if (m_range == -1)
        return zeroDate();
    // A bias of -540 takes 23:05 local to 14:05 UTC. The bias dates from the last Refresh, so an
    // object kept across a changeover needs a Refresh first.
    return TimeLocal().addSecs(qint64(Bias()) * 60);
}

QString cTimeZone::NameDaylight() const
{
    if (m_range == -1)
        return {};
    readNames();
    return TrimNull(m_tzi.DaylightName);
}

QString cTimeZone::Offset() const
{
    if (m_range == -1)
        return {};
    const int bias = Bias();
    const int minutes = std::abs(bias);
    // The sign turns round, since the bias leads from local time back to UTC: -540 gives "+0900",
    // 210 gives "-0330" and 0 gives "+0000".
    return QString(bias >= 1 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1%2")
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString cTimeZone::NameStandard() const
{
    if (m_range == -1)
        return {};
    readNames();
    return TrimNull(m_tzi.StandardName);
}

QDateTime cTimeZone::SystemTimeToDate(const SystemTime &rule) const
{
    // A record without a rule (a zone without daylight time) has no date.
    if (rule.wMonth < 1 || rule.wMonth > 12)
        return zeroDate();
    const QTime time(rule.wHour, rule.wMinute, rule.wSecond);
    // With a year the rule is one exact date. Without one it recurs yearly, and wDay is the week
    // within the month.
    if (rule.wYear != 0)
        return wallTime(QDate(rule.wYear, rule.wMonth, rule.wDay), time);
    const QDate first(TimeLocal().date().year(), rule.wMonth, 1);
    // Qt counts Monday 1 to Sunday 7, the rule Sunday 0 to Saturday 6.
    QDate day = first.addDays((rule.wDayOfWeek - first.dayOfWeek() % 7 + 7) % 7);
    // For the last Sunday of March 2016, the 1st is a Tuesday, so the first Sunday is the 6th;
    // week 5 adds 28 days, which is 3 April, and the loop steps back to 27 March.
    day = day.addDays(7 * (std::max(1, rule.wDay) - 1));
    while (day.month() != rule.wMonth)
        day = day.addDays(-7); // 5: the last in the month
    return wallTime(day, time);
}

QString cTimeZone::TrimNull(const QString &text)
{
    // Text before a null is returned as it stands, spaces included.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        return text.left(nul);
    return trimSpaces(text);
}

QString httpDateText(const QDateTime &utc)
{
    static const char *const days[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
    static const char *const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // Needs a valid date: Qt counts days and months from 1, the tables from 0. The fixed English
    // names keep the text independent of the locale.
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%s, %02d %s %04d %02d:%02d:%02d GMT", days[d.dayOfWeek() - 1],
        d.day(), months[d.month() - 1], d.year(), t.hour(), t.minute(), t.second());
}

QString HttpDate(const Clock &clock)
{
    return httpDateText(cTimeZone(clock).TimeUtc());
}
