#include "platform/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wholefile
{

QByteArray replacedPath(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (::realpath(name.constData(), resolved))
        return QByteArray(resolved);
    return name;
}

bool replace(const QString &path, const QByteArray &bytes, mode_t mode, struct stat *written)
{
    const QByteArray target = replacedPath(path);
    QByteArray temporary = target + ".tmp-XXXXXX";
    // Created with mode 0600, so that no other user reads it before the mode is set.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held until the rename, so that removeLeftovers leaves a live write alone.
    ::flock(fd, LOCK_EX);
    bool ok = (mode & 07777) == 0600 || ::fchmod(fd, mode & 07777) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        ok = n > 0;
        done += std::max<ssize_t>(n, 0);
    }
    // A full disk may show only when the data is flushed (delayed allocation).
    ok = ok && ::fdatasync(fd) == 0 && ::rename(temporary.constData(), target.constData()) == 0;
    if (ok && written && ::fstat(fd, written) != 0)
        *written = {};
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temporary.constData());
        errno = error;
        return false;
    }
    return true;
}

void removeLeftovers(const QString &path)
{
    const QFileInfo info(QFile::decodeName(replacedPath(path)));
    const QDir folder = info.dir();
    const QStringList leftovers
        = folder.entryList({ info.fileName() + QStringLiteral(".tmp-??????") },
            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftovers) {
        const QByteArray leftover = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(leftover.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A write in progress holds the lock; a crashed one left it free.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(leftover.constData());
        ::close(fd);
    }
}

} // namespace wholefile
