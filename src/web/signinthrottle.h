#pragma once

#include <QHash>
#include <QString>

// Slows password guessing: after a few failed sign-ins from one address, a sign-in
// from that address waits before it is checked, longer with each further failure.
// Other addresses are not affected. Times are milliseconds of a monotonic clock that
// the caller reads.
class SignInThrottle
{
public:
    // The failure that starts the first wait; those before it are answered at once.
    static constexpr int FailuresBeforeWaiting = 5;
    // The first wait; each further failure doubles it, up to the longest.
    static constexpr qint64 FirstWaitMs = 1000;
    static constexpr qint64 LongestWaitMs = 10 * 60 * 1000;
    // An address without a failure for this long starts afresh.
    static constexpr qint64 ForgetAfterMs = 60 * 60 * 1000;
    // Addresses remembered at once; beyond, the one quiet longest is forgotten.
    static constexpr qsizetype MaxAddresses = 4096;

    // Tests may lengthen the first wait.
    explicit SignInThrottle(qint64 firstWaitMs = FirstWaitMs)
        : m_firstWaitMs(firstWaitMs)
    {
    }

    // How long a sign-in from the address must still wait; 0 when it may be checked now.
    qint64 waitFor(const QString &address, qint64 now) const;
    void failed(const QString &address, qint64 now);
    // The right password: the address starts afresh.
    void succeeded(const QString &address) { m_records.remove(address); }

    qsizetype addresses() const { return m_records.size(); }

private:
    struct Record {
        int failures = 0;
        qint64 lastFailure = 0;
        qint64 waitUntil = 0;
    };
    qint64 waitAfter(int failures) const;
    void makeRoom(qint64 now);

    qint64 m_firstWaitMs;
    QHash<QString, Record> m_records;
};
