#include "platform/folderfiles.h"

#include "platform/filestamp.h"

#include <QFile>
#include <QMutex>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{

// The last listing, kept while the folder's stamps stay. Only a listing without
// links is kept: what a link leads to may change without the folder's stamps, so
// such a folder is read every time.
struct Listing {
    QMutex mutex;
    QString folder;
    FileStamp stamp;
    FolderFiles files;
};

Listing &lastListing()
{
    static Listing listing;
    return listing;
}

} // namespace

FolderFiles plainFilesOf(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {
    };
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    const FileStamp stamp = FileStamp::of(st);
    Listing &last = lastListing();
    {
        QMutexLocker lock(&last.mutex);
        if (last.folder == folder && last.stamp == stamp && stamp.trusted())
            return last.files;
    }

    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return {};
    FolderFiles files;
    QStringList &names = files.names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // hidden, and the folder itself and its parent
        bool plain = entry->d_type == DT_REG;
        bool link = entry->d_type == DT_LNK;
        // Some file systems give no type at all.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat own {
            };
            if (::fstatat(::dirfd(dir), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            plain = S_ISREG(own.st_mode);
            link = S_ISLNK(own.st_mode);
        }
        // A link counts as what it leads to.
        if (link) {
            struct stat target {
            };
            plain = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0
                && S_ISREG(target.st_mode);
        }
        if (plain) {
            names.append(QFile::decodeName(entry->d_name));
            if (link)
                files.links.append(names.constLast());
        }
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

    files.links.sort();
    QMutexLocker lock(&last.mutex);
    last.folder = files.links.isEmpty() ? folder : QString();
    last.stamp = stamp;
    last.files = files;
    return files;
}
