// The player window on a virtual display, driven with real mouse events found
// through the accessibility bus: player_road.py does the work, in a network
// namespace and a session bus of its own.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class PlayerRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void pressFm3TwiceOnTheScreen()
    {
        for (const char *tool : { "Xvfb", "xdotool", "dbus-run-session", "unshare", "ip" })
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool),
                         { QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"),
                             QStringLiteral("/bin"), QStringLiteral("/sbin") })
                          .isEmpty(),
                tool);
        QProcess probe;
        probe.start(QStringLiteral("unshare"), { QStringLiteral("-rn"), QStringLiteral("true") });
        probe.waitForFinished();
        if (probe.exitCode() != 0)
            QSKIP("this machine allows no network namespace of our own");

        QProcess road;
        road.setProcessChannelMode(QProcess::MergedChannels);
        road.start(QStringLiteral("unshare"),
            { QStringLiteral("-rn"), QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                QStringLiteral("/usr/bin/python3"),
                QStringLiteral(VANTOLO_SOURCE_DIR "/tests/player/player_road.py"),
                QStringLiteral(VANTOLO_PROGRAM_DIR) });
        QVERIFY(road.waitForFinished(240000));
        const QString output = QString::fromUtf8(road.readAll());
        qInfo().noquote() << output;
        QVERIFY2(road.exitCode() == 0, "the road failed; see its output above");
        QVERIFY(output.contains(QStringLiteral("PASS   the stream stops after the second press")));
    }
};

QTEST_MAIN(PlayerRoadTest)
#include "tst_playerroad.moc"
