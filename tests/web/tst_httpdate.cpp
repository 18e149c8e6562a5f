// HTTP dates and the time-zone information they are taken through.
#include "support/fakes.h"
#include "web/httpdate.h"

#include <QTimeZone>
#include <QtTest>

// Lets the test table store a SystemTime and QFETCH take it out again.
Q_DECLARE_METATYPE(SystemTime)

namespace
{
// A plain clock reading, held as UTC so that no zone rule shifts it. Berlin's change at 02:00 on
// 27 March 2016 names an hour that is skipped there, yet it can be written this way. Rows that
// need an exact UTC instant use it too.
QDateTime wall(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The instant at which clocks in the zone show this reading. It cannot say which of two equal
// readings is meant when an hour repeats, so those rows use wall().
QDateTime at(const QTimeZone &zone, int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

// An unknown zone id makes an invalid QTimeZone, the case of a zone that cannot be read.
const QTimeZone unreadable("No/Such_Zone");
} // namespace

// Most tests set the zone and time of a FakeClock, build a cTimeZone over it and compare what it
// reports; systemClock does the same with the real clock and the TZ variable. The expected values
// are fixed dates, so the results do not depend on the machine's own zone.
class TestHttpDate : public QObject
{
    Q_OBJECT
private slots:
    // Day and month names are the English ones of the HTTP date whatever the language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan)); }

    // The Date of an answer, and what the zone gives for it, at an instant in a zone.
    void zoneAtInstant_data()
    {
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("date");
        // 0 is a zone without daylight changes this year, 1 standard time, 2 daylight time, and -1
        // a zone that cannot be read.
        QTest::addColumn<int>("range");
        // Minutes to add to local time to reach UTC, so zones east of Greenwich are negative:
        // UTC+9 gives -540. The offset text has the opposite sign.
        QTest::addColumn<int>("bias");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("rangeName");
        // A fixed offset in seconds, which has no transitions at all.
        const QTimeZone utc9(9 * 3600);
        const QTimeZone tokyo("Asia/Tokyo");
        const QTimeZone berlin("Europe/Berlin");
        const QTimeZone newYork("America/New_York");
        const QTimeZone sydney("Australia/Sydney");
        const QString noRules
            = QStringLiteral("The system cannot determine the current time zone.");
        const QString standardTime = QStringLiteral("Standard Time");
        const QString daylightTime = QStringLiteral("Daylight Savings Time");

        QTest::newRow("UTC+9 without daylight rules")
            << utc9 << at(utc9, 2016, 2, 9, 23, 30, 0) << "2016-02-09 23:30:00"
            << "Tue, 09 Feb 2016 14:30:00 GMT" << 0 << -540 << "+0900" << noRules;
        // Tokyo kept daylight time once, long ago: not this year.
        QTest::newRow("UTC+9, the date moves back")
            << tokyo << at(tokyo, 2016, 1, 1, 8, 59, 59) << "2016-01-01 08:59:59"
            << "Thu, 31 Dec 2015 23:59:59 GMT" << 0 << -540 << "+0900" << noRules;
        // 03:05:09 less two hours is 01:05:09; day, hour, minute and second each need their
        // leading zero.
        QTest::newRow("daylight time in force, leading zeros")
            << berlin << at(berlin, 2016, 7, 4, 3, 5, 9) << "2016-07-04 03:05:09"
            << "Mon, 04 Jul 2016 01:05:09 GMT" << 2 << -120 << "+0200" << daylightTime;
        // January is daylight time in Sydney, so the range must come from the zone's rules and not
        // from the month: 12:00 less eleven hours is 01:00.
        QTest::newRow("daylight time in force, southern summer")
            << sydney << at(sydney, 2016, 1, 15, 12, 0, 0) << "2016-01-15 12:00:00"
            << "Fri, 15 Jan 2016 01:00:00 GMT" << 2 << -660 << "+1100" << daylightTime;
        // West of UTC the bias is positive: 09:00 plus 300 minutes is 14:00.
        QTest::newRow("standard time west of UTC")
            << newYork << at(newYork, 2016, 1, 5, 9, 0, 0) << "2016-01-05 09:00:00"
            << "Tue, 05 Jan 2016 14:00:00 GMT" << 1 << 300 << "-0500" << standardTime;
        // The hour repeated when daylight time ends: local 02:30 twice, an hour apart.
        QTest::newRow("repeated hour, still daylight time")
            << berlin << wall(2016, 10, 30, 0, 30) << "2016-10-30 02:30:00"
            << "Sun, 30 Oct 2016 00:30:00 GMT" << 2 << -120 << "+0200" << daylightTime;
        // 01:30 UTC at +0100 reads 02:30, just as 00:30 UTC at +0200 does in the row before. The
        // local text is the same, so the range must be found from the instant.
        QTest::newRow("repeated hour, standard time again")
            << berlin << wall(2016, 10, 30, 1, 30) << "2016-10-30 02:30:00"
            << "Sun, 30 Oct 2016 01:30:00 GMT" << 1 << -60 << "+0100" << standardTime;
        // The local time is then the clock's own.
        QTest::newRow("zone that cannot be read")
            << unreadable << wall(2016, 2, 9, 14, 30) << "2016-02-09 14:30:00"
            << "Sat, 30 Dec 1899 00:00:00 GMT" << -1 << 0 << ""
            << "System Error (2).";
    }
    void zoneAtInstant()
    {
        QFETCH(QTimeZone, zone);
        QFETCH(QDateTime, now);
        QFETCH(QString, local);
        QFETCH(QString, date);
        QFETCH(int, range);
        QFETCH(int, bias);
        QFETCH(QString, offset);
        QFETCH(QString, rangeName);
        FakeClock clock;
        clock.zone = zone;
        clock.time = now;
        cTimeZone tz(clock);
        // These members are read before CurrentRange, which reads the zone again, so they show
        // what construction alone has stored.
        QCOMPARE(tz.TimeLocal().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), local);
        QCOMPARE(tz.Bias(), bias);
        QCOMPARE(tz.Offset(), offset);
        QCOMPARE(tz.CurrentRangeName(), rangeName);
        QCOMPARE(httpDateText(tz.TimeUtc()), date);
        QCOMPARE(tz.CurrentRange(), range);
        // HttpDate starts from the clock itself and must give the same text as formatting TimeUtc
        // above.
        QCOMPARE(HttpDate(clock), date);
    }

    // The record behind the range: the biases, this year's changes and the names.
    void zoneRecord_data()
    {
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QDateTime>("now");
        // The bias of standard time, in minutes.
        QTest::addColumn<int>("biasUtc");
        // What daylight time adds to biasUtc: for Berlin -60 and -60 make the -120 that Bias
        // reports in July; New York's 300 and -60 would make 240.
        QTest::addColumn<int>("biasDaylight");
        QTest::addColumn<QDateTime>("daylightStarts");
        QTest::addColumn<QDateTime>("standardStarts");
        // English names are expected although initTestCase makes Japanese the default locale.
        QTest::addColumn<QString>("nameStandard");
        QTest::addColumn<QString>("nameDaylight");
        const QTimeZone berlin("Europe/Berlin");
        const QTimeZone newYork("America/New_York");
        const QTimeZone sydney("Australia/Sydney");
        const QTimeZone tokyo("Asia/Tokyo");
        const QString cet = QStringLiteral("Central European Standard Time");
        const QString cest = QStringLiteral("Central European Summer Time");
        // Each change in the wall time in force before it.
        QTest::newRow("Berlin, last Sundays")
            << berlin << at(berlin, 2016, 7, 4, 12, 0, 0) << -60 << -60 << wall(2016, 3, 27, 2)
            << wall(2016, 10, 30, 3) << cet << cest;
        // The changes belong to the year of the clock's time: in January 2017 they are already 26
        // March and 29 October, not the dates of 2016.
        QTest::newRow("Berlin, the next year's dates")
            << berlin << at(berlin, 2017, 1, 2, 12, 0, 0) << -60 << -60 << wall(2017, 3, 26, 2)
            << wall(2017, 10, 29, 3) << cet << cest;
        // Both changes read 02:00 here, as New York's clocks go back from 02:00 daylight time,
        // while Berlin's go back from 03:00.
        QTest::newRow("New York, second and first Sundays")
            << newYork << at(newYork, 2016, 1, 5, 9, 0, 0) << 300 << -60 << wall(2016, 3, 13, 2)
            << wall(2016, 11, 6, 2) << "Eastern Standard Time"
            << "Eastern Daylight Time";
        // In the south standard time begins in April, before daylight time begins in October, so
        // code must not take the daylight date to be the earlier one.
        QTest::newRow("Sydney, standard time in autumn")
            << sydney << at(sydney, 2016, 1, 15, 12, 0, 0) << -600 << -60 << wall(2016, 10, 2, 2)
            << wall(2016, 4, 3, 3) << "Australian Eastern Standard Time"
            << "Australian Eastern Daylight Time";
        // Without changes this year both dates are the zero date and the daylight bias is 0, but
        // the zone still has a daylight name.
        QTest::newRow("Tokyo, no changes")
            << tokyo << at(tokyo, 2016, 1, 1, 8, 59, 59) << -540 << 0 << cTimeZone::zeroDate()
            << cTimeZone::zeroDate() << "Japan Standard Time"
            << "Japan Daylight Time";
        QTest::newRow("zone that cannot be read")
            << unreadable << wall(2016, 7, 4, 12) << 0 << 0 << cTimeZone::zeroDate()
            << cTimeZone::zeroDate() << ""
            << "";
    }
    void zoneRecord()
    {
        QFETCH(QTimeZone, zone);
        QFETCH(QDateTime, now);
        QFETCH(int, biasUtc);
        QFETCH(int, biasDaylight);
        QFETCH(QDateTime, daylightStarts);
        QFETCH(QDateTime, standardStarts);
        QFETCH(QString, nameStandard);
        QFETCH(QString, nameDaylight);
        FakeClock clock;
        clock.zone = zone;
        clock.time = now;
        // CurrentRange is not called here, so the whole record must be in place after
        // construction.
        const cTimeZone tz(clock);
        QCOMPARE(tz.BiasUtc(), biasUtc);
        // The standard offset lies wholly in BiasUtc, so this part is 0 for every row.
        QCOMPARE(tz.BiasStandard(), 0);
        QCOMPARE(tz.BiasDaylight(), biasDaylight);
        QCOMPARE(tz.DateDaylight(), daylightStarts);
        QCOMPARE(tz.DateStandard(), standardStarts);
        QCOMPARE(tz.NameStandard(), nameStandard);
        QCOMPARE(tz.NameDaylight(), nameDaylight);
    }

    // The zone is read at creation and again by CurrentRange, not at every member.
    void zoneReadAtCreationAndRefresh()
    {
        FakeClock clock;
        clock.zone = QTimeZone("Asia/Tokyo");
        // Given in UTC, so the instant stays the same while the test changes the clock's zone.
        clock.time = wall(2016, 2, 9, 14, 30);
        cTimeZone tz(clock);
        clock.zone = QTimeZone("America/New_York");
        // The clock already reports New York, but the object still answers from the zone it read
        // when it was made.
        QCOMPARE(tz.Offset(), QStringLiteral("+0900"));
        // This call reads the zone again: February is standard time in New York, hence 1, and the
        // offset below follows.
        QCOMPARE(tz.CurrentRange(), 1);
        QCOMPARE(tz.Offset(), QStringLiteral("-0500"));
        clock.zone = unreadable;
        QCOMPARE(tz.CurrentRange(), -1);
        // A refresh that fails also clears the time; the UTC time of the earlier good reading must
        // not remain.
        QCOMPARE(tz.TimeUtc(), cTimeZone::zeroDate());
    }

    // A transition rule: a date of its own year, or a weekday's place in its month
    // in the current year (5: the last).
    void systemTimeToDate_data()
    {
        // The values stand in the order year, month, weekday (0 is Sunday), day, hour, minute,
        // second. Year 0 turns the day into the weekday's place in the month.
        QTest::addColumn<SystemTime>("rule");
        QTest::addColumn<QDateTime>("date");
        // The year is set, so 30 is the day of the month itself and the weekday is not used to
        // count.
        QTest::newRow("absolute") << SystemTime { 2014, 3, 0, 30, 2, 15, 7 }
                                  << wall(2014, 3, 30, 2, 15, 7);
        QTest::newRow("first Sunday")
            << SystemTime { 0, 11, 0, 1, 2, 0, 0 } << wall(2016, 11, 6, 2);
        // March 2016 begins on a Tuesday, so its Sundays are the 6th and the 13th.
        QTest::newRow("second Sunday")
            << SystemTime { 0, 3, 0, 2, 2, 0, 0 } << wall(2016, 3, 13, 2);
        // October 2016 has five Sundays: 2, 9, 16, 23 and 30. Place 4 must give the 23rd, and
        // place 5 in the next row the 30th.
        QTest::newRow("fourth Sunday, not the last")
            << SystemTime { 0, 10, 0, 4, 3, 0, 0 } << wall(2016, 10, 23, 3);
        QTest::newRow("last Sunday")
            << SystemTime { 0, 10, 0, 5, 3, 0, 0 } << wall(2016, 10, 30, 3);
        // The Saturdays are 1, 8, 15, 22 and 29, so the last one really is the fifth.
        QTest::newRow("last Saturday, the fifth")
            << SystemTime { 0, 10, 6, 5, 0, 0, 0 } << wall(2016, 10, 29);
        // The 29th is a Monday that exists only in a leap year; a February length of 28 would give
        // the 22nd.
        QTest::newRow("last Monday of a leap February")
            << SystemTime { 0, 2, 1, 5, 23, 59, 59 } << wall(2016, 2, 29, 23, 59, 59);
        // The month begins on the wanted weekday, so nothing is added to the 1st; going on to the
        // next Saturday would give the 8th.
        QTest::newRow("first Saturday, the month's first day")
            << SystemTime { 0, 10, 6, 1, 1, 0, 0 } << wall(2016, 10, 1, 1);
        QTest::newRow("no rule") << SystemTime {} << cTimeZone::zeroDate();
    }
    void systemTimeToDate()
    {
        QFETCH(SystemTime, rule);
        QFETCH(QDateTime, date);
        FakeClock clock;
        clock.zone = QTimeZone("Asia/Tokyo");
        // Rules with year 0 take 2016 from this time.
        clock.time = at(clock.zone, 2016, 7, 4, 12, 0, 0);
        QCOMPARE(cTimeZone(clock).SystemTimeToDate(rule), date);
    }

    void trimNull_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        // The explicit length keeps the NULs in the string: 19 characters of text and 3 NULs.
        // Without it the text would end at the first one.
        QTest::newRow("name padded with NULs")
            << QString::fromUtf16(u"Tokyo Standard Time\0\0\0", 22) << "Tokyo Standard Time";
        // With a NUL present the text is cut there, which drops the b, and the spaces before it
        // are not trimmed.
        QTest::newRow("up to the first NUL, spaces kept")
            << QString::fromUtf16(u" a \0b\0", 6) << " a ";
        QTest::newRow("NUL first") << QString::fromUtf16(u"\0abc", 4) << "";
        QTest::newRow("no NUL: spaces trimmed") << "  Japan Standard Time  "
                                                << "Japan Standard Time";
        // The trailing space goes but the leading tab stays, so QString::trimmed, which strips
        // both, would not do here.
        QTest::newRow("no NUL: a tab stays") << "\tJST "
                                             << "\tJST";
    }
    void trimNull()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(cTimeZone::TrimNull(text), trimmed);
    }

    // The system's own clock and zone, named by TZ: the Date is the current UTC time,
    // and a zone that cannot be read is reported as such.
    void systemClock_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<int>("range");
        // Tokyo gives 0 whatever the day of the run; a zone with daylight time would give 1 or 2
        // by season.
        QTest::newRow("zone of its own") << QByteArray("Asia/Tokyo") << 0;
        QTest::newRow("zone that cannot be read") << QByteArray("No/Such_Zone") << -1;
    }
    void systemClock()
    {
        QFETCH(QByteArray, tz);
        QFETCH(int, range);
        // Remembered apart from the value, since qgetenv gives an empty text for an unset variable
        // too, and an unset TZ must be unset again.
        const bool had = qEnvironmentVariableIsSet("TZ");
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", tz);
        SystemClock clock;
        // The second may change while HttpDate runs, so the time is taken on both sides and the
        // text may match either.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QString text = HttpDate(clock);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const int found = cTimeZone(clock).CurrentRange();
        // TZ is put back before the checks, because a failing QCOMPARE leaves the function at once
        // and later code would run in the wrong zone.
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        QCOMPARE(found, range);
        // The zero date as HTTP text, which an unreadable zone gives in place of the current time.
        if (range == -1)
            QCOMPARE(text, QStringLiteral("Sat, 30 Dec 1899 00:00:00 GMT"));
        else
            QVERIFY2(text == httpDateText(before) || text == httpDateText(after), qPrintable(text));
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestHttpDate)
#include "tst_httpdate.moc"
