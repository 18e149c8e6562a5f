// The sign-in throttle's rules, on a clock that the test moves.
#include "web/signinthrottle.h"

#include <QtTest>

namespace
{

const QString guesser = QStringLiteral("198.51.100.7");

// Fails from the address as a guesser does: each time as soon as the wait allows.
// Returns the time of the last failure.
qint64 failInTurn(SignInThrottle &throttle, const QString &address, int times, qint64 now = 0)
{
    for (int i = 0; i < times; ++i) {
        now += throttle.waitFor(address, now);
        throttle.failed(address, now);
    }
    return now;
}

} // namespace

class TestSignInThrottle : public QObject
{
    Q_OBJECT
private slots:
    void waitGrowsWithFailures_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("wait");
        QTest::newRow("one mistyped") << 1 << qint64(0);
        QTest::newRow("one before the limit") << 4 << qint64(0);
        QTest::newRow("the limit") << 5 << qint64(1000);
        QTest::newRow("one more doubles") << 6 << qint64(2000);
        QTest::newRow("two more") << 7 << qint64(4000);
        QTest::newRow("below the longest") << 14 << qint64(512000);
        QTest::newRow("the longest") << 15 << qint64(600000);
        QTest::newRow("far beyond") << 80 << qint64(600000);
    }
    void waitGrowsWithFailures()
    {
        QFETCH(int, failures);
        QFETCH(qint64, wait);
        SignInThrottle throttle;
        const qint64 last = failInTurn(throttle, guesser, failures, 5000);
        QCOMPARE(throttle.waitFor(guesser, last), wait);
        QCOMPARE(throttle.waitFor(guesser, last + wait / 2), wait - wait / 2);
        QCOMPARE(throttle.waitFor(guesser, last + wait), qint64(0));
    }

    // Failures count per address; the right password clears its own address only.
    void addressesAreApart()
    {
        SignInThrottle throttle;
        const QString user = QStringLiteral("203.0.113.20");
        const qint64 now = failInTurn(throttle, guesser, 6);
        QCOMPARE(throttle.waitFor(user, now), qint64(0));
        throttle.failed(user, now);
        throttle.succeeded(user);
        QCOMPARE(throttle.waitFor(guesser, now), qint64(2000));

        throttle.succeeded(guesser);
        QCOMPARE(throttle.waitFor(guesser, now), qint64(0));
        // ... and counts again from the first failure.
        const qint64 later = failInTurn(throttle, guesser, 4, now);
        QCOMPARE(throttle.waitFor(guesser, later), qint64(0));
    }

    void quietAddressStartsAfresh_data()
    {
        QTest::addColumn<qint64>("quiet");
        QTest::addColumn<qint64>("wait");
        QTest::newRow("almost an hour") << SignInThrottle::ForgetAfterMs - 1 << qint64(8000);
        QTest::newRow("an hour") << SignInThrottle::ForgetAfterMs << qint64(0);
    }
    void quietAddressStartsAfresh()
    {
        QFETCH(qint64, quiet);
        QFETCH(qint64, wait);
        SignInThrottle throttle;
        const qint64 last = failInTurn(throttle, guesser, 7);
        throttle.failed(guesser, last + quiet);
        QCOMPARE(throttle.waitFor(guesser, last + quiet), wait);
    }

    // However many addresses fail, the throttle remembers a bounded number: the ones
    // quiet longest leave first, so a guesser that keeps failing stays remembered, and
    // the ones quiet for an hour all go.
    void memoryStaysBounded()
    {
        const qsizetype most = SignInThrottle::MaxAddresses;
        const auto address = [](qsizetype i) {
            return QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
        };
        SignInThrottle throttle;
        qint64 now = 0;
        for (qsizetype i = 0; i < most; ++i)
            throttle.failed(address(i), ++now);
        const qint64 guessed = failInTurn(throttle, guesser, 5, now + 1);
        now = guessed;
        for (qsizetype i = most; i < 2 * most - 1; ++i)
            throttle.failed(address(i), ++now);
        QCOMPARE(throttle.addresses(), most);
        QCOMPARE(throttle.waitFor(guesser, guessed), qint64(1000));
        QCOMPARE(throttle.waitFor(address(2 * most - 2), now), qint64(0));

        throttle.failed(QStringLiteral("192.0.2.1"), now + SignInThrottle::ForgetAfterMs);
        QCOMPARE(throttle.addresses(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSignInThrottle)
#include "tst_signinthrottle.moc"
