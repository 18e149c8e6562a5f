// HTTP dates from UTC instants and the system clock.
#include "platform/clock.h"
#include "web/httpdate.h"

#include <QTimeZone>
#include <QtTest>

namespace
{
// A clock whose local time is given in a zone of its own.
class ZonedClock : public Clock
{
public:
    QDateTime now() const override { return time; }
    QDateTime time;
};
} // namespace

class TestHttpDate : public QObject
{
    Q_OBJECT
private slots:
    // The Date text comes from the UTC instant, whatever the local zone.
    void fromUtcInstant_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("expected");
        const auto at = [](const char *zone, int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(zone));
        };
        QTest::newRow("UTC+9") << at("Asia/Tokyo", 2016, 2, 9, 23, 30, 0)
                               << "Tue, 09 Feb 2016 14:30:00 GMT";
        QTest::newRow("date moves back")
            << at("Asia/Tokyo", 2016, 1, 1, 8, 59, 59) << "Thu, 31 Dec 2015 23:59:59 GMT";
        QTest::newRow("daylight time")
            << at("Europe/Berlin", 2016, 7, 3, 1, 5, 9) << "Sat, 02 Jul 2016 23:05:09 GMT";
        QTest::newRow("standard time of a daylight zone")
            << at("Europe/Berlin", 2016, 12, 1, 1, 0, 0) << "Thu, 01 Dec 2016 00:00:00 GMT";
        QTest::newRow("west of UTC")
            << at("America/New_York", 2016, 12, 31, 21, 0, 0) << "Sun, 01 Jan 2017 02:00:00 GMT";
        // The hour repeated when daylight time ends: the same local 02:30 twice.
        const auto berlinAt = [](int hourUtc) {
            return QDateTime(QDate(2016, 10, 30), QTime(hourUtc, 30), Qt::UTC)
                .toTimeZone(QTimeZone("Europe/Berlin"));
        };
        QTest::newRow("repeated hour, daylight time")
            << berlinAt(0) << "Sun, 30 Oct 2016 00:30:00 GMT";
        QTest::newRow("repeated hour, standard time")
            << berlinAt(1) << "Sun, 30 Oct 2016 01:30:00 GMT";
    }
    void fromUtcInstant()
    {
        QFETCH(QDateTime, local);
        QFETCH(QString, expected);
        ZonedClock clock;
        clock.time = local;
        QCOMPARE(HttpDate(clock), expected);
    }

    void systemClockGivesTheCurrentUtcTime()
    {
        SystemClock clock;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QString text = HttpDate(clock);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY2(text == httpDateText(before) || text == httpDateText(after), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestHttpDate)
#include "tst_httpdate.moc"
