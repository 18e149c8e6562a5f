/*
 * Composes an archive name from start time, station and extension, then probes the folder for a
 * free variant. No file is created, so two calls before the file exists can return the same name.
 */
#include "recording/recordnames.h"

#include <QFileInfo>

namespace recordnames
{

QString Fdate(const QDateTime &now)
{
    // The quoted parts are literal text; the final underscore and the one archiveName adds make
    // the double one in "07h30m__FM1".
    return now.toString(QStringLiteral("yyyy-MM-dd_hh'h'mm'm_'"));
}

QString UniqueRecordName(const QString &folder, const QString &name)
{
    auto taken = [&folder](const QString &candidate) {
        return QFileInfo::exists(folder + QLatin1Char('/') + candidate);
    };
    if (!taken(name))
        return name;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // The plain name counts as the first, so numbering starts at 2.
    for (int counter = 2;; ++counter) {
        const QString candidate = base + QLatin1Char('-') + QString::number(counter) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

QString archiveName(
    const QString &folder, const QDateTime &start, const QString &station, const QString &extension)
{
    return UniqueRecordName(folder, Fdate(start) + QLatin1Char('_') + station + extension);
}

} // namespace recordnames
