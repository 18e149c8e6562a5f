#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

class Clock;

// The time-zone information of the system, read once at creation (and again by
// Refresh). Biases are in minutes with UTC = local time + bias. Date values are
// wall times without a zone; the zero date is 30 December 1899.
class cTimeZone
{
public:
    explicit cTimeZone(const Clock &clock, QTimeZone zone = QTimeZone::systemTimeZone());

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
    void readRules() const;

    const Clock &m_clock;
    QTimeZone m_zone;
    int m_range = -1; // -1 failed, 0 no daylight rules, 1 standard time, 2 daylight time
    int m_lastError = 0;
    int m_baseBias = 0;
    int m_standardBias = 0;
    int m_daylightBias = 0;
    // Names and this year's transition dates, read on first use.
    mutable bool m_rulesRead = false;
    mutable QDateTime m_daylightStart;
    mutable QDateTime m_standardStart;
    mutable QString m_standardName;
    mutable QString m_daylightName;
};

// The current UTC time in the HTTP date form, e.g. "Tue, 09 Feb 2016 14:05:09 GMT".
QString HttpDate(const Clock &clock);
// The HTTP date form of a UTC wall time.
QString httpDateText(const QDateTime &utc);
