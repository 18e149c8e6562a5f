// Running a road script on a virtual display in a network namespace of its own.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// A road script that drives the real program on a virtual display with real
// mouse events, run in a network namespace and a session bus of its own.
struct ScreenRoad {
    QString missingTool; // a tool the road needs that this machine lacks
    bool namespaceAllowed = true;
    bool finished = false;
    int exitCode = -1;
    QString output;
};

inline ScreenRoad runScreenRoad(
    const QString &script, const QString &programDir, const QStringList &arguments = {})
{
    ScreenRoad road;
    for (const char *tool : { "Xvfb", "xdotool", "dbus-run-session", "unshare", "ip" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                { QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/bin"),
                    QStringLiteral("/sbin") })
                .isEmpty()) {
            road.missingTool = QString::fromLatin1(tool);
            return road;
        }
    }
    QProcess probe;
    probe.start(QStringLiteral("unshare"), { QStringLiteral("-rn"), QStringLiteral("true") });
    probe.waitForFinished();
    if (probe.exitCode() != 0) {
        road.namespaceAllowed = false;
        return road;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command { QStringLiteral("-rn"), QStringLiteral("dbus-run-session"),
        QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), script, programDir };
    process.start(QStringLiteral("unshare"), command + arguments);
    road.finished = process.waitForFinished(360000);
    road.exitCode = process.exitCode();
    road.output = QString::fromUtf8(process.readAll());
    return road;
}

// Runs a road script of the source tree against the built program folder, with
// the script's further arguments if any, and fails the calling test, or skips it
// where no namespace may be made, as its run says; `road` then holds the run's
// output for the test's own checks.
#define RUN_SCREEN_ROAD(road, script, ...)                                                         \
    const ScreenRoad road = runScreenRoad(QStringLiteral(VANTOLO_SOURCE_DIR script),               \
        QStringLiteral(VANTOLO_PROGRAM_DIR), QStringList { __VA_ARGS__ });                         \
    QVERIFY2(road.missingTool.isEmpty(), qPrintable(road.missingTool));                            \
    if (!road.namespaceAllowed)                                                                    \
        QSKIP("this machine allows no network namespace of our own");                              \
    qInfo().noquote() << road.output;                                                              \
    QVERIFY(road.finished);                                                                        \
    QVERIFY2(road.exitCode == 0, "the road failed; see its output above")
