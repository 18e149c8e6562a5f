#pragma once

#include "platform/timezoneinfo.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

class Clock;

// The system's time-zone information, read at creation (and again by Refresh) from
// the clock's zone at the current instant. Biases are in minutes with UTC = local
// time + bias. Date values are wall times without a zone; the zero date is
// 30 December 1899.
class cTimeZone
{
public:
    explicit cTimeZone(const Clock &clock);

    int Bias() const;
    int BiasDaylight() const;
    int BiasStandard() const;
    int BiasUtc() const;
    int CurrentRange();
    QString CurrentRangeName() const;
    QDateTime DateDaylight() const;
    QDateTime DateStandard() const;
    QDateTime TimeLocal() const;
    QDateTime TimeUtc() const;
    QString NameDaylight() const;
    QString Offset() const;
    QString NameStandard() const;
    void Refresh();

    static QDateTime zeroDate();

private:
    friend class TestHttpDate;

    QDateTime SystemTimeToDate(const SystemTime &rule) const;
    static QString TrimNull(const QString &text);
    void readNames() const;

    const Clock &m_clock;
    QTimeZone m_zone;
    mutable TimeZoneInformation m_tzi;
    mutable bool m_namesRead = false;
    int m_range = -1; // -1 failed, 0 no daylight rules, 1 standard time, 2 daylight time
    int m_lastError = 0;
};

// The current UTC time in the HTTP date form, e.g. "Tue, 09 Feb 2016 14:05:09 GMT".
QString HttpDate(const Clock &clock);
// The HTTP date form of a UTC wall time.
QString httpDateText(const QDateTime &utc);
