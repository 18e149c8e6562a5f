#include "web/signinthrottle.h"

#include <algorithm>

qint64 SignInThrottle::waitFor(const QString &address, qint64 now) const
{
    const auto record = m_records.constFind(address);
    if (record == m_records.cend())
        return 0;
    return std::max<qint64>(0, record->waitUntil - now);
}

void SignInThrottle::failed(const QString &address, qint64 now)
{
    auto record = m_records.find(address);
    if (record == m_records.end()) {
        if (m_records.size() >= MaxAddresses)
            makeRoom(now);
        record = m_records.insert(address, Record {});
    } else if (now - record->lastFailure >= ForgetAfterMs) {
        *record = Record {};
    }
    ++record->failures;
    record->lastFailure = now;
    record->waitUntil = now + waitAfter(record->failures);
}

qint64 SignInThrottle::waitAfter(int failures) const
{
    if (failures < FailuresBeforeWaiting)
        return 0;
    const int doublings = failures - FailuresBeforeWaiting;
    // Past the longest wait further doublings change nothing (and would overflow).
    if (doublings >= 30)
        return LongestWaitMs;
    return std::min(LongestWaitMs, m_firstWaitMs << doublings);
}

// Forgets the addresses quiet long enough to start afresh anyway, or else the one
// quiet longest: a guesser that keeps failing stays remembered.
void SignInThrottle::makeRoom(qint64 now)
{
    m_records.removeIf(
        [now](const auto &entry) { return now - entry.value().lastFailure >= ForgetAfterMs; });
    if (m_records.size() < MaxAddresses)
        return;
    const auto quietest = std::min_element(m_records.cbegin(), m_records.cend(),
        [](const Record &a, const Record &b) { return a.lastFailure < b.lastFailure; });
    m_records.erase(quietest);
}
