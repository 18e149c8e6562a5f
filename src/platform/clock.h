#pragma once

#include <QDateTime>

// The wall clock, local time. Tests set the time through a fake.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same instant in UTC.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // No look-up of the time zone (a stat of /etc/localtime per call).
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};
