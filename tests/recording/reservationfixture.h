// A program folder with empty reservation files, and helpers to read and write them.
#pragma once

#include "platform/codepage.h"
#include "recording/duetimer.h"
#include "recording/reservationfiles.h"
#include "support/fakes.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QtTest>

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The lines in the ANSI code page, each ended by CR LF, as the files hold them.
inline QByteArray crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += codepage::toAnsi(line) + "\r\n";
    return out;
}

// A program folder with both reservation files empty and both timers off, so
// that a call that switches them on again shows.
struct ReservationFolder {
    ReservationFolder()
        : files(p.dir.path(), timCheckReserve, timRec)
    {
        writeAll(files.dayFile(), {});
        writeAll(files.weekFile(), {});
    }

    TestProgram p;
    DueTimer timCheckReserve { std::chrono::seconds(2), [] {} };
    DueTimer timRec { std::chrono::seconds(1), [] {} };
    ReservationFiles files;
};
