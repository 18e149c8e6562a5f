// Ending the leftover converter and encoder processes by window title.
#include "encoder/terminateprocess.h"
#include "support/fakeprocesses.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace terminateprocess;

namespace
{

// A process named `name` (a link to sleep) that runs until it is ended.
std::unique_ptr<QProcess> startNamed(const QTemporaryDir &dir, const QString &name)
{
    const QString link = dir.filePath(name);
    // The link gives the process its name, so one program can pose as any title. A second call
    // with the same name and folder reuses the link.
    if (!QFile::exists(link))
        QFile::link(QStandardPaths::findExecutable(QStringLiteral("sleep")), link);
    auto p = std::make_unique<QProcess>();
    // Seconds, far longer than any wait in these tests, so an exit seen within them was caused
    // from outside.
    p->start(link, { QStringLiteral("300") });
    // A null result means the process did not start; each caller checks for it before using the
    // pointer.
    if (!p->waitForStarted(5000))
        return nullptr;
    // The caller owns the process. Destroying a QProcess kills what still runs, so bystanders do
    // not outlive their test, and since the folder is declared before them it is removed after
    // they are gone.
    return p;
}

// Takes a fresh list at each call, so it can be polled until a new process shows up. The title
// must match exactly; a process that is not listed gives false.
bool isListed(qint64 pid, const QString &title)
{
    LinuxProcessWindows windows;
    for (const ProcessWindow &w : windows.topLevelWindows())
        if (w.pid == pid)
            return w.title == title;
    return false;
}

// A name that no other test's process carries, so parallel tests cannot meet it.
QString uniqueToken()
{
    // Mixed case on purpose: one test starts processes with the upper-case and the mixed form and
    // searches with the lower-case one.
    QString t = QStringLiteral("Vq");
    // bounded(26) gives 0 to 25, so the letters run from a to z and six of them make about 309
    // million names.
    for (int i = 0; i < 6; ++i)
        t += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    return t;
}

} // namespace

// The data-driven test checks the matching rule on a fake window list; the others run real
// processes through LinuxProcessWindows. The last one starts the built program itself and watches
// what it does to a converter that is already running.
class TestTerminateProcess : public QObject
{
    Q_OBJECT

private slots:
    void firstMatchOnly_data();
    void firstMatchOnly();
    void transcodoIsEndedOthersStay();
    void newestOfTwoIsEndedFirst();
    void startUpEndsLeftoverConverter();
};

void TestTerminateProcess::firstMatchOnly_data()
{
    QTest::addColumn<QStringList>("titles"); // Z order, topmost first; pid = position + 1
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<qint64>>("ended");
    const QString t = QStringLiteral("Transcodo");
    QTest::newRow("other letter case")
        << QStringList { QStringLiteral("vantolo"), QStringLiteral("TRANSCODO") } << t
        << QList<qint64> { 2 };
    // The search text may stand anywhere inside the title.
    QTest::newRow("more words around")
        << QStringList { QStringLiteral("bash"), QStringLiteral("my Transcodo job") } << t
        << QList<qint64> { 2 };
    QTest::newRow("topmost") << QStringList { t, QStringLiteral("bash") } << t
                             << QList<qint64> { 1 };
    // Ids are 1, 2 and 3 from the top; 2 and 3 both match and only 2 is ended.
    QTest::newRow("two: the higher one only")
        << QStringList { QStringLiteral("bash"), t, t } << t << QList<qint64> { 2 };
    QTest::newRow("none running") << QStringList { QStringLiteral("bash") } << t
                                  << QList<qint64> {};
    // The second title is one letter short: the title must contain the search text, not the other
    // way round.
    QTest::newRow("untitled windows never match")
        << QStringList { QString(), QStringLiteral("Transcod") } << t << QList<qint64> {};
    // Every title contains the empty text, so without a rule of its own this search would end the
    // topmost process.
    QTest::newRow("empty search text ends nothing")
        << QStringList { QStringLiteral("bash"), t } << QString() << QList<qint64> {};
}

void TestTerminateProcess::firstMatchOnly()
{
    QFETCH(QStringList, titles);
    QFETCH(QString, search);
    QFETCH(QList<qint64>, ended);
    FakeProcessWindows windows;
    for (qsizetype i = 0; i < titles.size(); ++i)
        windows.add(i + 1, titles[i]);
    TerminateByTitle(windows, search);
    QCOMPARE(windows.ended, ended);
}

// The bystander shows that ending goes by title and does not spread to other processes the test
// started.
void TestTerminateProcess::transcodoIsEndedOthersStay()
{
    QTemporaryDir dir;
    auto bystander = startNamed(dir, QStringLiteral("Bystander"));
    auto converter = startNamed(dir, QStringLiteral("Transcodo"));
    QVERIFY(bystander && converter);
    QTRY_VERIFY(isListed(converter->processId(), QStringLiteral("Transcodo")));

    LinuxProcessWindows windows;
    TerminateByTitle(windows, ConverterTitle);
    QVERIFY(converter->waitForFinished(5000));
    // QProcess reports CrashExit for a process ended by a signal; sleep running out by itself
    // would be NormalExit.
    QCOMPARE(converter->exitStatus(), QProcess::CrashExit);
    // Waits a little and expects no exit, so that a wrongly sent signal would have time to show.
    QVERIFY(!bystander->waitForFinished(200));
    QCOMPARE(bystander->state(), QProcess::Running);
    QVERIFY(isListed(bystander->processId(), QStringLiteral("Bystander")));
}

// Real processes have no Z order here, so the newest start counts as topmost.
void TestTerminateProcess::newestOfTwoIsEndedFirst()
{
    QTemporaryDir dir;
    const QString token = uniqueToken();
    // The prefixes run against the expected order: sorted by name, "a" would come first, yet the
    // later "b" must. They also keep the two links apart.
    auto older = startNamed(dir, QStringLiteral("a") + token.toUpper());
    QVERIFY(older);
    QTest::qWait(50); // a later start time (clock ticks of 10 ms)
    auto newer = startNamed(dir, QStringLiteral("b") + token);
    QVERIFY(newer);
    QTRY_VERIFY(isListed(newer->processId(), QStringLiteral("b") + token));

    LinuxProcessWindows windows;
    const QList<ProcessWindow> listed = windows.topLevelWindows();
    // Gives the position in the one list taken above, or -1 when the id is not in it.
    const auto at = [&](qint64 pid) {
        for (qsizetype i = 0; i < listed.size(); ++i)
            if (listed[i].pid == pid)
                return i;
        return qsizetype(-1);
    };
    // Taken while the process runs: an ended QProcess reports no id.
    const qsizetype newerAt = at(newer->processId());
    // Without this check a missing process would pass the next comparison, as -1 is smaller than
    // any position.
    QVERIFY(newerAt >= 0);
    QVERIFY(newerAt < at(older->processId()));
    // The test program started before both, so it must come below the older one.
    QVERIFY(at(qint64(QCoreApplication::applicationPid())) > at(older->processId()));

    TerminateByTitle(windows, token.toLower());
    QVERIFY(newer->waitForFinished(5000));
    QCOMPARE(older->state(), QProcess::Running);
    // An ended process is no window any more: the next call finds the older one.
    TerminateByTitle(windows, token.toLower());
    QVERIFY(older->waitForFinished(5000));
    // Ending a window whose process has gone does nothing.
    QVERIFY(!windows.terminateIfWindow(listed[newerAt]));
}

// The converter has to run before the program starts, because it plays the part of one left over
// from an earlier session.
void TestTerminateProcess::startUpEndsLeftoverConverter()
{
    QTemporaryDir dir;
    // The program runs from a copy in the temporary folder, with its defaults beside it. The
    // directory macro is joined to the file name at compile time.
    QVERIFY(QFile::copy(QStringLiteral(VANTOLO_PROGRAM_DIR "/vantolo"), dir.filePath("vantolo")));
    QVERIFY(QFile::copy(
        QStringLiteral(VANTOLO_PROGRAM_DIR "/defaults.ini"), dir.filePath("defaults.ini")));
    auto converter = startNamed(dir, ConverterTitle);
    QVERIFY(converter);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform needs no display, so this runs on a machine without a screen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VANTOLO_HEADLESS_MESSAGES"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
    program.setProcessEnvironment(env);
    program.start(dir.filePath("vantolo"), {});
    QVERIFY(program.waitForStarted());
    QVERIFY(converter->waitForFinished(20000));
    QCOMPARE(converter->exitStatus(), QProcess::CrashExit);
    // The program must still be up: ending the converter is part of its start and neither stops it
    // nor hits its own process.
    QCOMPARE(program.state(), QProcess::Running);
    // Killed and waited for here, so it is gone before the temporary folder is removed.
    program.kill();
    program.waitForFinished();
}

QTEST_GUILESS_MAIN(TestTerminateProcess)
#include "tst_terminateprocess.moc"
