#pragma once

#include <QHash>
#include <QString>

#include <list>

// Slows password guessing: after a few failed sign-ins from one address, a sign-in
// from that address waits before it is checked, longer with each further failure.
// Other addresses are not affected. A bounded number of addresses is counted apart;
// once that many are counted, the addresses that do not fit are counted together, as
// one guesser, so that a flood of addresses neither pushes a guesser out nor guesses
// unslowed. Addresses that signed in recently are always counted apart. Times are
// milliseconds of a monotonic clock that the caller reads.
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
    // Addresses counted apart. An address leaves only when it signs in or has been
    // quiet long enough to start afresh, never for a newer one.
    static constexpr qsizetype MaxAddresses = 4096;
    // An address that signed in within this time keeps a count of its own whatever
    // others do; the one that signed in longest ago leaves first beyond the most.
    static constexpr qint64 SignedInRecentlyMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr qsizetype MaxSignedIn = 1024;

    // Tests may lengthen the first wait.
    explicit SignInThrottle(qint64 firstWaitMs = FirstWaitMs)
        : m_firstWaitMs(firstWaitMs)
    {
    }

    // How long a sign-in from the address must still wait; 0 when it may be checked now.
    qint64 waitFor(const QString &address, qint64 now) const;
    void failed(const QString &address, qint64 now);
    // The right password: the address starts afresh and counts as signed in recently.
    void succeeded(const QString &address, qint64 now);
    // Other credentials are in force: what was counted against the old ones is forgotten.
    // While every password is refused there is nothing to guess, so nothing is counted.
    void credentialsChanged(bool everyPasswordRefused);

    // Addresses counted apart, those signed in recently aside.
    qsizetype addresses() const { return m_addresses.size(); }
    qsizetype signedInAddresses() const { return m_signedIn.size(); }

private:
    struct Count {
        int failures = 0;
        qint64 lastFailure = 0;
        qint64 waitUntil = 0;
    };
    // Counts by address, kept in the order of their last touch (the oldest first).
    struct Table {
        // Entries point into the order, which a copy would not share.
        Table() = default;
        Table(const Table &) = delete;
        Table &operator=(const Table &) = delete;
        Table(Table &&) = default;
        Table &operator=(Table &&) = default;

        struct Entry {
            Count count;
            qint64 touched = 0;
            std::list<QString>::iterator place;
        };
        QHash<QString, Entry> entries;
        std::list<QString> order;

        qsizetype size() const { return entries.size(); }
        const Entry *find(const QString &address) const;
        Entry *find(const QString &address);
        Entry &add(const QString &address, qint64 now);
        void touch(Entry &entry, qint64 now);
        void remove(const QString &address);
        // Lets go of the entries last touched at or before the time.
        void forgetUntil(qint64 time);
        const Entry *oldest() const;
        void clear();
    };

    const Count *countOf(const QString &address, qint64 now) const;
    Count *countFor(const QString &address, qint64 now);
    void count(Count &count, qint64 now) const;
    qint64 waitAfter(int failures) const;

    qint64 m_firstWaitMs;
    bool m_everyPasswordRefused = false;
    Table m_addresses; // touched at each failure
    Table m_signedIn; // touched at each sign-in
    Count m_others; // the addresses that do not fit
};
