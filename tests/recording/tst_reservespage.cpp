// The reservations page: entries, rows, date choices, adding and deleting.
#include "pages/pagefixture.h"
#include "pages/reservespage.h"
#include "recording/reservationfixture.h"

#include <QFile>
#include <QtTest>

namespace
{

// The page tells its buttons apart by their captions, so the B1 values sent by these tests come
// from the same constants as the page itself.
const QString Delete = QString::fromUtf16(ReserveDeleteCaption);
const QString Add = QString::fromUtf16(ReserveAddCaption);

// The 19 form values by name; the others are empty.
QStringList form(const QList<std::pair<QString, QString>> &fields)
{
    // The page receives the values by position, so this order must match the one it reads. A key
    // missing from the list gives index -1, which is no valid place in values. D0 to D6 are the
    // weekdays from Sunday on.
    static const QStringList keys { "B1", "R1", "R2", "Year", "Month", "Date", "D0", "D1", "D2",
        "D3", "D4", "D5", "D6", "Hour", "Min", "HourE", "MinE", "Reserve", "T1" };
    QStringList values(keys.size());
    for (const auto &[key, value] : fields)
        values[keys.indexOf(key)] = value;
    return values;
}

// Rendering with form values first carries out the action and then builds the list, so one call
// both changes the files and shows the result. Without values it only shows them.
struct Page : ReservationFolder {
    PageText render(const QStringList &values = QStringList())
    {
        return ReservesPage(*p.context, files, values);
    }
    QString build(const QStringList &values = QStringList()) { return pageString(render(values)); }
    // Picks the list rows out of the page, one per line. The heading is an option too and comes
    // first, also when both files are empty, so there is one to remove.
    QStringList options(const QString &page) const
    {
        QStringList rows = page.split("\r\n").filter("<OPTION value=");
        rows.removeFirst(); // the heading
        return rows;
    }
};

const QString News = "\"2016/02/10 21:00\",\"2016/02/10 22:00\",\"AM1\",\"News\"";
// Ends on the day after its start and has markup characters in its title, so the row shows both
// the shortened end time and the escaping.
const QString LateShow
    = "\"2016/02/10 23:30\",\"2016/02/11 00:30\",\"FM8\",\"深夜の<特集> & 音楽\"";
// Runs of two and three blanks inside the title, and blanks around it, show how pairs are replaced
// and what is trimmed.
const QString Spaces = "\"2016/02/11 07:00\",\"2016/02/11 07:30\",\"AM2\",\"  a  b   c \"";
const QString Weekdays = "\"月水金\",\"21:00\",\"22:00\",\"FM1\",\"\"";
const QString Sunday = "\"日\",\"06:00\",\"06:30\",\"AM3\",\"  朝 \"";
const QString Saturday = "\"土\",\"23:00\",\"01:00\",\"FM2\",\"R&B <live>\"";

} // namespace

class TestReservesPage : public QObject
{
    Q_OBJECT
private slots:
    void emptyFiles()
    {
        Page page;
        // The page offers dates starting from the clock, so a page compared with a stored file
        // needs a fixed time.
        page.p.clock.time = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
        comparePageWithFixture(page.render(), "reserves_empty.html");
    }

    void entries()
    {
        Page page;
        page.p.clock.time = QDateTime(QDate(2027, 1, 31), QTime(23, 59));
        // Besides proper entries both files hold lines with too few fields: an empty one, one with
        // a single comma, and a weekly line that stops after the start.
        writeAll(page.files.dayFile(), crlf({ News, "", LateShow, "no commas, here", Spaces }));
        writeAll(page.files.weekFile(), crlf({ Weekdays, Sunday, "\"月\",\"21:00\"", Saturday }));
        // The station name contains markup characters and single quotes, so the comparison also
        // covers how names from the settings are escaped.
        page.p.context->ini.put(settings::stationName(11), "J-WAVE <81.3> & 'x'");
        comparePageWithFixture(page.render(), "reserves_entries.html");
    }

    // The rows of the examples, written out: columns of 18, 16, 16 and 13 bytes,
    // each pair of blanks as one ideographic space, then escaped.
    void rows()
    {
        Page page;
        writeAll(page.files.dayFile(), crlf({ News, LateShow, Spaces }));
        writeAll(page.files.weekFile(), crlf({ Weekdays, Sunday, Saturday }));
        const QString w = "　";
        // The date takes 10 of 18 bytes, and the 8 blanks left make 4 wide spaces. 21:00 takes 5
        // of 16, and 11 blanks make 5 wide spaces and a plain one. A Japanese letter counts as two
        // bytes, so 月水金 leaves 12 blanks, or 6 wide spaces. The one-time title is trimmed, the
        // weekly one is not: the two blanks before 朝 join the 10 after AM3 and give 6.
        QCOMPARE(page.options(page.build()),
            (QStringList {
                "<OPTION value=\"2016/02/10 21:00\">2016/02/10" + w.repeated(4) + "21:00"
                    + w.repeated(5) + " 22:00" + w.repeated(5) + " AM1" + w.repeated(5)
                    + "News</OPTION>",
                "<OPTION value=\"2016/02/10 23:30\">2016/02/10" + w.repeated(4) + "23:30"
                    + w.repeated(5) + " 00:30" + w.repeated(5) + " FM8" + w.repeated(5)
                    + "深夜の&lt;特集&gt; &amp; 音楽</OPTION>",
                "<OPTION value=\"2016/02/11 07:00\">2016/02/11" + w.repeated(4) + "07:00"
                    + w.repeated(5) + " 07:30" + w.repeated(5) + " AM2" + w.repeated(5) + "a" + w
                    + "b" + w + " c</OPTION>",
                "<OPTION value=\"月水金|21:00\">月水金" + w.repeated(6) + "21:00" + w.repeated(5)
                    + " 22:00" + w.repeated(5) + " FM1" + w.repeated(5) + "</OPTION>",
                "<OPTION value=\"日|06:00\">日" + w.repeated(8) + "06:00" + w.repeated(5) + " 06:30"
                    + w.repeated(5) + " AM3" + w.repeated(6) + "朝 </OPTION>",
                "<OPTION value=\"土|23:00\">土" + w.repeated(8) + "23:00" + w.repeated(5) + " 01:00"
                    + w.repeated(5) + " FM2" + w.repeated(5) + "R&amp;B &lt;live&gt;</OPTION>",
            }));
    }

    // The entries are kept between requests, yet a hand edit of either file shows
    // at the next request, also one that keeps the file's size.
    void handEditsShowAtNextRequest()
    {
        Page page;
        writeAll(page.files.dayFile(), crlf({ News }));
        const QStringList first = page.options(page.build());
        QCOMPARE(first.size(), 1);
        QVERIFY(first.at(0).contains("News"));
        QCOMPARE(page.options(page.build()), first);

        QString edited = News;
        // Both words have four letters, so the file keeps its size and the change must be noticed
        // by other means.
        edited.replace("News", "Talk");
        writeAll(page.files.dayFile(), crlf({ edited }));
        QStringList shown = page.options(page.build());
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.at(0).contains("Talk"));

        writeAll(page.files.weekFile(), crlf({ Weekdays }));
        shown = page.options(page.build());
        // Weekly rows follow the one-time rows, so the new entry is the second.
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.at(1).startsWith("<OPTION value=\"月水金|21:00\">"));
    }

    // The year list starts at the clock's year and runs for ten, 2031 to 2040. Exactly three
    // choices are preselected on the whole page: year, month and day.
    void dateSelects()
    {
        Page page;
        page.p.clock.time = QDateTime(QDate(2031, 1, 31), QTime(12, 0));
        const QStringList lines = page.build().split("\r\n");
        const QStringList years = lines.filter(QRegularExpression("^<option( selected)?>\\d{4}<"));
        QCOMPARE(years.size(), 10);
        QCOMPARE(years.first(), QString("<option selected>2031</option>"));
        QCOMPARE(years.last(), QString("<option>2040</option>"));
        QCOMPARE(lines.filter(" selected>").size(), 3);
        QVERIFY(lines.contains("<option selected>01</option>"));
        QVERIFY(lines.contains("<option selected>31</option>"));
    }

    // Reserve holds the values of the chosen rows, each followed by a comma. A one-time row is
    // known by its start, a weekly one by its days and start with a bar between them.
    void actions_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("day"); // the files afterwards
        QTest::addColumn<QStringList>("week");
        const QStringList allDay { News, LateShow };
        const QStringList allWeek { Weekdays, Sunday, Saturday };
        QTest::newRow("one one-time and two weekly")
            << form({ { "B1", Delete }, { "Reserve", "2016/02/10 21:00,月水金|21:00,土|23:00," } })
            << QStringList { LateShow } << QStringList { Sunday };
        // The heading has an empty value, so choosing it sends a lone comma, which must not match
        // any line.
        QTest::newRow("the heading alone")
            << form({ { "B1", Delete }, { "Reserve", "," } }) << allDay << allWeek;
        // The stored days are 月水金. Parts of them at the same hour, 月 or 水金, do not select the
        // entry.
        QTest::newRow("days must be equal")
            << form({ { "B1", Delete }, { "Reserve", "月|21:00,水金|21:00," } }) << allDay
            << allWeek;
        // The button decides, not the filled field. Nothing is added either, as the kind of
        // reservation is empty.
        QTest::newRow("delete without its button")
            << form({ { "B1", Add }, { "Reserve", "2016/02/10 21:00," } }) << allDay << allWeek;
        QTest::newRow("delete, add fields ignored") << form({ { "B1", Delete }, { "R1", "Single" },
            { "R2", "V1" }, { "Year", "2016" }, { "Month", "03" }, { "Date", "01" },
            { "Hour", "10" }, { "Min", "00" }, { "HourE", "11" }, { "MinE", "00" } })
                                                    << allDay << allWeek;
        // A one-time entry goes to the day file alone, even with a weekday ticked. V10 is stored
        // as FM2.
        QTest::newRow("one-time, weekday boxes ignored")
            << form({ { "B1", Add }, { "R1", "Single" }, { "R2", "V10" }, { "Year", "2016" },
                   { "Month", "03" }, { "Date", "01" }, { "D1", "ON" }, { "Hour", "10" },
                   { "Min", "00" }, { "HourE", "11" }, { "MinE", "00" }, { "T1", "特番" } })
            << allDay + QStringList { "\"2016/03/01 10:00\",\"2016/03/01 11:00\",\"FM2\",\"特番\"" }
            << allWeek;
        // D2 and D4 are Tuesday and Thursday, counted from Sunday as 0, and give the days 火木.
        QTest::newRow("weekly") << form({ { "B1", Add }, { "R1", "Everyweek" }, { "R2", "V4" },
            { "Year", "2016" }, { "D2", "ON" }, { "D4", "ON" }, { "Hour", "05" }, { "Min", "15" },
            { "HourE", "05" }, { "MinE", "45" }, { "T1", "体操" } })
                                << allDay
                                << allWeek
                + QStringList { "\"火木\",\"05:15\",\"05:45\",\"AM4\",\"体操\"" };
        QTest::newRow("weekly without a day")
            << form({ { "B1", Add }, { "R1", "Everyweek" }, { "R2", "V4" }, { "Hour", "05" },
                   { "Min", "15" }, { "HourE", "05" }, { "MinE", "45" } })
            << allDay << allWeek;
        // Only Single and Everyweek are known kinds. Any other value adds to neither file,
        // although the remaining fields would make a proper weekly entry.
        QTest::newRow("unknown kind")
            << form({ { "B1", Add }, { "R1", "Daily" }, { "R2", "V4" }, { "D2", "ON" },
                   { "Hour", "05" }, { "Min", "15" }, { "HourE", "05" }, { "MinE", "45" } })
            << allDay << allWeek;
    }
    void actions()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, day);
        QFETCH(QStringList, week);
        Page page;
        writeAll(page.files.dayFile(), crlf({ News, LateShow }));
        writeAll(page.files.weekFile(), crlf({ Weekdays, Sunday, Saturday }));
        const QStringList shown = page.options(page.build(values));
        QCOMPARE(readAll(page.files.dayFile()), crlf(day));
        QCOMPARE(readAll(page.files.weekFile()), crlf(week));
        // The list of the same response shows the files as they are now.
        QCOMPARE(shown.size(), day.size() + week.size());
    }

    void weeklyDeletion()
    {
        Page page;
        // The blanks around the start are inside the quotes. The line still matches 21:00 because
        // fields are trimmed before they are compared, and its other end and station do not
        // protect it.
        const QString sameStart = "\"月水金\",\" 21:00 \",\"23:00\",\"AM5\",\"other\"";
        writeAll(page.files.weekFile(), crlf({ Weekdays, "", "hand-edited", sameStart }));
        page.build(form({ { "B1", Delete }, { "Reserve", "月水金|21:00," } }));
        // Every line of those days and start goes; lines without their fields stay.
        QCOMPARE(readAll(page.files.weekFile()), crlf({ "", "hand-edited" }));
        writeAll(page.files.weekFile(), crlf({ Weekdays }));
        page.build(form({ { "B1", Delete }, { "Reserve", "月水金|21:00," } }));
        QCOMPARE(readAll(page.files.weekFile()), QByteArray()); // zero bytes
        // More lines than a deletion keeps: the file stays whole.
        QStringList many(5001, Sunday);
        many.append(Weekdays);
        writeAll(page.files.weekFile(), crlf(many));
        page.build(form({ { "B1", Delete }, { "Reserve", "月水金|21:00," } }));
        QCOMPARE(readAll(page.files.weekFile()), crlf(many));
        // A missing file stays missing.
        QVERIFY(QFile::remove(page.files.weekFile()));
        page.build(form({ { "B1", Delete }, { "Reserve", "月水金|21:00," } }));
        QVERIFY(!QFile::exists(page.files.weekFile()));
    }
};

QTEST_MAIN(TestReservesPage)
#include "tst_reservespage.moc"
