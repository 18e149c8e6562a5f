// The settings window's menu items and station names on a virtual display, chosen with
// real mouse events found through the accessibility bus: help_road.py does the
// work, in a network namespace and a session bus of its own.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class HelpRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void helpAndAboutFromTheMenu()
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
                QStringLiteral(VANTOLO_SOURCE_DIR "/tests/app/help_road.py"),
                QStringLiteral(VANTOLO_PROGRAM_DIR) });
        QVERIFY(road.waitForFinished(240000));
        const QString output = QString::fromUtf8(road.readAll());
        qInfo().noquote() << output;
        QVERIFY2(road.exitCode() == 0, "the road failed; see its output above");
        QVERIFY(output.contains(QStringLiteral("PASS   help contents opens the help file")));
        QVERIFY(
            output.contains(QStringLiteral("PASS   closing the player window ends the program")));
    }
};

QTEST_MAIN(HelpRoadTest)
#include "tst_helproad.moc"
