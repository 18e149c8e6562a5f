/*
 * Classifies the system version by a table, locates the system folder and creates folder paths.
 * IsWmpInstalled builds on GetSystemDir, whose empty result means that there is no such folder.
 */
#include "core/environment.h"

#include "platform/osversion.h"
#include "platform/systemfolder.h"

#include <QDir>
#include <QFileInfo>

namespace environment
{

QString GetOSVersion(OsVersionSource &source)
{
    try {
        OsVersionRecord v;
        if (!source.query(v))
            v = {};
        struct Row {
            unsigned platform, major;
            int minor;
            const char *text;
        };
        // A minor of -1 matches every minor version, so 6.0 and 6.1 both read "VISTA".
        static const Row rows[] = {
            { 1, 4, 0, "95" },
            { 1, 4, 10, "98" },
            { 1, 4, 90, "Me" },
            { 2, 4, 0, "NT4" },
            { 2, 5, 0, "2000" },
            { 2, 5, 1, "XP" },
            { 2, 5, 2, "2003" },
            { 2, 6, -1, "VISTA" },
        };
        QString result;
        for (const Row &r : rows)
            if (v.platformId == r.platform && v.major == r.major
                && (r.minor < 0 || v.minor == static_cast<unsigned>(r.minor)))
                result = QString::fromLatin1(r.text);
        return result;
    } catch (...) {
        return QStringLiteral("Failed");
    }
}

QString GetSystemDir(const QString &programDir)
{
    QString dir = systemfolder::path(programDir).trimmed();
    if (!QFileInfo(dir).isDir())
        return {};
    // The length test keeps the root folder "/" from becoming empty.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

bool IsWmpInstalled(const QString &programDir)
{
    QString dir = GetSystemDir(programDir);
    // Without a system folder there is nowhere to look, and the answer is yes.
    if (dir.isEmpty())
        return true;
    return QFileInfo::exists(dir + QStringLiteral("/wmp.dll"));
}

bool DigDir(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (QDir().mkdir(path))
        return true;
    // mkdir creates one level only and fails when a parent is missing, so each level is tried in
    // turn. The added slash makes the last level count too: "/a/b" gives "/a", then "/a/b".
    QString walk = path;
    if (!walk.endsWith(QLatin1Char('/')))
        walk += QLatin1Char('/');
    bool ok = true;
    // The search starts at 1 to skip the leading slash of an absolute path.
    for (qsizetype at = walk.indexOf(QLatin1Char('/'), 1); at >= 0;
         at = walk.indexOf(QLatin1Char('/'), at + 1)) {
        QString level = walk.left(at);
        // A failed level does not stop the walk, but the result stays false.
        if (!QFileInfo(level).isDir() && !QDir().mkdir(level))
            ok = false;
    }
    return ok;
}

} // namespace environment
