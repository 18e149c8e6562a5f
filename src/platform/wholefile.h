#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Every file that the programs rewrite is replaced whole: the new bytes go to a
// temporary file "<name>.tmp-XXXXXX" beside it, every byte is checked to have
// been written and flushed to the disk, and only then does the temporary file
// take the file's place. A write that fails half-way (a full disk) leaves the
// old file as it was. A symbolic link stays: the file it points to is replaced.
namespace wholefile
{

// False when the file could not be replaced; errno then tells why and the old
// file is untouched. written, when given, receives the new file's status.
bool replace(
    const QString &path, const QByteArray &bytes, mode_t mode, struct stat *written = nullptr);

// Removes the temporary files that a write cut short (a crash) left beside the
// file; a write in progress keeps its own.
void removeLeftovers(const QString &path);

// The path that a write replaces: the target of a symbolic link, or the path itself.
QByteArray replacedPath(const QString &path);

} // namespace wholefile
