// The sign-in throttle's rules, on a clock that the test moves.
#include "web/signinthrottle.h"

#include <QtTest>

namespace
{

const QString guesser = QStringLiteral("198.51.100.7");
const QString user = QStringLiteral("203.0.113.20");
const QString fresh = QStringLiteral("192.0.2.200");

QString newcomer(qsizetype i)
{
    return QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
}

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

// Each of that many other addresses sends one wrong password, all at the same time.
void flood(SignInThrottle &throttle, qsizetype addresses, qint64 now)
{
    for (qsizetype i = 0; i < addresses; ++i)
        throttle.failed(newcomer(i), now);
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
        const qint64 now = failInTurn(throttle, guesser, 6);
        QCOMPARE(throttle.waitFor(user, now), qint64(0));
        throttle.failed(user, now);
        throttle.succeeded(user, now);
        QCOMPARE(throttle.waitFor(guesser, now), qint64(2000));

        throttle.succeeded(guesser, now);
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

    // A flood of other addresses, each sending one wrong password, neither pushes a
    // guesser in back-off out nor guesses unslowed: once every place is taken, the
    // addresses that do not fit wait together, as one guesser. The user at an address
    // that signed in before the flood keeps a count of its own.
    void floodOfAddresses_data()
    {
        QTest::addColumn<qsizetype>("newcomers");
        QTest::addColumn<QString>("asking");
        QTest::addColumn<qint64>("wait");
        // The guesser failed 7 times, the last at 0: it waits 4 s; the flood comes at 1.
        QTest::newRow("a guesser in back-off survives 4,100 newcomers")
            << qsizetype(4100) << guesser << qint64(3999);
        QTest::newRow("room left: a new address is not held up")
            << qsizetype(SignInThrottle::MaxAddresses - 2) << fresh << qint64(0);
        // The guesser and 4,095 newcomers fill the places; the other 5 fail together.
        QTest::newRow("overflow: the fifth failure makes a new address wait")
            << qsizetype(4100) << fresh << qint64(1000);
        QTest::newRow("overflow: one more doubles the wait of all of them")
            << qsizetype(4101) << newcomer(4100) << qint64(2000);
        QTest::newRow("overflow: a newcomer counted apart keeps its own count")
            << qsizetype(4101) << newcomer(0) << qint64(0);
        QTest::newRow("a recent sign-in is not held up") << qsizetype(4101) << user << qint64(0);
    }
    void floodOfAddresses()
    {
        QFETCH(qsizetype, newcomers);
        QFETCH(QString, asking);
        QFETCH(qint64, wait);
        SignInThrottle throttle;
        throttle.succeeded(user, -3000);
        failInTurn(throttle, guesser, 7, -3000);
        QCOMPARE(throttle.waitFor(guesser, 0), qint64(4000));
        flood(throttle, newcomers, 1);
        QCOMPARE(throttle.waitFor(asking, 1), wait);
        QVERIFY(throttle.addresses() <= SignInThrottle::MaxAddresses);
        // The guesser's count goes on where it stood.
        throttle.failed(guesser, 4000);
        QCOMPARE(throttle.waitFor(guesser, 4000), qint64(8000));
    }

    // The user at an address that signed in recently waits for its own failures only,
    // while the flood makes every new address wait.
    void recentSignInCountsApart()
    {
        SignInThrottle throttle;
        throttle.succeeded(user, 0);
        const qint64 flooded = SignInThrottle::SignedInRecentlyMs - 10000;
        flood(throttle, SignInThrottle::MaxAddresses + 10, flooded);
        QCOMPARE(throttle.waitFor(fresh, flooded), qint64(32000));
        QCOMPARE(throttle.waitFor(user, flooded), qint64(0));
        const qint64 mistyped = failInTurn(throttle, user, 4, flooded);
        QCOMPARE(throttle.waitFor(user, mistyped), qint64(0));
        throttle.failed(user, mistyped);
        QCOMPARE(throttle.waitFor(user, mistyped), qint64(1000));
        // Signed in too long ago, the address is one of the flood's.
        const qint64 later = SignInThrottle::SignedInRecentlyMs;
        throttle.succeeded(guesser, later);
        flood(throttle, SignInThrottle::MaxAddresses + 10, later);
        QCOMPARE(throttle.waitFor(user, later), throttle.waitFor(fresh, later));
        QVERIFY(throttle.waitFor(user, later) > 0);
        QCOMPARE(throttle.waitFor(guesser, later), qint64(0));
    }

    // Other credentials forget what was counted against the old ones; while every
    // password is refused, failures count for nothing.
    void credentialsInForce_data()
    {
        QTest::addColumn<bool>("flooded");
        QTest::addColumn<bool>("everyPasswordRefused");
        QTest::addColumn<int>("failuresAfter");
        QTest::addColumn<qint64>("wait");
        QTest::newRow("new credentials forget a guesser in back-off")
            << false << false << 0 << qint64(0);
        QTest::newRow("and count from the first failure again") << false << false << 4 << qint64(0);
        QTest::newRow("the fifth failure after them waits") << false << false << 5 << qint64(1000);
        QTest::newRow("new credentials forget a flood") << true << false << 0 << qint64(0);
        QTest::newRow("nothing counted while every password is refused")
            << false << true << 12 << qint64(0);
    }
    void credentialsInForce()
    {
        QFETCH(bool, flooded);
        QFETCH(bool, everyPasswordRefused);
        QFETCH(int, failuresAfter);
        QFETCH(qint64, wait);
        SignInThrottle throttle;
        qint64 now = failInTurn(throttle, guesser, 7);
        if (flooded)
            flood(throttle, SignInThrottle::MaxAddresses + 10, now);
        throttle.credentialsChanged(everyPasswordRefused);
        now = failInTurn(throttle, guesser, failuresAfter, now);
        QCOMPARE(throttle.waitFor(guesser, now), wait);
        QCOMPARE(throttle.waitFor(fresh, now), qint64(0));
        if (everyPasswordRefused)
            QCOMPARE(throttle.addresses(), 0);
    }

    // However many addresses fail or sign in, the throttle remembers a bounded number,
    // and the addresses quiet for an hour all go.
    void memoryStaysBounded()
    {
        const qsizetype most = SignInThrottle::MaxAddresses;
        SignInThrottle throttle;
        qint64 now = 0;
        for (qsizetype i = 0; i < 2 * most; ++i)
            throttle.failed(newcomer(i), ++now);
        QCOMPARE(throttle.addresses(), most);
        for (qsizetype i = 0; i < 2 * SignInThrottle::MaxSignedIn; ++i)
            throttle.succeeded(newcomer(i), ++now);
        QCOMPARE(throttle.signedInAddresses(), SignInThrottle::MaxSignedIn);
        // Those that signed in left the places of their failures.
        QCOMPARE(throttle.addresses(), most - 2 * SignInThrottle::MaxSignedIn);

        throttle.failed(QStringLiteral("192.0.2.1"), now + SignInThrottle::ForgetAfterMs);
        QCOMPARE(throttle.addresses(), 1);
        throttle.succeeded(fresh, now + SignInThrottle::SignedInRecentlyMs);
        QCOMPARE(throttle.signedInAddresses(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSignInThrottle)
#include "tst_signinthrottle.moc"
