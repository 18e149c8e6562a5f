#pragma once

#include <QDateTime>
#include <QString>

// Names of recorded files: "2016-02-09_07h30m__FM1.wma", "-2", "-3" ... when taken.
namespace recordnames
{

// The date-and-time part of a name ("2016-02-09_07h30m_"), from one clock reading.
QString Fdate(const QDateTime &now);

// The name itself when the folder holds no file of that name, else the first
// free name with a counter before the first dot ("x-2.mp3.wma").
QString UniqueRecordName(const QString &folder, const QString &name);

// The archive file's name of a run started at that time on that station:
// "2016-02-09_07h30m__FM1.wma", made unique in the folder.
QString archiveName(const QString &folder, const QDateTime &start, const QString &station,
    const QString &extension);

} // namespace recordnames
