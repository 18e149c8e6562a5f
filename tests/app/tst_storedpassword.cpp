// The real program with a stored web password that cannot be decrypted (a
// program folder copied to another user, a lost or unsafe key): every remote
// request is refused, and the user is told once to enter the password again.
// An empty password lets no remote peer in either, and the start says so; the
// shipped one is replaced at start by a new one, printed once. A Japanese password
// signs in sent in Shift-JIS or in UTF-8, as browsers send it.
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "platform/secretprotector.h"
#include "support/mediaprobe.h"
#include "support/realprogram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The program and its shipped defaults in dir/program, and an empty folder of
// fake radios in dir/hid.
void makeProgramFolder(const QTemporaryDir &dir)
{
    QVERIFY(QDir().mkpath(dir.filePath("program")));
    QVERIFY(copyProgramFiles(dir.filePath("program"), { "vantolo", "defaults.ini" }));
    QVERIFY(QDir().mkpath(dir.filePath("hid")));
}

// Starts the program of dir without a screen, with its key under dir/config.
void startProgram(QProcess &vantolo, const QTemporaryDir &dir)
{
    QProcessEnvironment env = headlessProgramEnvironment(dir.filePath("config"));
    env.insert("VANTOLO_HID_ROOT", dir.filePath("hid"));
    vantolo.setProcessEnvironment(env);
    vantolo.start(dir.filePath("program/vantolo"), {});
    QVERIFY(vantolo.waitForStarted());
}

// The status line of one request from 127.0.0.2 (a peer that must sign in), its
// credentials sent in Shift-JIS or in UTF-8.
QByteArray statusFromPeer(quint16 port, const QString &authorization, bool utf8 = false)
{
    QTcpSocket socket;
    socket.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    QByteArray request = "GET /default.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!authorization.isNull())
        request += "Authorization: Basic "
            + (utf8 ? authorization.toUtf8() : codepage::toAnsi(authorization)).toBase64() + "\r\n";
    socket.write(request + "\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

class TestStoredPassword : public QObject
{
    Q_OBJECT
private slots:
    void unreadablePasswordLetsNobodyIn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("password"); // stored protected
        QTest::addColumn<QString>("said"); // what the start says: "", unreadable, empty, new
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("sound key") << "sound"
                                   << "秘密"
                                   << "" << true;
        QTest::newRow("copied to another user: no key") << "missing"
                                                        << "秘密"
                                                        << "unreadable" << false;
        QTest::newRow("another key") << "other"
                                     << "秘密"
                                     << "unreadable" << false;
        QTest::newRow("key readable by others") << "0644"
                                                << "秘密"
                                                << "unreadable" << false;
        QTest::newRow("empty password") << "sound"
                                        << ""
                                        << "empty" << false;
        QTest::newRow("shipped password") << "sound"
                                          << "plumix"
                                          << "new" << false;
    }
    void unreadablePasswordLetsNobodyIn()
    {
        QFETCH(QString, key);
        QFETCH(QString, password);
        QFETCH(QString, said);
        QFETCH(bool, signsIn);
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        makeProgramFolder(dir);
        if (QTest::currentTestFailed())
            return;

        const QString keyFile = dir.filePath("config/Vantolo/secret.key");
        const QString stored = SecretProtector(keyFile).protect(password).value_or(QString());
        QVERIFY(SecretProtector::isProtected(stored));
        if (key == "missing") {
            QVERIFY(QFile::remove(keyFile));
        } else if (key == "other") {
            QVERIFY(QFile::remove(keyFile));
            QVERIFY(SecretProtector(keyFile).protect(QStringLiteral("x")).has_value());
        } else if (key == "0644") {
            QCOMPARE(::chmod(QFile::encodeName(keyFile).constData(), 0644), 0);
        }

        const quint16 port = freeLoopbackPort();
        writeAll(program + "/setting.ini",
            "[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n[WebServer]\r\nPort="
                + QByteArray::number(port) + "\r\n[Auth]\r\nUser=radio\r\nPass=" + stored.toLatin1()
                + "\r\n");

        QProcess vantolo;
        startProgram(vantolo, dir);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(100);
            },
            15000));

        const QByteArray ok = "HTTP/1.1 200 OK";
        const QByteArray refused = "HTTP/1.1 401 Access Denied";
        QCOMPARE(statusFromPeer(port, "radio:" + password), signsIn ? ok : refused);
        QCOMPARE(statusFromPeer(port, "radio:" + password, true), signsIn ? ok : refused);
        QCOMPARE(statusFromPeer(port, "radio:"), refused);
        QCOMPARE(statusFromPeer(port, ":"), refused);
        QCOMPARE(statusFromPeer(port, QString()), refused);

        // The shipped password is never in force: the start made a new one, stored
        // it, and printed it once; other machines sign in with that one.
        QByteArray out = vantolo.readAllStandardOutput();
        if (said == "new") {
            QTRY_VERIFY_WITH_TIMEOUT(
                (out += vantolo.readAllStandardOutput()).contains("only this once"), 20000);
            const QRegularExpressionMatch printed
                = QRegularExpression("Vantolo: user radio, password ([A-Za-z0-9]{16}) \\(")
                      .match(QString::fromUtf8(out));
            QVERIFY2(printed.hasMatch(), out.constData());
            QCOMPARE(statusFromPeer(port, "radio:" + printed.captured(1)), ok);
            const QString nowStored = IniFile(program + "/setting.ini")
                                          .value(QStringLiteral("Auth"), QStringLiteral("Pass"));
            QCOMPARE(SecretProtector(keyFile).unprotect(nowStored), printed.captured(1));
        }

        vantolo.terminate();
        QVERIFY(vantolo.waitForFinished(10000));
        out += vantolo.readAllStandardOutput();
        QCOMPARE(out.count("only this once"), said == "new" ? 1 : 0);
        const QString errors = QString::fromUtf8(vantolo.readAllStandardError());
        const QString unreadable = QStringLiteral("パスワードを読み出せませんでした");
        const QString empty = QStringLiteral("message: Vantolo: Webサーバーのパスワードが空です。");
        QCOMPARE(errors.count(unreadable), said == "unreadable" ? 1 : 0);
        QCOMPARE(errors.count(empty), said == "empty" ? 1 : 0);
        if (said == "unreadable")
            QVERIFY2(errors.contains(QStringLiteral("設定ウインドウでパスワードを入力しなおし")),
                qPrintable(errors));
        if (said == "empty")
            QVERIFY2(errors.contains(QStringLiteral("このコンピュータ（127.0.0.1）からは")),
                qPrintable(errors));
    }

    // Settings left by a first start closed without Apply: no port, no password.
    // Nothing listens, yet the new password that took the shipped one's place is
    // printed once, so that it is known when the pages listen.
    void aNewPasswordIsPrintedWhenNothingListens()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("program");
        makeProgramFolder(dir);
        if (QTest::currentTestFailed())
            return;
        writeAll(program + "/setting.ini",
            "[Setup]\r\nInitialize=1\r\n[Profiles]\r\nCopy=1\r\nCopyMP3=1\r\n");
        QProcess vantolo;
        startProgram(vantolo, dir);
        if (QTest::currentTestFailed())
            return;
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += vantolo.readAllStandardOutput()).contains("only this once"), 20000);
        vantolo.terminate();
        QVERIFY(vantolo.waitForFinished(10000));
        out += vantolo.readAllStandardOutput();
        QVERIFY2(QRegularExpression("^Vantolo: user radio, password [A-Za-z0-9]{16} \\(shown only "
                                    "this once\\)\n$")
                     .match(QString::fromUtf8(out))
                     .hasMatch(),
            out.constData());
    }
};

QTEST_GUILESS_MAIN(TestStoredPassword)
#include "tst_storedpassword.moc"
