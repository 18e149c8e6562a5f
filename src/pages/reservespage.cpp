/*
 * Applies a submitted form to the reservation files and then builds the HTML page that lists both
 * files and offers the forms again. ReservesPage pads the form values, deletes or adds, and only
 * then reads the lines, so the list shows the outcome of the same request. The helpers append to
 * one PageText in document order; several of them continue or close a cell or row that their
 * caller opened, so their calls cannot be reordered alone. The list entries are kept between
 * requests in two static KeptEntries, which are shared by all callers and guarded by a mutex.
 */
#include "pages/reservespage.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "pages/pagetext.h"
#include "pages/stationtable.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "recording/reservationfiles.h"

#include <QMutex>

#include <algorithm>

using namespace reservations;

namespace
{

// Positions in the list of form values. D0 stands for seven neighbouring day boxes, positions 6 to
// 12, so Hour is 13 and T1 is 18. T1 has to stay last: ReservesPage pads the list up to it.
enum Field {
    B1,
    R1,
    R2,
    Year,
    Month,
    Date,
    D0,
    Hour = D0 + 7,
    Min,
    HourE,
    MinE,
    Reserve,
    T1,
};

// False when a selected entry stays because its file could not be rewritten.
bool deleteSelected(ReservationFiles &reservations, const QString &selected)
{
    bool stored = true;
    for (const QString &value : selected.split(QLatin1Char(','))) {
        // Splitting "a,b," gives "a", "b" and an empty piece. The heading row of the list also has
        // an empty value, so selecting it deletes nothing.
        if (value.isEmpty())
            continue;
        // weekEntries joins days and start with a bar, while dayEntries uses the start alone, so
        // the bar tells which file an entry belongs to. "D|S" becomes removeWeekly("D", "S").
        const qsizetype bar = value.indexOf(QLatin1Char('|'));
        // The removal stands to the left of &&, so it is tried for every entry even after an
        // earlier one failed; the other order would skip the rest.
        if (bar >= 0)
            stored = reservations.removeWeekly(value.left(bar), value.mid(bar + 1)) && stored;
        else
            stored = reservations.RemoveRecorded(value) && stored;
    }
    return stored;
}

// False when the reservation could not be stored because its file could not be
// read or rewritten.
bool addReservation(ReservationFiles &reservations, const QStringList &v)
{
    // "Single" and "Everyweek" are the values of the two R1 radio buttons written by ReservesPage;
    // both sides must change together.
    if (v.at(R1) == u"Single") {
        return reservations.AddDayReserve(v.at(Year), v.at(Month), v.at(Date), v.at(Hour),
            v.at(Min), v.at(HourE), v.at(MinE), v.at(R2), v.at(T1));
    }
    if (v.at(R1) == u"Everyweek") {
        // Passes the seven day values as one list in the order of the boxes D0 to D6 that
        // weekdayBoxes writes.
        return reservations.AddWeekReserve(
            v.mid(D0, 7), v.at(Hour), v.at(Min), v.at(HourE), v.at(MinE), v.at(R2), v.at(T1));
    }
    // With neither kind chosen, as when R1 was padded with an empty text, nothing was to be
    // stored, so no failure is reported.
    return true;
}

// The text followed by blanks up to the width in ANSI bytes; a longer text is
// shown whole.
QString fill(const QString &text, int width)
{
    // At width 16, "07:30" counts 5 and gets 11 blanks, while a text of two kanji counts 4 and
    // gets 12. A text over the width gets none and pushes the later columns to the right.
    return text + QString(std::max(0, width - codepage::ansiLength(text)), QLatin1Char(' '));
}

// Cuts at the first space: "2030/01/02 07:30" gives "2030/01/02" here and "07:30" in timePart.
// Without a space both functions return the whole text, which is why dayEntries leaves the time
// column of such a start empty.
QString datePart(const QString &text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? text : text.left(space);
}

// The time part; a text without a space is shown whole.
QString timePart(const QString &text)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? text : text.mid(space + 1);
}

// The columns filled in ANSI bytes, then each pair of blanks as one ideographic
// space, which takes the same two bytes; escaped only after filling.
void option(PageText &page, const QString &value, const QStringList &columns)
{
    // The first four columns take 18 + 16 + 16 + 13 = 63 bytes, the same as the heading row in
    // ReservesPage takes before its title column.
    QString row = fill(columns.at(0), 18) + fill(columns.at(1), 16) + fill(columns.at(2), 16)
        + fill(columns.at(3), 13) + columns.at(4);
    // Browsers collapse runs of ordinary blanks, which would destroy the columns; ideographic
    // spaces are kept. Five blanks become two ideographic spaces and one blank. Only the shown row
    // is changed, not the value, because a deletion sends the value back for comparison.
    row.replace(QLatin1String("  "), QStringLiteral("　"));
    page.line(QStringLiteral("<OPTION value=\"") + htmlEscape(value) + QStringLiteral("\">")
        + htmlEscape(row) + QStringLiteral("</OPTION>"));
}

void dayEntries(PageText &page, const QStringList &lines)
{
    for (const QString &line : lines) {
        // A line that cannot be read gets no entry in the list and so cannot be selected for
        // deletion.
        const auto r = readDayLine(line);
        if (!r)
            continue;
        // The value is the start itself, also for a start without a space (edited
        // by hand): a deletion then finds that line again. Such a start is shown
        // whole in the date column.
        const bool spaced = r->start.contains(QLatin1Char(' '));
        option(page, r->start,
            { datePart(r->start), spaced ? timePart(r->start) : QString(), timePart(r->end),
                r->station, r->title });
    }
}

// The value holds days and start in front of the same bar rule that deleteSelected uses. It splits
// at the first bar, so the days text must not contain one. The columns show the start and end as
// stored, since weekly entries have no date to separate.
void weekEntries(PageText &page, const QStringList &lines)
{
    for (const QString &line : lines) {
        const auto r = readWeekLine(line);
        if (r)
            option(page, r->days + QLatin1Char('|') + r->start,
                { r->days, r->start, r->end, r->station, r->title });
    }
}

// The entries of one reservation file, kept in their bytes while its lines stay.
class KeptEntries
{
public:
    using Builder = void (*)(PageText &, const QStringList &);
    explicit KeptEntries(Builder build)
        : m_build(build)
    {
    }
    void appendTo(PageText &page, const QStringList &lines)
    {
        // Held until the bytes have been appended, because another request could otherwise replace
        // m_bytes while they are being read.
        QMutexLocker lock(&m_mutex);
        // The comparison is by content, so any changed, added or removed line rebuilds all entries
        // of that file. The m_built flag is needed because an empty list equals the initial
        // m_lines before anything was built.
        if (!m_built || lines != m_lines) {
            PageText entries(lines.size() * 200);
            m_build(entries, lines);
            // The local PageText ends with this block, so the cache takes its own copy of the
            // bytes.
            m_bytes = entries.bytes().toByteArray();
            m_lines = lines;
            m_built = true;
        }
        page.reserveMore(m_bytes.size() + 16 * 1024);
        page.append(m_bytes);
    }

private:
    // Turns the lines into option rows. Its output has to depend on the lines alone, since nothing
    // else causes a rebuild.
    Builder m_build;
    QMutex m_mutex;
    bool m_built = false;
    // The lines from which m_bytes was built; both are replaced together under the lock.
    QStringList m_lines;
    QByteArray m_bytes;
};

// Opens a table cell and leaves it open; the caller writes the content and the closing tag.
QString cell(const QString &width)
{
    return QStringLiteral("<td width=\"") + width
        + QStringLiteral("\" style=\"border-style: none; border-width: medium\">");
}

// Like cell, but spanning several columns. The widths used are sums of the spanned ones: 173 is
// 125 + 48 for two columns, 144 is 3 × 48 for three.
QString cell2(const QString &width, const QString &span)
{
    return QStringLiteral("<td width=\"") + width
        + QStringLiteral("\" style=\"border-style: none; border-width: medium\" colspan=\"") + span
        + QStringLiteral("\">");
}

// The leading blank lets the result follow "<option" directly.
QString selectedIf(bool selected)
{
    return selected ? QStringLiteral(" selected") : QString();
}

// Counts from 0 up to and including last, so 23 gives the 24 hours "00" to "23". The options have
// no value attribute, so the browser submits the two-digit text itself.
void numberOptions(PageText &page, int last)
{
    for (int n = 0; n <= last; ++n)
        page.line(QStringLiteral("<option>%1</option>").arg(n, 2, 10, QLatin1Char('0')));
}

// Expects an open cell and closes both that cell and its row. The options carry no value
// attribute, so Year arrives with four digits and Month and Date with two.
void dateSelects(PageText &page, const QDate &today)
{
    // Ten years from this one: a fixed range would run out of bookable years.
    page.line(QStringLiteral("<select size=\"1\" name=\"Year\">"));
    for (int year = today.year(); year < today.year() + 10; ++year)
        page.line(QStringLiteral("<option") + selectedIf(year == today.year())
            + QStringLiteral(">%1</option>").arg(year, 4, 10, QLatin1Char('0')));
    page.line(QStringLiteral("</select><font size=\"2\">年 </font>"));
    page.line(QStringLiteral("<select size=\"1\" name=\"Month\">"));
    for (int m = 1; m <= 12; ++m)
        page.line(QStringLiteral("<option") + selectedIf(m == today.month())
            + QStringLiteral(">%1</option>").arg(m, 2, 10, QLatin1Char('0')));
    page.line(QStringLiteral("</select><font size=\"2\">月 </font>"));
    page.line(QStringLiteral("<select size=\"1\" name=\"Date\">"));
    for (int d = 1; d <= 31; ++d)
        page.line(QStringLiteral("<option") + selectedIf(d == today.day())
            + QStringLiteral(">%1</option>").arg(d, 2, 10, QLatin1Char('0')));
    page.line(QStringLiteral("</select><font size=\"2\"> 日</font></td>"));
    page.line(QStringLiteral("</tr>"));
}

// Writes the boxes D0 to D6, matching the seven positions from D0 in Field, and closes the row
// that the caller began. Names, colours and WeekdayLetters share one index, so reordering one of
// them alone would book the wrong day.
void weekdayBoxes(PageText &page)
{
    static const char *const colours[7]
        = { " color=\"#FF0000\"", "", "", "", "", "", " color=\"#0000FF\"" };
    for (int i = 0; i < 7; ++i) {
        // Six cells of 48 and one of 45 make 333, the width of the spanning date cell in the row
        // above.
        page.line(cell(i == 6 ? QStringLiteral("45") : QStringLiteral("48")));
        page.line(QStringLiteral("<input type=\"checkbox\" name=\"D%1\" value=\"ON\"><font").arg(i)
            + QLatin1String(colours[i]) + QStringLiteral(" size=\"2\">")
            + WeekdayLetters.at(static_cast<size_t>(i)) + QStringLiteral("</font></td>"));
    }
    page.line(QStringLiteral("</tr>"));
}

// Writes eight station buttons and closes the caller's row. The values count from 1 while presetId
// counts from 0: first = 8 gives V9 to V16. Both rows use the name R2 and so form one group, in
// which only V1 is preselected.
void stationRadios(PageText &page, int first)
{
    for (int i = first; i < first + 8; ++i) {
        page.line(cell(QStringLiteral("50")));
        page.line(QStringLiteral("<input type=\"radio\" name=\"R2\" value=\"V%1\"").arg(i + 1)
            + (i == 0 ? QStringLiteral(" checked") : QString())
            + QStringLiteral("><font size=\"2\">") + presetId(i) + QStringLiteral("</font></td>"));
    }
    page.line(QStringLiteral("</tr>"));
}

// Writes its whole row, unlike the helpers that continue a row of the caller. Hour and Min are the
// start, HourE and MinE the end; the two empty cells at the end bring the row to eight columns.
void timeSelects(PageText &page)
{
    page.line(QStringLiteral("<tr>"));
    page.line(cell(QStringLiteral("125")));
    page.line(QStringLiteral("<font size=\"2\">時刻の指定</font></td>"));
    page.line(cell(QStringLiteral("52")));
    page.line(QStringLiteral("<select size=\"1\" name=\"Hour\">"));
    numberOptions(page, 23);
    page.line(QStringLiteral("</select>：</td>"));
    page.line(cell(QStringLiteral("48")));
    page.line(QStringLiteral("<select size=\"1\" name=\"Min\">"));
    numberOptions(page, 59);
    page.line(QStringLiteral("</select></td>"));
    page.line(cell(QStringLiteral("48")));
    page.line(QStringLiteral("～</td>"));
    page.line(cell(QStringLiteral("48")));
    page.line(QStringLiteral("<select size=\"1\" name=\"HourE\">"));
    numberOptions(page, 23);
    page.line(QStringLiteral("</select>："));
    page.line(QStringLiteral("</td>"));
    page.line(cell(QStringLiteral("48")));
    page.line(QStringLiteral("<select size=\"1\" name=\"MinE\">"));
    numberOptions(page, 59);
    page.line(QStringLiteral("</select>"));
    page.line(QStringLiteral("</td>"));
    page.line(cell(QStringLiteral("48")));
    page.line(QStringLiteral("</td>"));
    page.line(cell(QStringLiteral("45")));
    page.line(QStringLiteral("</td>"));
    page.line(QStringLiteral("</tr>"));
}

} // namespace

PageText ReservesPage(AppContext &app, ReservationFiles &reservations, const QStringList &values)
{
    // A shorter list, such as an empty one for a plain page view, is padded to 19 values because
    // at() must not be called beyond the end. The padded texts match no caption, so the page is
    // then only shown.
    QStringList v = values;
    while (v.size() <= T1)
        v.append(QString());

    // The list alone shows what was stored; a write that failed is said above it,
    // since the list would show the old entries as if nothing had been asked.
    QString failure;
    // The captions must equal the values of the two B1 buttons written below, since the submitted
    // caption is what tells the actions apart. Deleting with nothing selected changes nothing and
    // gives no message.
    if (v.at(B1) == QStringView(ReserveDeleteCaption) && !v.at(Reserve).isEmpty()) {
        if (!deleteSelected(reservations, v.at(Reserve)))
            failure = QString::fromUtf16(ReserveDeleteFailed);
    } else if (v.at(B1) == QStringView(ReserveAddCaption)) {
        if (!addReservation(reservations, v))
            failure = QString::fromUtf16(ReserveAddFailed);
    }

    // Read once, so that year, month and day come from the same date even if midnight passes while
    // the page is built.
    const QDate today = app.platform.clock->now().date();

    PageText page;
    page.line(QStringLiteral("<html>"));
    page.line(QStringLiteral("<head>"));
    page.line(QStringLiteral("<meta http-equiv='Content-Language' content='ja'>"));
    page.line(
        QStringLiteral("<meta http-equiv='Content-Type' content='text/html; charset=shift_jis'>"));
    page.line(QStringLiteral("<title>Vantolo_予約の追加と削除</title>"));
    page.line(QStringLiteral("<form name=\"fm1\" method=\"POST\" action=\"reserves.asp\">"));
    page.line(QStringLiteral("</head>"));
    page.line(QStringLiteral("<body vlink=\"#0000FF\" bgcolor=\"#C0C0C0\">"));
    page.line(QStringLiteral("<B>タイマー録音</B><BR>"));
    page.line(QStringLiteral("<HR>"));
    // The message goes in unescaped because it is one of two fixed texts, not form input.
    if (!failure.isEmpty())
        page.line(QStringLiteral("<font color=\"#FF0000\" size=\"2\">") + failure
            + QStringLiteral("</font><BR>"));
    page.line(QStringLiteral("<fieldset style=\"width: 600; padding: 2; height:110\"><legend>"
                             "<font size=\"2\">予約済みリスト</font></legend>"));
    // The columns are padded by byte count, so they line up only in a font whose double-byte
    // characters are twice as wide as the others.
    page.line(QStringLiteral("<SELECT size=\"6\" name=\"Reserve\" multiple multiple "
                             "style=\"font-family: ＭＳ ゴシック\">"));
    page.line(QStringLiteral("<OPTION value=\"\">日時/曜日　　　　開始時刻　　　　終了時刻"
                             "　　　　放送局　　　　タイトル</OPTION>"));
    // Static, so the built entries outlive the request. Each file needs its own object, as one
    // holds the entries for a single set of lines and a shared one would be rebuilt at every call.
    static KeptEntries dayRows(dayEntries);
    static KeptEntries weekRows(weekEntries);
    dayRows.appendTo(page, reservations.dayLines());
    weekRows.appendTo(page, reservations.weekLines());
    page.line(QStringLiteral("</SELECT>"));
    page.line(QStringLiteral("<input type=\"submit\" value=\"削除\" name=\"B1\"></fieldset><p>"));
    page.line(QStringLiteral("</p>"));
    page.line(QStringLiteral("</form>"));
    // A second form for the new reservation: a browser sends only the fields of the form whose
    // button was pressed, so a deletion does not carry the new entry's fields.
    page.line(QStringLiteral("<form name=\"fm2\" method=\"POST\" action=\"reserves.asp\">"));
    page.line(QStringLiteral("<fieldset style=\"width: 600; padding: 2\">"));
    page.line(QStringLiteral("<legend><font size=\"2\">新しい予約</font></legend>"));
    page.line(QStringLiteral(
        "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" style=\"border-collapse: "
        "collapse\" bordercolor=\"#111111\" width=\"526\">"));
    page.line(QStringLiteral("<tr>"));
    page.line(
        QStringLiteral("<td width=\"409\" colspan=\"8\"><font size=\"2\">日付の指定</font></td>"));
    page.line(QStringLiteral("</tr>"));
    page.line(QStringLiteral("<tr>"));
    page.line(cell(QStringLiteral("125")));
    page.line(QStringLiteral("<input type=\"radio\" value=\"Single\" name=\"R1\" checked>"
                             "<font size=\"2\">1回だけ</font></td>"));
    page.line(QStringLiteral("<td width=\"333\" colspan=\"7\" "
                             "style=\"border-style: none; border-width: medium\">"));
    dateSelects(page, today);
    page.line(QStringLiteral("<tr>"));
    page.line(cell(QStringLiteral("125")));
    page.line(QStringLiteral("<input type=\"radio\" name=\"R1\" value=\"Everyweek\">"
                             "<font size=\"2\">毎週</font></td>"));
    weekdayBoxes(page);
    page.line(QStringLiteral("<tr>"));
    // An empty row giving each of the eight columns its own cell and width.
    for (const char *width : { "125", "48", "48", "48", "48", "48", "48", "45" }) {
        page.line(cell(QLatin1String(width)));
        page.line(QStringLiteral("</td>"));
    }
    page.line(QStringLiteral("</tr>"));
    timeSelects(page);
    page.line(QStringLiteral("<tr>"));
    page.line(cell(QStringLiteral("125")));
    page.line(QStringLiteral("<p align=\"center\"><font size=\"2\">放送局</font></td>"));
    stationRadios(page, 0);
    page.line(QStringLiteral("<tr>"));
    page.line(cell(QStringLiteral("125")));
    page.line(QStringLiteral("</td>"));
    // The second row, presets 8 to 15, has an empty first cell so that its buttons stand below
    // those of the first row.
    stationRadios(page, 8);
    page.line(QStringLiteral("<tr>"));
    // Spans of 2 and 3 plus three single cells fill the eight columns; the button row below
    // repeats this.
    page.line(cell2(QStringLiteral("173"), QStringLiteral("2")));
    page.line(QStringLiteral("<font size=\"2\">タイトル（オプション）</font></td>"));
    page.line(cell2(QStringLiteral("144"), QStringLiteral("3")));
    page.line(QStringLiteral("<input type=\"text\" name=\"T1\" size=\"26\"></td>"));
    for (const char *width : { "48", "48", "45" }) {
        page.line(cell(QLatin1String(width)));
        page.line(QStringLiteral("</td>"));
    }
    page.line(QStringLiteral("</tr>"));
    page.line(QStringLiteral("<tr>"));
    page.line(cell2(QStringLiteral("173"), QStringLiteral("2")));
    page.line(QStringLiteral("<input type=\"submit\" value=\"追加\" name=\"B1\"></td>"));
    page.line(cell2(QStringLiteral("144"), QStringLiteral("3")));
    page.line(QStringLiteral("　</td>"));
    for (const char *width : { "48", "48", "45" }) {
        page.line(cell(QLatin1String(width)));
        page.line(QStringLiteral("　</td>"));
    }
    page.line(QStringLiteral("</tr>"));
    page.line(QStringLiteral("</table>"));
    page.line(QStringLiteral("</fieldset><p>"));
    page.line(QStringLiteral("</p>"));
    page.line(QStringLiteral("</p>"));
    page.line(QStringLiteral("</form>"));
    stationNameTable(page, app);
    page.line(QStringLiteral("<HR>"));
    page.line(QStringLiteral("<p><font size=\"2\"><a href=\"default.asp\">戻る</a></font></p>"));
    page.foot();
    return page;
}
