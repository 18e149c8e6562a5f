// The logind and systemd clients against fake services on a private session
// bus that this test starts itself; nothing reaches the system's own services.

#include "platform/polkit.h"
#include "platform/power.h"
#include "platform/powersystemd.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

namespace
{

// Unwraps the outer variant only. That is enough for basic types such as booleans and strings,
// which QtDBus has already converted; arrays and structures need demarshal().
QVariant plain(const QDBusVariant &v)
{
    return v.variant();
}

// For compound values: QtDBus leaves an array or structure inside a received variant as an
// undecoded QDBusArgument, so it is read here through T's own streaming operator.
template <typename T> T demarshal(const QDBusVariant &v)
{
    return qdbus_cast<T>(v.variant().value<QDBusArgument>());
}

} // namespace

// The slots run in the service thread while the tests read the fields from the main thread, so
// both sides take the mutex first. ExportAllSlots publishes the slots under the interface named in
// the class info, which makes slot names and parameter types the method names and signatures seen
// on the bus.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QMutex mutex;
    // The two defaults differ on purpose for privilegeAndSleep: "yes" must grant the privilege and
    // "challenge" must not.
    QString canSuspend = QStringLiteral("yes");
    QString canHibernate = QStringLiteral("challenge");
    // One line per call, in order of arrival. The object is shared by all test functions and they
    // compare the whole list, so a test clears it when done.
    QStringList calls;
    // Read end of the pipe made by the latest successful Inhibit, -1 before that. This class does
    // not close it; the test that takes it does.
    int inhibitReadEnd = -1;

public slots:
    QString CanSuspend()
    {
        QMutexLocker lock(&mutex);
        calls << QStringLiteral("CanSuspend");
        return canSuspend;
    }
    QString CanHibernate()
    {
        QMutexLocker lock(&mutex);
        calls << QStringLiteral("CanHibernate");
        return canHibernate;
    }
    void Suspend(bool interactive)
    {
        QMutexLocker lock(&mutex);
        // The bool is formatted as a number, so Suspend(false) is noted as "Suspend 0".
        calls << QStringLiteral("Suspend %1").arg(interactive);
    }
    void Hibernate(bool interactive)
    {
        QMutexLocker lock(&mutex);
        calls << QStringLiteral("Hibernate %1").arg(interactive);
    }
    // The caller holds the lock for as long as the write end it receives stays open. Keeping the
    // read end here lets a test see the release as a hangup on the pipe, without any further D-Bus
    // call.
    QDBusUnixFileDescriptor Inhibit(
        const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        QMutexLocker lock(&mutex);
        calls << QStringList { "Inhibit", what, who, why, mode }.join(u' ');
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        inhibitReadEnd = fds[0];
        // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the original has to be
        // closed here. Left open, it would keep a writer in this process and the read end would
        // never report the hangup.
        QDBusUnixFileDescriptor handed(fds[1]);
        ::close(fds[1]);
        return handed;
    }
};

// Starts and stops nothing: it notes what was asked and answers with fixed job paths. As in
// FakeLogind, the mutex guards the fields between the service thread and the test.
class FakeSystemd : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    QMutex mutex;
    // Stops accumulate, while started, timer and aux hold only the latest StartTransientUnit call.
    QStringList stopped;
    QString started;
    SystemdProperties timer;
    SystemdAuxUnits aux;

public slots:
    // The two list parameters are custom types that QtDBus must know before it can match and
    // decode the call, so initTestCase calls registerSystemdTypes before it exports this object.
    QDBusObjectPath StartTransientUnit(const QString &name, const QString &mode,
        const QList<SystemdProperty> &properties, const QList<SystemdAuxUnit> &auxUnits)
    {
        QMutexLocker lock(&mutex);
        started = name + QLatin1Char(' ') + mode;
        timer = properties;
        aux = auxUnits;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/1"));
    }
    QDBusObjectPath StopUnit(const QString &name, const QString &mode)
    {
        QMutexLocker lock(&mutex);
        stopped << name + QLatin1Char(' ') + mode;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/2"));
    }
};

// polkit's authority: answers every CheckAuthorization as set, and notes who
// asked for what ("kind name action flags").
class FakePolkit : public QDBusVirtualObject
{
public:
    QMutex mutex;
    bool authorized = false;
    bool challenge = false;
    QStringList asked;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // The signature check lets the code below read arguments 0, 1 and 3 without testing their
        // number or types. Returning false leaves the message unhandled, and QtDBus then answers
        // the caller with an error.
        if (message.interface() != QLatin1String("org.freedesktop.PolicyKit1.Authority")
            || message.member() != QLatin1String("CheckAuthorization")
            || message.signature() != QLatin1String("(sa{sv})sa{ss}us"))
            return false;
        QMutexLocker lock(&mutex);
        // The subject arrives as an undecoded (sa{sv}) structure. Its fields have to be read in
        // wire order, the kind first and then the details, between beginStructure and
        // endStructure.
        const QDBusArgument subject = message.arguments().at(0).value<QDBusArgument>();
        QString kind;
        QVariantMap details;
        subject.beginStructure();
        subject >> kind >> details;
        subject.endStructure();
        asked << QStringList { kind, details.value(QStringLiteral("name")).toString(),
            message.arguments().at(1).toString(),
            QString::number(message.arguments().at(3).toUInt()) }
                     .join(u' ');
        // The reply structure is (bba{ss}). The map is empty but is still opened with its key and
        // value types, because the signature has to name them even without entries.
        QDBusArgument result;
        result.beginStructure();
        result << authorized << challenge;
        result.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        result.endMap();
        result.endStructure();
        // QtDBus sends no reply of its own for a virtual object, so the answer goes out here, and
        // true then marks the message as handled.
        connection.send(message.createReply(QVariant::fromValue(result)));
        return true;
    }
};

// One private dbus-daemon serves two connections of this process: "service" owns the names and
// exports the fakes, "client" is handed to the classes under test. The fakes live in their own
// thread because a client waiting for a reply blocks the main thread, which then could not answer.
// The fakes last for the whole run, so each test resets or overwrites what it depends on.
class TestWakeBus : public QObject
{
    Q_OBJECT

private:
    QProcess m_daemon;
    QThread m_serviceThread;
    FakeLogind *m_logind = nullptr;
    FakeSystemd *m_systemd = nullptr;
    FakePolkit *m_polkit = nullptr;
    QString m_address;

    // connectToBus returns the existing connection when the name is already in use, so every test
    // shares one connection with one unique bus name. mayStartAWakeTimer compares that name with
    // what polkit was asked.
    QDBusConnection client()
    {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    }

private slots:
    void initTestCase()
    {
        registerSystemdTypes();
        // With --nofork the daemon stays this process's child, so cleanupTestCase can terminate
        // it. The address is printed on standard output, from where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        QVERIFY(m_daemon.waitForStarted());
        QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());

        m_serviceThread.start();
        // The fakes have no parent, since an object with a parent cannot be moved to another
        // thread; cleanupTestCase deletes them.
        m_logind = new FakeLogind;
        m_systemd = new FakeSystemd;
        m_polkit = new FakePolkit;
        m_logind->moveToThread(&m_serviceThread);
        m_systemd->moveToThread(&m_serviceThread);
        m_polkit->moveToThread(&m_serviceThread);
        QDBusConnection service
            = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(
            QStringLiteral("/org/freedesktop/login1"), m_logind, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/systemd1"), m_systemd,
            QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerVirtualObject(
            QStringLiteral("/org/freedesktop/PolicyKit1/Authority"), m_polkit));
        // Names are claimed after the objects are registered, so whoever finds a name also finds
        // its object. The polkit name is left out here because mayStartAWakeTimer claims it row by
        // row.
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.systemd1")));
    }

    void cleanupTestCase()
    {
        // Order matters: the connections go first so that no new call comes in, then the thread is
        // stopped and waited for, and only then are the fakes deleted, when no slot can still be
        // running. The daemon ends last.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        m_serviceThread.quit();
        m_serviceThread.wait();
        delete m_logind;
        delete m_systemd;
        delete m_polkit;
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void privilegeAndSleep()
    {
        LogindPower power(client());
        QVERIFY(power.enableShutdownPrivilege(true)); // CanSuspend "yes"
        QVERIFY(!power.enableShutdownPrivilege(false)); // CanHibernate "challenge"
        // The first argument picks suspend (true) or hibernate (false). Although the second is
        // true, logind must see interactive as false both times, noted as "Suspend 0" and
        // "Hibernate 0".
        QVERIFY(power.SetSystemPowerState(true, true));
        QVERIFY(power.SetSystemPowerState(false, true));
        QMutexLocker lock(&m_logind->mutex);
        QCOMPARE(m_logind->calls,
            QStringList({ "CanSuspend", "CanHibernate", "Suspend 0", "Hibernate 0" }));
        m_logind->calls.clear();
    }

    void blockInhibitorHeldAndReleased()
    {
        LogindSleepBlocker blocker(client());
        blocker.hold();
        QVERIFY(blocker.held());
        int readEnd;
        {
            QMutexLocker lock(&m_logind->mutex);
            QCOMPARE(m_logind->calls, QStringList { "Inhibit sleep Vantolo 録音中 block" });
            m_logind->calls.clear();
            readEnd = m_logind->inhibitReadEnd;
        }
        // Nothing is written to the pipe, so poll can only report the hangup, which it does even
        // though just POLLIN is requested. With timeout 0 it returns 0 while a write end is open;
        // after release it may wait up to 5 seconds for the last copy to close.
        pollfd pfd { readEnd, POLLIN, 0 };
        QCOMPARE(::poll(&pfd, 1, 0), 0); // the inhibitor is still held
        blocker.release();
        QVERIFY(!blocker.held());
        QCOMPARE(::poll(&pfd, 1, 5000), 1); // released: the pipe's far end has closed
        ::close(readEnd);
    }

    void wakeTimer()
    {
        SystemdWakeTimer timer(client());
        const QDateTime when(QDate(2030, 3, 5), QTime(7, 27));
        QString error;
        QVERIFY2(timer.start(QStringLiteral("vantolo-ResumeVL"), when,
                     QStringLiteral("/opt/v/Startup"), &error),
            qPrintable(error));
        QMutexLocker lock(&m_systemd->mutex);
        // Starting first stops a timer of the same name, even though none is known here, so that
        // an earlier reservation cannot make the following start in mode "fail" collide.
        QCOMPARE(m_systemd->stopped, QStringList { "vantolo-ResumeVL.timer replace" });
        QCOMPARE(m_systemd->started, QStringLiteral("vantolo-ResumeVL.timer fail"));
        // Keyed by name, the checks do not depend on the order in which properties were sent; a
        // missing one yields an empty variant and fails its comparison.
        QMap<QString, QDBusVariant> props;
        for (const SystemdProperty &p : m_systemd->timer)
            props.insert(p.name, p.value);
        QCOMPARE(plain(props.value("WakeSystem")), QVariant(true));
        QCOMPARE(plain(props.value("RemainAfterElapse")), QVariant(false));
        const SystemdCalendarTimers calendar
            = demarshal<SystemdCalendarTimers>(props.value("TimersCalendar"));
        QCOMPARE(calendar.size(), 1);
        QCOMPARE(calendar.at(0).base, QStringLiteral("OnCalendar"));
        QCOMPARE(calendar.at(0).spec, QStringLiteral("2030-03-05 07:27:00"));

        QCOMPARE(m_systemd->aux.size(), 1);
        QCOMPARE(m_systemd->aux.at(0).name, QStringLiteral("vantolo-ResumeVL.service"));
        QMap<QString, QDBusVariant> service;
        for (const SystemdProperty &p : m_systemd->aux.at(0).properties)
            service.insert(p.name, p.value);
        const SystemdExecCommands exec = demarshal<SystemdExecCommands>(service.value("ExecStart"));
        QCOMPARE(exec.size(), 1);
        QCOMPARE(exec.at(0).path, QStringLiteral("/opt/v/Startup"));
        // By exec convention argv begins with the program itself, so the path appears here as well
        // and no real arguments follow.
        QCOMPARE(exec.at(0).argv, QStringList { "/opt/v/Startup" });
        QCOMPARE(plain(service.value("User")).toString(), systemUserName());
    }

    // Whether this user may arm a systemd wake timer: polkit is asked, without
    // interaction, about this connection's bus name; only an outright yes counts.
    void mayStartAWakeTimer_data()
    {
        QTest::addColumn<bool>("polkitRuns");
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<bool>("challenge");
        QTest::newRow("allowed") << true << true << false;
        QTest::newRow("only with an administrator's password") << true << false << true;
        QTest::newRow("refused") << true << false << false;
        QTest::newRow("polkit not running") << false << false << false;
    }
    void mayStartAWakeTimer()
    {
        QFETCH(bool, polkitRuns);
        QFETCH(bool, authorized);
        QFETCH(bool, challenge);
        QDBusConnection service = QDBusConnection::connectToBus(m_address, "service");
        const QString polkit = QStringLiteral("org.freedesktop.PolicyKit1");
        // unregisterService returns false when this connection does not own the name, so the last
        // row also proves that the earlier rows gave it up again.
        QVERIFY(polkitRuns ? service.registerService(polkit) : !service.unregisterService(polkit));
        {
            QMutexLocker lock(&m_polkit->mutex);
            m_polkit->authorized = authorized;
            m_polkit->challenge = challenge;
            m_polkit->asked.clear();
        }
        const QDBusConnection bus = client();
        const QString action = QStringLiteral("org.freedesktop.systemd1.manage-units");
        // The row without polkit has authorized false, so an absent authority must count as a
        // refusal.
        QCOMPARE(polkitAllows(bus, action), authorized);
        // systemd lets the superuser manage units without asking polkit.
        QCOMPARE(SystemdWakeTimer(bus).mayStart(), ::geteuid() == 0 || authorized);
        if (polkitRuns)
            QVERIFY(service.unregisterService(polkit));
        QMutexLocker lock(&m_polkit->mutex);
        const QString asked = "system-bus-name " + bus.baseService() + " " + action + " 0";
        // Only the first question is compared, because mayStart may have asked again. With polkit
        // absent the list is empty and value(0) gives an empty string.
        QCOMPARE(m_polkit->asked.value(0), polkitRuns ? asked : QString());
    }
};

QTEST_MAIN(TestWakeBus)
#include "tst_wakebus.moc"
