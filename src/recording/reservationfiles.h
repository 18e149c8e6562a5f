#pragma once

#include "platform/filestamp.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class DueTimer;

// The two reservation files of the program folder, one reservation per line,
// every field in double quotes, fields separated by ",", lines ended by CR LF:
//   reserve_day.dat:  "yyyy/mm/dd hh:mm","yyyy/mm/dd hh:mm","FM1","title"
//   reserve_week.dat: "月水金","hh:mm","hh:mm","FM1","title"
namespace reservations
{

inline constexpr char DayFileName[] = "reserve_day.dat";
inline constexpr char WeekFileName[] = "reserve_week.dat";

// Sunday to Saturday; a days field holds the chosen ones in this order.
inline const std::array<QString, 7> WeekdayLetters
    = { QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
          QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土") };

// The letter of the date's weekday.
QString weekdayLetter(const QDate &date);

// "V1".."V8" are AM1..AM8, "V9".."V16" FM1..FM8; any other code gives the empty text.
QString presetOfStationCode(const QString &code);

// A one-time line's fields, double quotes removed and surrounding spaces cut.
struct DayReservation {
    QString start;
    QString end;
    QString station;
    QString title;
};
// A weekly line's fields; only the title keeps its surrounding spaces.
struct WeekReservation {
    QString days;
    QString start;
    QString end;
    QString station;
    QString title;
};

// Nothing for a line with fewer than two (one-time) or three (weekly) commas.
std::optional<DayReservation> readDayLine(const QString &line);
std::optional<WeekReservation> readWeekLine(const QString &line);

// The text of a one-time line up to and including its first comma (the quoted
// start) holds the text: the test by which one-time reservations are removed.
bool startFieldContains(const QString &line, const QString &text);

// "yyyy/m/d h:mm" (one or two digits after the year, seconds allowed) as a local
// date-time; invalid for any other text and for dates that do not exist.
QDateTime readDateTime(const QString &text);

// The lines of a reservation file in the ANSI code page; CR LF, a lone LF or a
// lone CR ends a line. ok is false when the file cannot be read.
QStringList readLines(const QString &path, bool *ok = nullptr);

// A file's lines (readLines) kept while its stamp stays: read again only once the
// file changed, or while its stamp is too young to tell two writes apart.
class StampedLines
{
public:
    QStringList read(const QString &path, bool *ok = nullptr);

private:
    bool m_kept = false;
    FileStamp m_stamp;
    QStringList m_lines;
};

// The change stamp: last-modified time and size, the empty text when the file
// cannot be found. Only equality of two stamps means anything.
QString changeStamp(const QString &path);

} // namespace reservations

// The edits that the reservations page and the scheduler make to the two files.
// The appenders switch the reservation watch and the scheduler off while they
// run and on again afterwards; RemoveRecorded does so with the watch alone.
// Neither timer's next tick moves for it. Each edit rewrites its file whole and
// gives false when the file could not be read or rewritten (a full disk): the
// file then stays as it was. An edit that the rules refuse (a duplicate, a file
// over its line limit) is no failure.
class ReservationFiles
{
public:
    // Removes what a rewrite cut short by a crash left beside the two files.
    ReservationFiles(const QString &programDir, DueTimer &timCheckReserve, DueTimer &timRec);

    QString dayFile() const;
    QString weekFile() const;
    // The lines of each file as they are now, read once per change of the file.
    QStringList dayLines(bool *ok = nullptr) const { return m_dayLines.read(dayFile(), ok); }
    QStringList weekLines(bool *ok = nullptr) const { return m_weekLines.read(weekFile(), ok); }

    // The nine texts of the page's fields Year, Month, Date, Hour, Min, HourE, MinE, R2, T1.
    bool AddDayReserve(const QString &year, const QString &month, const QString &date,
        const QString &hour, const QString &min, const QString &hourE, const QString &minE,
        const QString &r2, const QString &t1);
    // days: the seven weekday boxes D0 (Sunday) to D6, "ON" when ticked.
    bool AddWeekReserve(const QStringList &days, const QString &hour, const QString &min,
        const QString &hourE, const QString &minE, const QString &r2, const QString &t1);
    // Drops every one-time line whose start field contains strSTime.
    bool RemoveRecorded(const QString &strSTime);
    // Drops every weekly line with exactly these days and start.
    bool removeWeekly(const QString &days, const QString &start);

    QString ReserveDayStamp() const;
    QString ReserveWeekStamp() const;

    static constexpr int AppendLineLimit = 1000;
    static constexpr int RemoveLineLimit = 5000;

private:
    QString m_programDir;
    DueTimer &m_timCheckReserve;
    DueTimer &m_timRec;
    mutable reservations::StampedLines m_dayLines;
    mutable reservations::StampedLines m_weekLines;
};
