/*
 * Counts failed sign-ins by address and turns each count into a time until which the next attempt
 * waits. A failure passes through countFor, which finds or creates the count, then count, which
 * raises it and sets the end of the wait; waitFor looks the count up through countOf and changes
 * nothing. Each table pairs a hash with a list in order of last touch, so expired addresses leave
 * from the front. That order holds only while the caller's time never runs backwards.
 */
#include "web/signinthrottle.h"

#include <algorithm>

qint64 SignInThrottle::waitFor(const QString &address, qint64 now) const
{
    const Count *count = countOf(address, now);
    return count ? std::max<qint64>(0, count->waitUntil - now) : 0;
}

void SignInThrottle::failed(const QString &address, qint64 now)
{
    if (m_everyPasswordRefused)
        return;
    if (Count *counted = countFor(address, now))
        count(*counted, now);
}

void SignInThrottle::succeeded(const QString &address, qint64 now)
{
    // What others of the overflow failed is not this address's to clear.
    m_addresses.remove(address);
    m_signedIn.forgetUntil(now - SignedInRecentlyMs);
    Table::Entry *entry = m_signedIn.find(address);
    if (!entry) {
        if (m_signedIn.size() >= MaxSignedIn) {
            // A copy, since a reference would dangle once remove erases the list node.
            const QString longestAgo = m_signedIn.order.front();
            m_signedIn.remove(longestAgo);
        }
        entry = &m_signedIn.add(address, now);
    }
    entry->count = Count {};
    m_signedIn.touch(*entry, now);
}

void SignInThrottle::credentialsChanged(bool everyPasswordRefused)
{
    m_everyPasswordRefused = everyPasswordRefused;
    m_addresses.clear();
    m_others = Count {};
    // These addresses keep their places as recently signed in; only their counts restart.
    for (Table::Entry &entry : m_signedIn.entries)
        entry.count = Count {};
}

const SignInThrottle::Count *SignInThrottle::countOf(const QString &address, qint64 now) const
{
    const Table::Entry *signedIn = m_signedIn.find(address);
    if (signedIn && now - signedIn->touched < SignedInRecentlyMs)
        return &signedIn->count;
    if (const Table::Entry *entry = m_addresses.find(address))
        return &entry->count;
    const Table::Entry *oldest = m_addresses.oldest();
    // The size test comes first because oldest is null for an empty table. The age test stands in
    // for countFor's forgetUntil, which a const method cannot run.
    const bool full = m_addresses.size() >= MaxAddresses && now - oldest->touched < ForgetAfterMs;
    return full ? &m_others : nullptr;
}

SignInThrottle::Count *SignInThrottle::countFor(const QString &address, qint64 now)
{
    m_signedIn.forgetUntil(now - SignedInRecentlyMs);
    // Not touched here, so failures do not extend the time a sign-in earned.
    if (Table::Entry *signedIn = m_signedIn.find(address))
        return &signedIn->count;
    Table::Entry *entry = m_addresses.find(address);
    if (!entry) {
        // Only addresses that would start afresh anyway make room.
        m_addresses.forgetUntil(now - ForgetAfterMs);
        if (m_addresses.size() >= MaxAddresses)
            return &m_others;
        entry = &m_addresses.add(address, now);
    }
    m_addresses.touch(*entry, now);
    return &entry->count;
}

void SignInThrottle::count(Count &count, qint64 now) const
{
    if (now - count.lastFailure >= ForgetAfterMs)
        count = Count {};
    ++count.failures;
    count.lastFailure = now;
    count.waitUntil = now + waitAfter(count.failures);
}

qint64 SignInThrottle::waitAfter(int failures) const
{
    if (failures < FailuresBeforeWaiting)
        return 0;
    const int doublings = failures - FailuresBeforeWaiting;
    // Past the longest wait further doublings change nothing (and would overflow).
    if (doublings >= 30)
        return LongestWaitMs;
    // With the default first wait, failure 5 gives 1000 ms, failure 6 gives 2000 and failure 14
    // gives 512000; failure 15 would give 1024000 and is cut to 600000.
    return std::min(LongestWaitMs, m_firstWaitMs << doublings);
}

const SignInThrottle::Table::Entry *SignInThrottle::Table::find(const QString &address) const
{
    const auto entry = entries.constFind(address);
    return entry == entries.cend() ? nullptr : &*entry;
}

SignInThrottle::Table::Entry *SignInThrottle::Table::find(const QString &address)
{
    const auto entry = entries.find(address);
    return entry == entries.end() ? nullptr : &*entry;
}

SignInThrottle::Table::Entry &SignInThrottle::Table::add(const QString &address, qint64 now)
{
    order.push_back(address);
    // List iterators outlast changes to other nodes, so place stays valid even when the hash moves
    // its entries.
    return *entries.insert(address, Entry { Count {}, now, std::prev(order.end()) });
}

// The clock only moves on, so the entry last touched goes last.
void SignInThrottle::Table::touch(Entry &entry, qint64 now)
{
    entry.touched = now;
    order.splice(order.end(), order, entry.place);
}

void SignInThrottle::Table::remove(const QString &address)
{
    const auto entry = entries.find(address);
    if (entry == entries.end())
        return;
    // The list node goes first, since place is stored in the entry erased next.
    order.erase(entry->place);
    entries.erase(entry);
}

void SignInThrottle::Table::forgetUntil(qint64 time)
{
    while (!order.empty()) {
        const auto entry = entries.find(order.front());
        // The list is sorted by touched, so the first newer entry ends the search.
        if (entry->touched > time)
            return;
        entries.erase(entry);
        order.pop_front();
    }
}

const SignInThrottle::Table::Entry *SignInThrottle::Table::oldest() const
{
    return order.empty() ? nullptr : find(order.front());
}

void SignInThrottle::Table::clear()
{
    entries.clear();
    order.clear();
}
