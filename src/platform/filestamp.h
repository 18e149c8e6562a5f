#pragma once

#include <QtGlobal>

#include <sys/stat.h>

// What tells one version of a file or folder from another without reading it:
// its identity, size and change times (nanoseconds).
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 modified = -1;
    qint64 changed = -1;

    static FileStamp of(const struct stat &st);
    bool operator==(const FileStamp &) const = default;

    // Whether two changes could no longer carry these same stamps: not so for a
    // stamp younger than TrustNs, nor for one ahead of the clock.
    bool trusted() const;
    // Ext4 and tmpfs stamp at the kernel's tick, FAT to 2 s.
    static constexpr qint64 TrustNs = 2'000'000'000;
};
