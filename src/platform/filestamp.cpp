/*
 * Builds stamps from stat results and judges their age by the system clock.
 */
#include "platform/filestamp.h"

#include <algorithm>

#include <time.h>

namespace
{
qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
} // namespace

FileStamp FileStamp::of(const struct stat &st)
{
    return { st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim) };
}

bool FileStamp::trusted() const
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The newer time decides: a file changed 1.5 s ago fails even if its modification time is an
    // hour old.
    return nanoseconds(now) - std::max(modified, changed) >= TrustNs;
}
