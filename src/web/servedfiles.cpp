/*
 * Maps a requested path to the real file that may be given out, or to an empty text. realFile does
 * the checking on the path as asked and again on the path with links resolved; listedFiles and
 * listedFile build on it, so the list and the served files follow one rule. The real folders are
 * resolved once, in the constructor, so a folder created later is not noticed by an existing
 * object.
 */
#include "web/servedfiles.h"

#include "web/ownfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace
{

bool holdsHiddenSegment(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // This also catches "..", which cleanPath leaves at the front of a path that climbs out of the
    // folder.
    return std::any_of(segments.cbegin(), segments.cend(),
        [](const QString &segment) { return segment.startsWith(QLatin1Char('.')); });
}

} // namespace

ServedFolder::ServedFolder(const QString &programDir, const QString &folder)
    : m_folder(folder)
    , m_realProgramDir(QFileInfo(programDir).canonicalFilePath())
    , m_realFolder(folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath())
{
}

QString ServedFolder::realFile(const QString &path) const
{
    const QString inside = QDir::cleanPath(path);
    if (m_realFolder.isEmpty() || inside.isEmpty() || holdsHiddenSegment(inside))
        return {};
    // The closing slash keeps "/rec" from matching "/recordings/x".
    const QString folder
        = m_realFolder.endsWith(QLatin1Char('/')) ? m_realFolder : m_realFolder + QLatin1Char('/');
    const QFileInfo file(folder + inside);
    const QString real = file.canonicalFilePath();
    // The resolved path is tested anew because a link with an ordinary name may lead out of the
    // folder or into a hidden one. It is empty when the file does not exist.
    if (real.isEmpty() || !real.startsWith(folder) || holdsHiddenSegment(real.mid(folder.size())))
        return {};
    if (!QFileInfo(real).isFile() || ownfiles::isOwnFile(m_realProgramDir, real))
        return {};
    return real;
}

QStringList ServedFolder::listedFiles(const FolderFiles &files) const
{
    QStringList listed = files.names;
    listed.removeIf([&](const QString &name) { return realFile(name).isEmpty(); });
    return listed;
}

QString ServedFolder::listedFile(const QString &name) const
{
    const QString inside = QDir::cleanPath(name);
    // The path is cleaned first, so "a/../b.mp3" is looked up as "b.mp3". The folder is listed
    // anew on each such call, and the name must match in case too.
    if (inside.contains(QLatin1Char('/')) || !plainFilesOf(m_folder).names.contains(inside))
        return {};
    return realFile(inside);
}
