#pragma once

#include <QDateTime>
#include <QString>

class Clock;

// The current UTC time in the HTTP date form, e.g. "Tue, 09 Feb 2016 14:05:09 GMT".
QString HttpDate(const Clock &clock);
// The HTTP date form of a UTC wall time.
QString httpDateText(const QDateTime &utc);
