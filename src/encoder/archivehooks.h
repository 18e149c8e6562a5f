#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// What a run with an archive file needs from the recording side, handed in by
// whoever builds the run.

// The hook that refuses sleep requests while a recording runs: installed from
// the start of an archive run (when the deny-sleep option is on) to the next Stop.
class DenySleep
{
public:
    virtual ~DenySleep() = default;
    virtual void StartDenySleep() = 0;
    virtual void StopDenySleep() = 0;

    // The hook is installed.
    bool bDenySleep = false;
};

// The file name, free in the folder, of a recording started at that time on that
// station, with the extension (".wma", ".mp3.wma") the quality asks for.
using ArchiveNamer = std::function<QString(const QString &folder, const QDateTime &start,
    const QString &station, const QString &extension)>;
