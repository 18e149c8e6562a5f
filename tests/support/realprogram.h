// Running the real program from a copy of the built program folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Tests of whole roads run the real binary from a copy of the built program folder.

// Copies the named files of the built program folder into folder; false when one fails.
inline bool copyProgramFiles(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        if (!QFile::copy(
                QStringLiteral(VANTOLO_PROGRAM_DIR "/") + name, QDir(folder).filePath(name)))
            return false;
    }
    return true;
}

// The program's environment under test: no screen, message boxes written to
// standard error and answered at once, no router, and a settings folder of its own.
inline QProcessEnvironment headlessProgramEnvironment(const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VANTOLO_HEADLESS_MESSAGES"), QStringLiteral("1"));
    env.insert(QStringLiteral("VANTOLO_UPNP_GATEWAY_URL"), QStringLiteral("none"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}
