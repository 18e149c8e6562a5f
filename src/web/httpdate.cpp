#include "web/httpdate.h"

#include "platform/clock.h"

#include <QLocale>

#include <cerrno>
#include <cstdlib>

namespace
{
QDateTime wallTime(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}
} // namespace

cTimeZone::cTimeZone(const Clock &clock, QTimeZone zone)
    : m_clock(clock)
    , m_zone(std::move(zone))
{
    Refresh();
}

QDateTime cTimeZone::zeroDate()
{
    return wallTime(QDate(1899, 12, 30), QTime(0, 0));
}

void cTimeZone::Refresh()
{
    m_range = -1;
    m_lastError = 0;
    m_baseBias = m_standardBias = m_daylightBias = 0;
    m_rulesRead = false;
    if (!m_zone.isValid()) {
        m_lastError = ENOENT; // no zone data for the system's zone
        return;
    }
    const QDateTime local = TimeLocal();
    const QDateTime now(local.date(), local.time(), m_zone);
    m_baseBias = -m_zone.standardTimeOffset(now) / 60;
    // Whether this year has daylight time, looked up in mid-winter and mid-summer of
    // both hemispheres (the full transition list is read only when asked for).
    const int year = local.date().year();
    for (int month : { 1, 7 }) {
        const QDateTime probe(QDate(year, month, 15), QTime(12, 0), m_zone);
        if (m_zone.isDaylightTime(probe)) {
            m_daylightBias = -(m_zone.offsetFromUtc(probe) - m_zone.standardTimeOffset(probe)) / 60;
            break;
        }
    }
    if (m_daylightBias == 0) {
        m_range = 0;
        return;
    }
    m_range = m_zone.isDaylightTime(now) ? 2 : 1;
}

void cTimeZone::readRules() const
{
    if (m_rulesRead)
        return;
    m_rulesRead = true;
    m_daylightStart = m_standardStart = zeroDate();
    m_standardName = m_zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, QLocale::c());
    m_daylightName = m_zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, QLocale::c());
    if (m_range != 1 && m_range != 2)
        return;
    const int year = TimeLocal().date().year();
    const auto transitions = m_zone.transitions(QDateTime(QDate(year, 1, 1), QTime(0, 0), m_zone),
        QDateTime(QDate(year, 12, 31), QTime(23, 59, 59), m_zone));
    for (const QTimeZone::OffsetData &t : transitions) {
        // A rule is given in the wall time in force just before the change.
        const int before = m_zone.offsetFromUtc(t.atUtc.addSecs(-1));
        const QDateTime start = t.atUtc.toUTC().addSecs(before);
        (t.daylightTimeOffset > 0 ? m_daylightStart : m_standardStart)
            = wallTime(start.date(), start.time());
    }
}

int cTimeZone::Bias() const
{
    switch (m_range) {
    case 0:
        return m_baseBias;
    case 1:
        return m_baseBias + m_standardBias;
    case 2:
        return m_baseBias + m_daylightBias;
    default:
        return 0;
    }
}

int cTimeZone::BiasDaylight() const
{
    return m_range == -1 ? 0 : m_daylightBias;
}
int cTimeZone::BiasStandard() const
{
    return m_range == -1 ? 0 : m_standardBias;
}
int cTimeZone::BiasUtc() const
{
    return m_range == -1 ? 0 : m_baseBias;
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
    readRules();
    return m_range == -1 ? zeroDate() : m_daylightStart;
}

QDateTime cTimeZone::DateStandard() const
{
    readRules();
    return m_range == -1 ? zeroDate() : m_standardStart;
}

QDateTime cTimeZone::TimeLocal() const
{
    const QDateTime now = m_clock.now();
    return wallTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QDateTime cTimeZone::TimeUtc() const
{
    if (m_range == -1)
        return zeroDate();
    return TimeLocal().addSecs(qint64(Bias()) * 60);
}

QString cTimeZone::NameDaylight() const
{
    readRules();
    return m_range == -1 ? QString() : m_daylightName;
}

QString cTimeZone::NameStandard() const
{
    readRules();
    return m_range == -1 ? QString() : m_standardName;
}

QString cTimeZone::Offset() const
{
    if (m_range == -1)
        return {};
    const int bias = Bias();
    const int minutes = std::abs(bias);
    return QString(bias >= 1 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1%2")
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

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
    // The same text as cTimeZone's TimeUtc gives, without reading the zone for every answer.
    return httpDateText(clock.nowUtc());
}
