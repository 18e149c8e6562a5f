// The reservation files: adding days and weeks, duplicates, limits, removing recorded lines.
#include "platform/codepage.h"
#include "recording/reservationfixture.h"

#include <QFile>
#include <QtTest>

namespace
{

// Both timers off at the start, so that a call that switches them on again shows.
struct Files : ReservationFolder {
    // The two checks are not opposites: with just one timer running both are false, so a call that
    // starts only one of them fails whichever check the row asks for.
    bool timersOn() const { return timCheckReserve.isActive() && timRec.isActive(); }
    bool timersOff() const { return !timCheckReserve.isActive() && !timRec.isActive(); }
};

// Day1 and Day2 share their start minute but differ in end and station, and Day3 starts one minute
// later. Removal by start therefore has to take the first two together and keep the third.
const QString Day1 = QStringLiteral("\"2016/03/05 07:30\",\"2016/03/05 08:00\",\"AM1\",\"a\"");
const QString Day2 = QStringLiteral("\"2016/03/05 07:30\",\"2016/03/05 09:00\",\"FM2\",\"b\"");
const QString Day3 = QStringLiteral("\"2016/03/05 07:31\",\"2016/03/05 08:00\",\"AM1\",\"c\"");

} // namespace

// The tests that write to the files build their own Files object, so timers switched on by one
// data row do not carry over into the next.
class TestReservationFiles : public QObject
{
    Q_OBJECT
private slots:
    // An empty stored value means the entry is refused. timersTouched tells two kinds of refusal
    // apart: equal start and end leaves the timers as they were, while a bad date, hour or station
    // still ends with both timers running.
    void addDay_data()
    {
        QTest::addColumn<QStringList>("fields"); // Year Month Date Hour Min HourE MinE R2 T1
        QTest::addColumn<QString>("stored"); // the line, empty for none
        QTest::addColumn<bool>("timersTouched");
        const QString none;
        // The station arrives as a form code and is stored by name. The rows pin both ends of each
        // range: V1 is AM1, V8 is AM8, V9 is FM1 and V16 is FM8.
        QTest::newRow("plain") << QStringList { "2016", "02", "10", "21", "00", "22", "00", "V1",
            "News" } << "\"2016/02/10 21:00\",\"2016/02/10 22:00\",\"AM1\",\"News\""
                               << true;
        // The form has no end date. An end earlier than the start, here 00:30 against 23:30,
        // counts as the next day, so a start on 5 March is stored with an end on 6 March.
        QTest::newRow("end after midnight")
            << QStringList { "2016", "03", "05", "23", "30", "00", "30", "V9", "" }
            << "\"2016/03/05 23:30\",\"2016/03/06 00:30\",\"FM1\",\"\"" << true;
        // The extra day has to carry through month and year: 31 December 2016 gives an end on 1
        // January 2017.
        QTest::newRow("end in the next year")
            << QStringList { "2016", "12", "31", "23", "00", "01", "00", "V16", "" }
            << "\"2016/12/31 23:00\",\"2017/01/01 01:00\",\"FM8\",\"\"" << true;
        // Equal times are not read as a recording of a whole day. This is the one row that must
        // leave both timers off.
        QTest::newRow("start equals end") << QStringList { "2016", "03", "05", "07", "30", "07",
            "30", "V1", "x" } << none << false;
        // Each number is in its own range here, so only a check against the calendar can refuse
        // the entry.
        QTest::newRow("30 February") << QStringList { "2016", "02", "30", "07", "30", "08", "00",
            "V1", "x" } << none << true;
        QTest::newRow("hour 24") << QStringList { "2016", "02", "10", "24", "00", "08", "00", "V1",
            "" } << none << true;
        QTest::newRow("station V17") << QStringList { "2016", "02", "10", "07", "30", "08", "00",
            "V17", "" } << none << true;
        // The station code is compared with its case: V1 is known, v1 is not.
        QTest::newRow("station lower case")
            << QStringList { "2016", "02", "10", "07", "30", "08", "00", "v1", "" } << none << true;
        // The stored line is made of quoted fields split at commas, so the title may hold neither
        // character. The quote is dropped and the comma becomes a space: a"b,c turns into ab c.
        QTest::newRow("title cleaned")
            << QStringList { "2016", "02", "10", "07", "30", "08", "00", "V8", "a\"b,c" }
            << "\"2016/02/10 07:30\",\"2016/02/10 08:00\",\"AM8\",\"ab c\"" << true;
        QTest::newRow("title of spaces kept")
            << QStringList { "2016", "02", "10", "07", "30", "08", "00", "V1", "   " }
            << "\"2016/02/10 07:30\",\"2016/02/10 08:00\",\"AM1\",\"   \"" << true;
        // Carriage return and line feed each become one space, hence two spaces between a and b. A
        // break kept as it is would split the entry into two lines.
        QTest::newRow("line breaks in the title")
            << QStringList { "2016", "02", "10", "07", "30", "08", "00", "V1", "a\r\nb" }
            << "\"2016/02/10 07:30\",\"2016/02/10 08:00\",\"AM1\",\"a  b\"" << true;
        // Numbers are padded to two digits before they are stored, so month 2 and minute 5 become
        // 02 and 05. Entries are later matched by their start text, which needs one fixed form.
        QTest::newRow("no leading zeros")
            << QStringList { "2016", "2", "9", "7", "5", "8", "0", "V1", "" }
            << "\"2016/02/09 07:05\",\"2016/02/09 08:00\",\"AM1\",\"\"" << true;
        QTest::newRow("Japanese title")
            << QStringList { "2016", "02", "10", "07", "30", "08", "00", "V2", "朝のニュース" }
            << "\"2016/02/10 07:30\",\"2016/02/10 08:00\",\"AM2\",\"朝のニュース\"" << true;
    }
    void addDay()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, stored);
        QFETCH(bool, timersTouched);
        Files f;
        f.files.AddDayReserve(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
            fields[6], fields[7], fields[8]);
        // A refused entry is compared with no bytes at all, because crlf with one empty string
        // would still give a line end.
        QCOMPARE(readAll(f.files.dayFile()), stored.isEmpty() ? QByteArray() : crlf({ stored }));
        QCOMPARE(readAll(f.files.weekFile()), QByteArray());
        QVERIFY(timersTouched ? f.timersOn() : f.timersOff());
    }

    // The list of days runs from Sunday to Saturday: index 0 is 日, 1 is 月, 3 is 水, 5 is 金 and 6 is
    // 土. The letters of the ticked days are joined in that order into the first field.
    void addWeek_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("fields"); // Hour Min HourE MinE R2 T1
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("timersTouched");
        const QString none;
        QTest::newRow("Monday Wednesday Friday")
            << QStringList { "", "ON", "", "ON", "", "ON", "" }
            << QStringList { "21", "00", "22", "00", "V9", "" }
            << "\"月水金\",\"21:00\",\"22:00\",\"FM1\",\"\"" << true;
        // A weekly line has no date to move on, so an end after midnight is stored as plain 00:30
        // and lies before the start.
        QTest::newRow("end after midnight stays")
            << QStringList { "ON", "", "", "", "", "", "ON" }
            << QStringList { "23", "30", "00", "30", "V3", "深夜便" }
            << "\"日土\",\"23:30\",\"00:30\",\"AM3\",\"深夜便\"" << true;
        // Only the exact value ON ticks a day, so on leaves the entry without days and it is
        // refused just like the next row.
        QTest::newRow("lower-case on")
            << QStringList { "on", "", "", "", "", "", "" }
            << QStringList { "21", "00", "22", "00", "V1", "" } << none << true;
        QTest::newRow("no day") << QStringList(7)
                                << QStringList { "21", "00", "22", "00", "V1", "" } << none << true;
        QTest::newRow("start equals end")
            << QStringList { "ON", "", "", "", "", "", "" }
            << QStringList { "21", "00", "21", "00", "V1", "" } << none << false;
        QTest::newRow("minute 60")
            << QStringList { "ON", "", "", "", "", "", "" }
            << QStringList { "21", "60", "22", "00", "V1", "" } << none << true;
        QTest::newRow("title cleaned") << QStringList { "", "", "", "", "", "", "ON" }
                                       << QStringList { "06", "00", "07", "00", "V16", "a\"b,c" }
                                       << "\"土\",\"06:00\",\"07:00\",\"FM8\",\"ab c\"" << true;
    }
    void addWeek()
    {
        QFETCH(QStringList, days);
        QFETCH(QStringList, fields);
        QFETCH(QString, stored);
        QFETCH(bool, timersTouched);
        Files f;
        f.files.AddWeekReserve(
            days, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
        QCOMPARE(readAll(f.files.weekFile()), stored.isEmpty() ? QByteArray() : crlf({ stored }));
        QCOMPARE(readAll(f.files.dayFile()), QByteArray());
        QVERIFY(timersTouched ? f.timersOn() : f.timersOff());
    }

    // Two entries are duplicates when their times and station agree; the title does not count. The
    // second call must neither add a line nor replace the first title, while the same times on
    // another station are a separate entry.
    void duplicatesKeepTheFirstTitle()
    {
        Files f;
        f.files.AddDayReserve("2016", "02", "10", "21", "00", "22", "00", "V1", "first");
        f.files.AddDayReserve("2016", "02", "10", "21", "00", "22", "00", "V1", "second");
        f.files.AddDayReserve("2016", "02", "10", "21", "00", "22", "00", "V2", "other station");
        QCOMPARE(readAll(f.files.dayFile()),
            crlf({ "\"2016/02/10 21:00\",\"2016/02/10 22:00\",\"AM1\",\"first\"",
                "\"2016/02/10 21:00\",\"2016/02/10 22:00\",\"AM2\",\"other station\"" }));
        const QStringList monday { "", "ON", "", "", "", "", "" };
        f.files.AddWeekReserve(monday, "21", "00", "22", "00", "V1", "first");
        f.files.AddWeekReserve(monday, "21", "00", "22", "00", "V1", "second");
        QCOMPARE(
            readAll(f.files.weekFile()), crlf({ "\"月\",\"21:00\",\"22:00\",\"AM1\",\"first\"" }));
    }

    // The limit looks at the lines already present: a file of 1000 still takes one more and grows
    // to 1001, and from there the next entry is refused.
    void appendLimit_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("appended");
        QTest::newRow("1000 lines") << 1000 << true;
        QTest::newRow("1001 lines") << 1001 << false;
    }
    void appendLimit()
    {
        QFETCH(int, lines);
        QFETCH(bool, appended);
        Files f;
        QStringList day, week;
        for (int i = 0; i < lines; ++i) {
            day << QStringLiteral("\"2015/01/01 00:00\",\"2015/01/01 00:01\",\"AM1\",\"%1\"")
                       .arg(i);
            week << QStringLiteral("\"日\",\"00:00\",\"00:01\",\"AM1\",\"%1\"").arg(i);
        }
        writeAll(f.files.dayFile(), crlf(day));
        writeAll(f.files.weekFile(), crlf(week));
        f.files.AddDayReserve("2016", "02", "10", "21", "00", "22", "00", "V1", "new");
        // The list of days may be shorter than seven: one ON at index 0 gives Sunday, and the
        // remaining days count as not ticked.
        f.files.AddWeekReserve({ "ON" }, "21", "00", "22", "00", "V1", "new");
        const QString newDay = "\"2016/02/10 21:00\",\"2016/02/10 22:00\",\"AM1\",\"new\"";
        const QString newWeek = "\"日\",\"21:00\",\"22:00\",\"AM1\",\"new\"";
        QCOMPARE(readAll(f.files.dayFile()), crlf(appended ? day + QStringList { newDay } : day));
        QCOMPARE(
            readAll(f.files.weekFile()), crlf(appended ? week + QStringList { newWeek } : week));
        // Reaching the limit drops the entry without a sign in the files, yet the timers are
        // switched on in both rows.
        QVERIFY(f.timersOn());
    }

    void appendToAFileWithoutLastLineEnd()
    {
        Files f;
        // The line is written without its line end, as a text editor may leave it. Adding has to
        // supply the missing end first, or both entries would run together in one line.
        writeAll(f.files.dayFile(), codepage::toAnsi(Day1));
        f.files.AddDayReserve("2016", "03", "05", "07", "31", "08", "00", "V1", "c");
        QCOMPARE(readAll(f.files.dayFile()), crlf({ Day1, Day3 }));
    }

    // Adding works on an existing file only. With the file gone the entry is lost and no new file
    // appears, though the timers still start.
    void missingFileTakesNothing()
    {
        Files f;
        QVERIFY(QFile::remove(f.files.dayFile()));
        f.files.AddDayReserve("2016", "03", "05", "07", "31", "08", "00", "V1", "c");
        QVERIFY(!QFile::exists(f.files.dayFile()));
        QVERIFY(f.timersOn());
    }

    // Each row gives the file before, the start to remove and the exact bytes expected afterwards.
    // Lines match on their first field alone.
    void removeRecorded_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QByteArray>("after");
        const QByteArray three = crlf({ Day1, Day2, Day3 });
        QTest::newRow("both of the minute go") << three << "2016/03/05 07:30" << crlf({ Day3 });
        // The file is rewritten even when no entry matches, which shows in the empty line that
        // disappears.
        QTest::newRow("nothing matches, empty line goes")
            << crlf({ Day1, "", Day3 }) << "2016/03/05 07:45" << crlf({ Day1, Day3 });
        // 09:00 is the end of Day2 and the start of none, so a search through the whole line would
        // wrongly remove it.
        QTest::newRow("only the start field counts") << three << "2016/03/05 09:00" << three;
        // With an empty start nothing is rewritten: the empty line stays, unlike in the row before
        // last.
        QTest::newRow("empty argument changes nothing")
            << crlf({ Day1, "", Day3 }) << "" << crlf({ Day1, "", Day3 });
        // The title holds raw bytes put in directly, not through the text conversion. Lines that
        // stay must be written back as they were read, so any change made by converting them to
        // text and back would show.
        const QByteArray odd = "\"2016/03/05 07:31\",\"2016/03/05 08:00\",\"AM1\",\"\x85\x40\"\r\n";
        QTest::newRow("other lines kept byte for byte")
            << crlf({ Day1 }) + odd << "2016/03/05 07:30" << odd;
        // The kept last line gains the line end it lacked, so a later addition starts on a line of
        // its own.
        QTest::newRow("last line without line end")
            << crlf({ Day1 }) + codepage::toAnsi(Day3) << "2016/03/05 07:30" << crlf({ Day3 });
    }
    void removeRecorded()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, start);
        QFETCH(QByteArray, after);
        Files f;
        writeAll(f.files.dayFile(), before);
        f.files.RemoveRecorded(start);
        QCOMPARE(readAll(f.files.dayFile()), after);
        QVERIFY(!f.timRec.isActive()); // the scheduler's timer is left alone
        // Every start that is not empty switches the checking timer on, whether or not a line was
        // removed.
        QCOMPARE(f.timCheckReserve.isActive(), !start.isEmpty());
    }

    void removeRecordedLimit()
    {
        Files f;
        // The limit lies between the two halves of this test. 5001 lines are too many, so the file
        // stays whole with Day1 still in it; after one line is taken off, 5000 are accepted and
        // 4999 remain.
        QStringList lines(5001, Day3);
        lines[0] = Day1;
        writeAll(f.files.dayFile(), crlf(lines));
        f.files.RemoveRecorded("2016/03/05 07:30");
        QCOMPARE(readAll(f.files.dayFile()), crlf(lines));
        QVERIFY(f.timCheckReserve.isActive());
        lines.removeLast();
        writeAll(f.files.dayFile(), crlf(lines));
        f.files.RemoveRecorded("2016/03/05 07:30");
        QCOMPARE(readAll(f.files.dayFile()), crlf(lines.mid(1)));
    }

    // A stamp stays equal while its file is unchanged and differs after a change, so a reader can
    // tell when to load the file again. An existing file has a stamp even when it is empty; an
    // empty stamp means there is no file.
    void stamps()
    {
        Files f;
        const QString before = f.files.ReserveDayStamp();
        QVERIFY(!before.isEmpty());
        QCOMPARE(f.files.ReserveDayStamp(), before);
        // A change within the same second is seen.
        f.files.AddDayReserve("2016", "03", "05", "07", "31", "08", "00", "V1", "c");
        QVERIFY(f.files.ReserveDayStamp() != before);
        QVERIFY(QFile::remove(f.files.weekFile()));
        QCOMPARE(f.files.ReserveWeekStamp(), QString());
    }

    void lineFields()
    {
        // Quotes are dropped and the fields trimmed. Only the first three commas separate fields,
        // so the comma inside the title survives.
        const auto day
            = reservations::readDayLine("\" 2016/03/05 07:30 \",\"x\"\",\" AM1 \",\"  t , u \"");
        QVERIFY(day);
        QCOMPARE(day->start, QString("2016/03/05 07:30"));
        QCOMPARE(day->end, QString("x"));
        QCOMPARE(day->station, QString("AM1"));
        QCOMPARE(day->title, QString("t , u")); // the rest of the line, trimmed
        // Three fields are enough for a one-time line, and the title is then empty. With two the
        // station is missing and no value is returned.
        const auto noTitle = reservations::readDayLine("a,b,c");
        QVERIFY(noTitle);
        QCOMPARE(noTitle->station, QString("c"));
        QCOMPARE(noTitle->title, QString());
        QVERIFY(!reservations::readDayLine("a,b"));
        const auto week = reservations::readWeekLine("\"月\",\"21:00\",\"22:00\",\"AM1\",\"  t \"");
        QVERIFY(week);
        QCOMPARE(week->title, QString("  t ")); // a weekly title keeps its spaces
        // A weekly line has its days in front, so the station is the fourth field and three fields
        // are too few.
        QVERIFY(!reservations::readWeekLine("\"月\",\"21:00\",\"22:00\""));
        // 13 December 2026 is a Sunday and the 19th a Saturday, the two ends of the week, where a
        // count starting on the wrong day would show.
        QCOMPARE(reservations::weekdayLetter(QDate(2026, 12, 13)), QString("日"));
        QCOMPARE(reservations::weekdayLetter(QDate(2026, 12, 19)), QString("土"));
    }
};

QTEST_MAIN(TestReservationFiles)
#include "tst_reservationfiles.moc"
