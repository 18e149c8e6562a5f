// HTTP pieces: URL decoding, answers, the realm, content types and path mapping.
#include "core/settings.h"
#include "platform/codepage.h"
#include "support/fakes.h"
#include "web/httpresponse.h"
#include "web/pagebytes.h"
#include "web/urldecode.h"
#include "web/webserver.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The pieces of the web server that need no connection: decoding,
// answer formats, host rules and path mapping.
class TestHttpParts : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data before the slot it is named for, then runs that slot
    // once per row. The outcome column holds raw bytes, because decoding yields bytes of the ANSI
    // code page rather than characters.
    void urlDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // A last escape cut to one digit still yields a byte: %41 gives 0x41 and the trailing %4
        // gives 0x04, not 0x40.
        QTest::newRow("two escapes, second short") << "%41%4" << QByteArray("\x41\x04", 2);
        QTest::newRow("one digit then no digit") << "%4G" << QByteArray("\x04G", 2);
        // With no hex digit after it, the percent sign stays in the output and what follows is
        // read as ordinary text.
        QTest::newRow("no digit") << "%G1" << QByteArray("%G1");
        QTest::newRow("plus") << "a+b" << QByteArray("a b");
        QTest::newRow("lone percent") << "%" << QByteArray("%");
        QTest::newRow("lower-case hex") << "%e3%81" << QByteArray("\xe3\x81");
        QTest::newRow("escaped two-byte name")
            << "%95%FA%91%97.wma" << QByteArray("\x95\xfa\x91\x97.wma");
        // A raw character that takes two ANSI bytes is left out, while the half-width kana in the
        // next row is the single byte 0xB1 and stays. A two-byte name has to arrive escaped, as in
        // the row above.
        QTest::newRow("raw two-byte character dropped") << "放%41" << QByteArray("A");
        QTest::newRow("half-width kana is one byte") << "ｱ" << QByteArray("\xb1");
    }
    void urlDecode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Starting from a filled buffer shows that decoding replaces the old content instead of
        // adding to it.
        QByteArray out("left over");
        QCOMPARE(URLDecode(text, out), int(bytes.size()));
        QCOMPARE(out, bytes);
    }

    // A return of 0 says nothing about the buffer: empty text leaves it untouched, while text that
    // decodes to nothing empties it.
    void urlDecodeEmpty()
    {
        QByteArray out("kept");
        QCOMPARE(URLDecode(QString(), out), 0);
        QCOMPARE(out, QByteArray("kept"));
        // Only dropped characters: nothing produced, the bytes emptied.
        QCOMPARE(URLDecode(QStringLiteral("放送"), out), 0);
        QVERIFY(out.isEmpty());
        // The escapes 0x95 and 0xFA are read in the code page as a pair, so they make one
        // character, and the plus becomes a space.
        QCOMPARE(urlDecodedText(QStringLiteral("%95%FA+x")), QStringLiteral("放 x"));
    }

    void answers()
    {
        const QString date = QStringLiteral("Tue, 09 Feb 2016 14:05:09 GMT");
        PageBytes page;
        page.append(QStringLiteral("放送中\r\n"));
        // The address is taken before the page is moved away, since the page's content cannot be
        // relied on afterwards.
        const char *pageStart = page.bytes().data();
        const QByteArray answer = httpresponse::pageAnswer(date, std::move(page));
        // Content-Length counts ANSI bytes, not characters: three two-byte characters plus CR LF
        // make 8, though the text is 5 characters long.
        QCOMPARE(answer,
            codepage::toAnsi(QStringLiteral(
                "HTTP/1.1 200 OK\r\nServer: Vantolo1.0\r\nDate: Tue, 09 Feb 2016 14:05:09 GMT\r\n"
                "Content-Length: 8\r\nContent-Type: text/html\r\n\r\n放送中\r\n")));
        // The head went in front of the page in its own buffer: the page was not copied.
        QCOMPARE(answer.constData() + answer.size() - 8, pageStart);
        const QString redirect = httpresponse::redirectAnswer(QStringLiteral("radio:8080"));
        QVERIFY(redirect.startsWith(
            QStringLiteral("HTTP/1.1 302 Object Moved\r\nLocation: http://radio:8080\r\n"
                           "Server: Vantolo1.0\r\nContent-Length: 139\r\n")));
        // The body starts 4 characters after the start of the blank line. Its 129 fixed characters
        // and the 10 of radio:8080 make the 139 that the head announces, so rewording the body
        // changes both numbers.
        QCOMPARE(redirect.mid(redirect.indexOf(QStringLiteral("\r\n\r\n")) + 4).size(), 129 + 10);
        // A file of 5000 bytes sent from offset 1000 leaves 4000 bytes. Content-Range names the
        // last position, 4999, because positions count from 0.
        QCOMPARE(httpresponse::fileHead(date, QStringLiteral("/a.jpeg"), 5000, 1000),
            QStringLiteral("HTTP/1.1 206 Partial content\r\nServer: Vantolo1.0\r\nDate: ") + date
                + QStringLiteral(
                    "\r\nContent-Length: 4000\r\nContent-Range: bytes 1000-4999/5000\r\n"
                    "Content-Type: video/mpeg\r\n\r\n"));
        // With their line ends the three body lines are 8, 15 and 9 bytes long, which gives the
        // fixed length of 32.
        QCOMPARE(httpresponse::notFoundAnswer(date),
            QStringLiteral("HTTP/1.1 404 Object Not Found\r\nServer: Vantolo1.0\r\nDate: ") + date
                + QStringLiteral(
                    "\r\nConnection: Close\r\nContent-Length: 32\r\nContent-Type: text/html\r\n\r\n"
                    "<html>\r\n404 Not Found\r\n</html>\r\n"));
        // Request text in the answer cannot add head lines or markup.
        const QString hostile = httpresponse::redirectAnswer(QStringLiteral("h\nSet-Cookie: x<b>"));
        // The host text lands in the Location line as well as in the body, so the answer is cut at
        // the blank line and the halves are checked for different things: a line feed that starts
        // a new header in the head, a tag in the body.
        QVERIFY(!hostile.left(hostile.indexOf(QStringLiteral("\r\n\r\n")))
                     .contains(QStringLiteral("\nSet-Cookie")));
        QVERIFY(!hostile.mid(hostile.indexOf(QStringLiteral("\r\n\r\n")))
                     .contains(QStringLiteral("<b>")));
    }

    // In a quoted header value a bare quote ends the value. The three quotes and the backslash in
    // this realm must each get a backslash in front, and the line ends in the expected text show
    // that it stays one header line.
    void realmCannotBeBrokenOutOf()
    {
        const QString answer = httpresponse::refusalAnswer(
            QStringLiteral("d"), QStringLiteral("a\"b\\c\", Basic realm=\"x"));
        QVERIFY(answer.contains(QStringLiteral(
            "\r\nWWW-Authenticate: Basic realm=\"a\\\"b\\\\c\\\", Basic realm=\\\"x\"\r\n")));
    }

    void contentTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lines");
        // The extension is matched without regard to letter case.
        QTest::newRow("wmv") << "/a.WMV"
                             << "Content-Type: video/x-ms-wmv";
        QTest::newRow("mp3") << "/a.mp3"
                             << "Content-Type: audio/mpeg";
        // The last extension decides, so the .mp3 in the middle of the name has no effect.
        QTest::newRow("wma") << "/Files/x.mp3.wma"
                             << "Content-Type: audio/x-ms-wma";
        QTest::newRow("jpeg") << "/a.jpeg"
                              << "Content-Type: video/mpeg";
        // Two header lines come back joined by CR LF with none after the last, so the caller has
        // to end the final line itself.
        QTest::newRow("zip")
            << "/a.zip"
            << "Content-Type: application/x-zip-compressed\r\nAccept-Ranges: bytes";
        QTest::newRow("exe") << "/a.exe"
                             << "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes";
        // An extension without a type of its own falls back to text/html.
        QTest::newRow("other") << "/a.txt"
                               << "Content-Type: text/html";
    }
    void contentTypes()
    {
        QFETCH(QString, path);
        QFETCH(QString, lines);
        QCOMPARE(httpresponse::contentTypeLines(path), lines);
    }

    void pathMapping_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file"); // relative to "program/" or "rec/"; empty: refused
        QTest::newRow("program file") << "/logo.gif"
                                      << "program/logo.gif";
        QTest::newRow("recorded file") << "/Files/a%20b.wma"
                                       << "rec/a b.wma";
        // A path is URL-decoded only if it holds a percent sign. Here the plus is part of the file
        // name, while in the next row %41 switches decoding on and the same plus turns into a
        // space.
        QTest::newRow("plus kept without percent") << "/Files/a+b.wma"
                                                   << "rec/a+b.wma";
        QTest::newRow("plus is space with percent") << "/Files/a+b%41.wma"
                                                    << "rec/a bA.wma";
        // The Files segment selects the recording folder even when it is not the first one. It is
        // taken out and the segments around it are kept, so /sub/Files/x.wma becomes sub/x.wma.
        QTest::newRow("subfolder of recordings") << "/sub/Files/x.wma"
                                                 << "rec/sub/x.wma";
        // Files is removed as a whole segment; the same letters at the start of a longer name
        // stay.
        QTest::newRow("a name that begins with Files") << "/Files/Files2.wma"
                                                       << "rec/Files2.wma";
        QTest::newRow("two-byte escaped name") << "/Files/%95%FA.wma"
                                               << "rec/放.wma";
        QTest::newRow("raw two-byte next to escape") << "/Files/放%41.wma"
                                                     << "rec/A.wma";
        QTest::newRow("backslash separator") << "/Files/sub\\x.wma"
                                             << "rec/sub/x.wma";
        QTest::newRow("parent") << "/../x.gif"
                                << "";
        // Parent segments are looked for after decoding: %2e%2e contains no dot until then. The
        // rows around this one cover the same step up written plainly, with a backslash and at the
        // end of the path.
        QTest::newRow("escaped parent") << "/Files/%2e%2e/setting.ini"
                                        << "";
        QTest::newRow("backslash parent") << "/Files/..\\x"
                                          << "";
        QTest::newRow("trailing parent") << "/a/.."
                                         << "";
        QTest::newRow("colon") << "/c:x.gif"
                               << "";
        // From here down to the profile row, the names of the program's own files are refused
        // although they may lie in the served folder. A new file of that kind needs an entry in
        // the server's list and a row here.
        QTest::newRow("settings") << "/setting.ini"
                                  << "";
        QTest::newRow("settings other case") << "/Setting.INI"
                                             << "";
        // Empty and single-dot segments must not hide a refused name, because the file system
        // would open the same file through them.
        QTest::newRow("settings through a dot segment") << "/./setting.ini"
                                                        << "";
        QTest::newRow("recorded index through dot segments") << "//.//./recorded.ini"
                                                             << "";
        QTest::newRow("reservations") << "/reserve_week.dat"
                                      << "";
        QTest::newRow("task batch") << "/AddTask.bat"
                                    << "";
        QTest::newRow("registry stand-in") << "/registry.dat"
                                           << "";
        QTest::newRow("shipped defaults") << "/defaults.ini"
                                          << "";
        QTest::newRow("task tool") << "/jt.exe"
                                   << "";
        QTest::newRow("the program") << "/vantolo"
                                     << "";
        QTest::newRow("wake job folder") << "/Tasks/ResumeVL.job"
                                         << "";
        QTest::newRow("lock") << "/VANTOLO.LOCK"
                              << "";
        QTest::newRow("profile") << "/MP3_128Kbps_44100Hz_Stereo.prx"
                                 << "";
        // The parent check compares whole segments, so two dots within a name are allowed.
        QTest::newRow("dots inside a name") << "/a..b.gif"
                                            << "program/a..b.gif";
    }
    void pathMapping()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        TestProgram program;
        const QString rec = program.path(QStringLiteral("rec"));
        // The folder goes into the settings before the server is built, so the mapping finds it
        // whichever moment the server reads it.
        program.context->ini.put(settings::RecordingFolder, rec);
        WebServer server(*program.context);
        QString expected;
        // The prefix is cut without its slash: program/logo.gif loses 7 characters and leaves
        // /logo.gif to put behind the folder. An empty entry leaves the expected path empty, which
        // is how a refusal is reported.
        if (file.startsWith(QLatin1String("program/")))
            expected = program.dir.path() + file.mid(7);
        else if (!file.isEmpty())
            expected = rec + file.mid(3);
        QCOMPARE(server.mapRequestPath(path), expected);
    }

    // No recording folder is set here. Joined to an empty folder, the rest of the path would be
    // /etc/passwd, an absolute path outside the program, so the mapping has to refuse it.
    void noRecordingFolderServesNothing()
    {
        TestProgram program;
        WebServer server(*program.context);
        QCOMPARE(server.mapRequestPath(QStringLiteral("/Files/etc/passwd")), QString());
        QCOMPARE(server.FileSize(QStringLiteral("/Files/etc/passwd")), 0);
    }

    void missingFileIsNotCreated()
    {
        TestProgram program;
        WebServer server(*program.context);
        QCOMPARE(server.FileSize(QStringLiteral("/nothing.gif")), 0);
        // Asking for a size must not leave an empty file behind, as opening the path for writing
        // would.
        QVERIFY(!QFile::exists(program.path(QStringLiteral("nothing.gif"))));
        // A folder with a name that could be served also has size 0; existing is not enough.
        QDir().mkdir(program.path(QStringLiteral("folder.gif")));
        QCOMPARE(server.FileSize(QStringLiteral("/folder.gif")), 0);
    }

    // The input is the value of a Host header, so a port may follow the name and an IPv6 address
    // stands in brackets.
    void loopbackHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("address") << "127.0.0.1" << true;
        QTest::newRow("address and port") << "127.0.0.1:8080" << true;
        QTest::newRow("other loopback address") << "127.9.8.7:1" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("localhost upper, port") << "LocalHost:65535" << true;
        QTest::newRow("IPv6 loopback") << "[::1]:8080" << true;
        QTest::newRow("IPv6 loopback, no port") << "[::1]" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("LAN address") << "192.168.1.5:8080" << false;
        QTest::newRow("a name") << "radio.example" << false;
        // The whole name has to match; a name that merely starts with localhost belongs to another
        // machine.
        QTest::newRow("a name under localhost") << "localhost.example.com" << false;
        QTest::newRow("short form") << "127.1" << false;
        // After a colon there must be a number that runs to the end of the text, so a word,
        // nothing at all, or trailing text each make the host fail.
        QTest::newRow("port not a number") << "localhost:x" << false;
        QTest::newRow("empty port") << "localhost:" << false;
        QTest::newRow("more after the port") << "127.0.0.1:80 x" << false;
        QTest::newRow("user part") << "a@127.0.0.1" << false;
    }
    void loopbackHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(WebServer::loopbackHost(host), loopback);
    }

    // The first column is what a browser sends as Origin or Referer, the second the request's
    // Host. Name and port have to agree, while the path and letter case do not matter.
    void sameHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("same");
        QTest::newRow("origin") << "http://radio:8080"
                                << "radio:8080" << true;
        QTest::newRow("referer with path") << "http://radio:8080/filelist.asp?x=1"
                                           << "radio:8080" << true;
        QTest::newRow("letter case") << "http://RADIO:8080"
                                     << "Radio:8080" << true;
        // A missing port in an http address counts as 80, so it equals a Host that spells the port
        // out.
        QTest::newRow("default port") << "http://radio/"
                                      << "radio:80" << true;
        QTest::newRow("other port") << "http://radio:8081"
                                    << "radio:8080" << false;
        QTest::newRow("other name") << "http://evil.example:8080"
                                    << "radio:8080" << false;
        // Browsers send the word null when they have no origin to name, and it must match no host.
        QTest::newRow("null origin") << "null"
                                     << "radio:8080" << false;
        // The names agree, but https implies port 443 and not 80, so leaving out the port on both
        // sides is not a match.
        QTest::newRow("https default port") << "https://radio"
                                            << "radio" << false;
        QTest::newRow("no host") << "http://radio:8080"
                                 << "" << false;
        QTest::newRow("user part in Host") << "http://radio"
                                           << "x@radio" << false;
    }
    void sameHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(bool, same);
        QCOMPARE(WebServer::sameHost(url, host), same);
    }

    // True means the address is turned away. The rows sit on both edges of the range 172.16 to
    // 172.31, with 172.15 and 172.32 just outside.
    void lanFilter_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("closed");
        QTest::newRow("192.168.1.5") << "192.168.1.5" << false;
        QTest::newRow("172.16.0.1") << "172.16.0.1" << false;
        QTest::newRow("172.31.255.254") << "172.31.255.254" << false;
        QTest::newRow("172.15.0.1") << "172.15.0.1" << true;
        QTest::newRow("172.32.0.1") << "172.32.0.1" << true;
        // The second part has to be compared as a number: 172.200 begins with the same characters
        // as 172.20, which lies within the range.
        QTest::newRow("172.200.1.1") << "172.200.1.1" << true;
        QTest::newRow("10.0.0.1") << "10.0.0.1" << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    }
    void lanFilter()
    {
        QFETCH(QString, address);
        QFETCH(bool, closed);
        QCOMPARE(WebServer::outsideLan(address), closed);
    }
};

// This main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpParts)
#include "tst_httpparts.moc"
