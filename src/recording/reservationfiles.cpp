#include "recording/reservationfiles.h"

#include "core/trimspaces.h"
#include "platform/codepage.h"
#include "platform/wholefile.h"
#include "recording/duetimer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>

namespace reservations
{
namespace
{

QString unquoted(QString text)
{
    return text.remove(QLatin1Char('"'));
}

QString field(const QString &text)
{
    return trimSpaces(unquoted(text));
}

// The line cut at its first `count` commas, and the rest after the last of them;
// empty when the line holds fewer commas.
QStringList cutAtCommas(const QString &line, int count)
{
    QStringList parts;
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype comma = line.indexOf(QLatin1Char(','), from);
        if (comma < 0)
            return {};
        parts.append(line.mid(from, comma - from));
        from = comma + 1;
    }
    parts.append(line.mid(from));
    return parts;
}

// The station and title after the fixed fields: split at the next comma, or all station.
std::pair<QString, QString> stationAndTitle(const QString &rest)
{
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
        return { rest, QString() };
    return { rest.left(comma), rest.mid(comma + 1) };
}

QList<QByteArray> readRawLines(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (ok)
        *ok = file.error() == QFileDevice::NoError;
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = from;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        lines.append(bytes.mid(from, end - from));
        if (end < bytes.size() && bytes.at(end) == '\r' && end + 1 < bytes.size()
            && bytes.at(end + 1) == '\n')
            ++end;
        from = end + 1;
    }
    return lines;
}

} // namespace

QString weekdayLetter(const QDate &date)
{
    // Qt counts Monday as 1 and Sunday as 7.
    return WeekdayLetters.at(static_cast<size_t>(date.dayOfWeek() % 7));
}

QString presetOfStationCode(const QString &code)
{
    for (int n = 1; n <= 16; ++n) {
        if (code == QLatin1Char('V') + QString::number(n))
            return (n <= 8 ? QStringLiteral("AM") : QStringLiteral("FM"))
                + QString::number((n - 1) % 8 + 1);
    }
    return {};
}

std::optional<DayReservation> readDayLine(const QString &line)
{
    const QStringList parts = cutAtCommas(line, 2);
    if (parts.isEmpty())
        return std::nullopt;
    const auto [station, title] = stationAndTitle(parts.at(2));
    return DayReservation { field(parts.at(0)), field(parts.at(1)), field(station), field(title) };
}

std::optional<WeekReservation> readWeekLine(const QString &line)
{
    const QStringList parts = cutAtCommas(line, 3);
    if (parts.isEmpty())
        return std::nullopt;
    const auto [station, title] = stationAndTitle(parts.at(3));
    return WeekReservation { field(parts.at(0)), field(parts.at(1)), field(parts.at(2)),
        field(station), unquoted(title) };
}

bool startFieldContains(const QString &line, const QString &text)
{
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    return comma >= 0 && line.left(comma + 1).contains(text);
}

QDateTime readDateTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2}) (\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QStringList readLines(const QString &path, bool *ok)
{
    QStringList lines;
    for (const QByteArray &line : readRawLines(path, ok))
        lines.append(codepage::fromAnsi(line));
    return lines;
}

QStringList StampedLines::read(const QString &path, bool *ok)
{
    struct stat st {
    };
    // The stamp is taken before the bytes, so a change while reading shows next time.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        m_kept = false;
        if (ok)
            *ok = false;
        return {};
    }
    const FileStamp stamp = FileStamp::of(st);
    if (m_kept && stamp == m_stamp && stamp.trusted()) {
        if (ok)
            *ok = true;
        return m_lines;
    }
    bool read = false;
    QStringList lines = readLines(path, &read);
    m_kept = read;
    m_stamp = stamp;
    m_lines = read ? lines : QStringList();
    if (ok)
        *ok = read;
    return lines;
}

QString changeStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    // Milliseconds and size as well: two writes within one second must both be seen.
    return info.lastModified().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"))
        + QLatin1Char(' ') + QString::number(info.size());
}

} // namespace reservations

using namespace reservations;

namespace
{

// Replaces the file whole with the lines, each followed by CR LF: a write that
// fails leaves the old file as it was.
bool writeRawLines(const QString &path, const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    // Readable by this user alone, as start-up creates the file.
    return wholefile::replace(path, bytes, 0600);
}

// Double quotes go, commas become blanks, and so do line breaks, which would
// split the reservation in two. The title is not trimmed.
QString cleanTitle(QString title)
{
    title.remove(QLatin1Char('"'));
    title.replace(QLatin1Char(','), QLatin1Char(' '));
    title.replace(QLatin1Char('\r'), QLatin1Char(' '));
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return title;
}

QString quotedLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted.append(QLatin1Char('"') + f + QLatin1Char('"'));
    return quoted.join(QLatin1Char(','));
}

// "h:m" with one or two digits each, as "hh:mm"; empty for anything else.
QString readTimeOfDay(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt());
    return time.isValid() ? time.toString(QStringLiteral("hh:mm")) : QString();
}

// Appends the line unless the file already holds more than the limit or a line
// equal to it in its first `compared` fields. A last line without its line end
// gets one first, so the new line never joins it. False when the file could not
// be read or rewritten.
bool appendUnlessDuplicate(const QString &path, const QStringList &fields, int compared,
    const std::function<QStringList(const QString &)> &fieldsOf)
{
    bool ok = false;
    QList<QByteArray> lines = readRawLines(path, &ok);
    if (!ok)
        return false;
    if (lines.size() > ReservationFiles::AppendLineLimit)
        return true;
    for (const QByteArray &line : lines) {
        const QStringList old = fieldsOf(codepage::fromAnsi(line));
        if (old.size() >= compared && old.mid(0, compared) == fields.mid(0, compared))
            return true;
    }
    lines.append(codepage::toAnsi(quotedLine(fields)));
    return writeRawLines(path, lines);
}

} // namespace

ReservationFiles::ReservationFiles(
    const QString &programDir, DueTimer &timCheckReserve, DueTimer &timRec)
    : m_programDir(programDir)
    , m_timCheckReserve(timCheckReserve)
    , m_timRec(timRec)
{
    wholefile::removeLeftovers(dayFile());
    wholefile::removeLeftovers(weekFile());
}

QString ReservationFiles::dayFile() const
{
    return m_programDir + QLatin1Char('/') + QLatin1String(DayFileName);
}

QString ReservationFiles::weekFile() const
{
    return m_programDir + QLatin1Char('/') + QLatin1String(WeekFileName);
}

bool ReservationFiles::AddDayReserve(const QString &year, const QString &month, const QString &date,
    const QString &hour, const QString &min, const QString &hourE, const QString &minE,
    const QString &r2, const QString &t1)
{
    const QString title = cleanTitle(t1);
    if (hour + QLatin1Char(':') + min == hourE + QLatin1Char(':') + minE)
        return true;
    const DueTimer::Pause watchPaused(m_timCheckReserve);
    const DueTimer::Pause schedulerPaused(m_timRec);

    const QString day
        = year + QLatin1Char('/') + month + QLatin1Char('/') + date + QLatin1Char(' ');
    const QDateTime start = readDateTime(day + hour + QLatin1Char(':') + min);
    QDateTime end = readDateTime(day + hourE + QLatin1Char(':') + minE);
    const QString station = presetOfStationCode(r2);
    if (!start.isValid() || !end.isValid() || start == end || station.isEmpty())
        return true;
    if (end < start)
        end = end.addDays(1);
    const QString form = QStringLiteral("yyyy/MM/dd hh:mm");
    return appendUnlessDuplicate(dayFile(),
        { start.toString(form), end.toString(form), station, title }, 3, [](const QString &line) {
            const auto r = readDayLine(line);
            return r ? QStringList { r->start, r->end, r->station } : QStringList();
        });
}

bool ReservationFiles::AddWeekReserve(const QStringList &days, const QString &hour,
    const QString &min, const QString &hourE, const QString &minE, const QString &r2,
    const QString &t1)
{
    const QString title = cleanTitle(t1);
    if (hour + QLatin1Char(':') + min == hourE + QLatin1Char(':') + minE)
        return true;
    const DueTimer::Pause watchPaused(m_timCheckReserve);
    const DueTimer::Pause schedulerPaused(m_timRec);

    QString daysField;
    for (size_t i = 0; i < WeekdayLetters.size(); ++i) {
        if (days.value(static_cast<qsizetype>(i)) == QLatin1String("ON"))
            daysField += WeekdayLetters.at(i);
    }
    const QString start = readTimeOfDay(hour + QLatin1Char(':') + min);
    const QString end = readTimeOfDay(hourE + QLatin1Char(':') + minE);
    const QString station = presetOfStationCode(r2);
    if (daysField.isEmpty() || start.isEmpty() || end.isEmpty() || start == end
        || station.isEmpty())
        return true;
    return appendUnlessDuplicate(
        weekFile(), { daysField, start, end, station, title }, 4, [](const QString &line) {
            const auto r = readWeekLine(line);
            return r ? QStringList { r->days, r->start, r->end, r->station } : QStringList();
        });
}

bool ReservationFiles::RemoveRecorded(const QString &strSTime)
{
    // Every line's start contains the empty text: it would empty the file.
    if (strSTime.isEmpty())
        return true;
    const DueTimer::Pause watchPaused(m_timCheckReserve);
    bool ok = false;
    const QList<QByteArray> lines = readRawLines(dayFile(), &ok);
    if (!ok)
        return false;
    if (lines.size() > RemoveLineLimit)
        return true;
    QList<QByteArray> kept;
    for (const QByteArray &line : lines) {
        if (!line.isEmpty() && !startFieldContains(codepage::fromAnsi(line), strSTime))
            kept.append(line);
    }
    // A rewrite that would drop nothing loses nothing when it fails.
    return writeRawLines(dayFile(), kept) || kept == lines;
}

bool ReservationFiles::removeWeekly(const QString &days, const QString &start)
{
    bool ok = false;
    const QList<QByteArray> lines = readRawLines(weekFile(), &ok);
    if (!ok)
        return false;
    QList<QByteArray> kept;
    for (const QByteArray &line : lines) {
        const auto r = readWeekLine(codepage::fromAnsi(line));
        if (!r || r->days != days || r->start != start)
            kept.append(line);
    }
    // More lines than a deletion keeps: the file stays as it is rather than cut short.
    if (kept.size() > RemoveLineLimit)
        return true;
    return writeRawLines(weekFile(), kept) || kept == lines;
}

QString ReservationFiles::ReserveDayStamp() const
{
    return changeStamp(dayFile());
}

QString ReservationFiles::ReserveWeekStamp() const
{
    return changeStamp(weekFile());
}
