#pragma once

#include <QDateTime>
#include <QTimeZone>

// The wall clock, local time, and the zone it is kept in. Tests set both through a fake.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same instant in UTC.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    // The system's time zone; invalid when its data cannot be read.
    virtual QTimeZone timeZone() const = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // No look-up of the time zone (a stat of /etc/localtime per call).
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    // Read anew on every call, so that a change of the system's zone (TZ, /etc/localtime)
    // counts from the next read on.
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
};
