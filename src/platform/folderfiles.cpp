#include "platform/folderfiles.h"

#include <QFile>
#include <QMutex>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace
{

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A folder's identity and the stamps that every added, removed or renamed entry moves.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 modified = -1;
    qint64 changed = -1;
    bool operator==(const FolderStamp &) const = default;
};

FolderStamp stampOf(const struct stat &st)
{
    return { st.st_dev, st.st_ino, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim) };
}

// A stamp younger than this may not tell two changes apart on every file system.
constexpr qint64 StampTrustNs = 2'000'000'000;

bool trusted(const FolderStamp &stamp)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - std::max(stamp.modified, stamp.changed) >= StampTrustNs;
}

// The last listing, kept while the folder's stamps stay. Only a listing of plain
// files and folders is kept: where a link is met, what it points to may change
// without the folder's stamps, so such a folder is read every time.
struct Listing {
    QMutex mutex;
    QString folder;
    FolderStamp stamp;
    QStringList names;
};

Listing &lastListing()
{
    static Listing listing;
    return listing;
}

} // namespace

QStringList plainFilesOf(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {
    };
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    const FolderStamp stamp = stampOf(st);
    Listing &last = lastListing();
    {
        QMutexLocker lock(&last.mutex);
        if (last.folder == folder && last.stamp == stamp && trusted(stamp))
            return last.names;
    }

    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return {};
    QStringList names;
    bool keepable = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden, and the folder itself and its parent
        bool plain = entry->d_type == DT_REG;
        // A link counts as what it points to; some file systems give no type at all.
        if (entry->d_type != DT_REG && entry->d_type != DT_DIR) {
            keepable = false;
            struct stat target {
            };
            plain = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0
                && S_ISREG(target.st_mode);
        }
        if (plain)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    // By name without regard to case; names that differ in case only keep a fixed order.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString &name : names)
        keyed.emplace_back(name.toLower(), name);
    std::sort(keyed.begin(), keyed.end());
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = keyed[i].second;

    QMutexLocker lock(&last.mutex);
    last.folder = keepable ? folder : QString();
    last.stamp = stamp;
    last.names = names;
    return names;
}
