#include "platform/codepage.h"
#include "support/fakes.h"
#include "web/httpdate.h"
#include "web/httprequest.h"
#include "web/httpresponse.h"
#include "web/urldecode.h"
#include "web/webserver.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The pieces of the web server that need no connection: decoding, dates,
// request reading, answer formats, path mapping and chunk sizes.
class TestHttpParts : public QObject
{
    Q_OBJECT
private slots:
    void urlDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two escapes, second short") << "%41%4" << QByteArray("\x41\x04", 2);
        QTest::newRow("one digit then no digit") << "%4G" << QByteArray("\x04G", 2);
        QTest::newRow("no digit") << "%G1" << QByteArray("%G1");
        QTest::newRow("plus") << "a+b" << QByteArray("a b");
        QTest::newRow("lone percent") << "%" << QByteArray("%");
        QTest::newRow("lower-case hex") << "%e3%81" << QByteArray("\xe3\x81");
        QTest::newRow("escaped two-byte name")
            << "%95%FA%91%97.wma" << QByteArray("\x95\xfa\x91\x97.wma");
        QTest::newRow("raw two-byte character dropped") << "放%41" << QByteArray("A");
        QTest::newRow("half-width kana is one byte") << "ｱ" << QByteArray("\xb1");
    }
    void urlDecode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QByteArray out("left over");
        QCOMPARE(URLDecode(text, out), int(bytes.size()));
        QCOMPARE(out, bytes);
    }

    void urlDecodeEmpty()
    {
        QByteArray out("kept");
        QCOMPARE(URLDecode(QString(), out), 0);
        QCOMPARE(out, QByteArray("kept"));
        // Only dropped characters: nothing produced, the bytes emptied.
        QCOMPARE(URLDecode(QStringLiteral("放送"), out), 0);
        QVERIFY(out.isEmpty());
        QCOMPARE(urlDecodedText(QStringLiteral("%95%FA+x")), QStringLiteral("放 x"));
    }

    void httpDate_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("bias");
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("offset");
        auto at = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
        };
        QTest::newRow("UTC+9 evening") << "Asia/Tokyo" << at(2016, 2, 9, 23, 30, 0)
                                       << "Tue, 09 Feb 2016 14:30:00 GMT" << -540 << 0 << "+0900";
        QTest::newRow("UTC+9 date moves back")
            << "Asia/Tokyo" << at(2016, 1, 1, 8, 59, 59) << "Thu, 31 Dec 2015 23:59:59 GMT" << -540
            << 0 << "+0900";
        QTest::newRow("daylight time in force")
            << "Europe/Berlin" << at(2016, 7, 4, 3, 5, 9) << "Mon, 04 Jul 2016 01:05:09 GMT" << -120
            << 2 << "+0200";
        QTest::newRow("standard time of a daylight zone")
            << "Europe/Berlin" << at(2016, 12, 1, 1, 0, 0) << "Thu, 01 Dec 2016 00:00:00 GMT" << -60
            << 1 << "+0100";
        QTest::newRow("west of UTC") << "America/New_York" << at(2016, 1, 5, 9, 0, 0)
                                     << "Tue, 05 Jan 2016 14:00:00 GMT" << 300 << 1 << "-0500";
    }
    void httpDate()
    {
        QFETCH(QString, zone);
        QFETCH(QDateTime, local);
        QFETCH(QString, date);
        QFETCH(int, bias);
        QFETCH(int, range);
        QFETCH(QString, offset);
        FakeClock clock;
        clock.time = local;
        cTimeZone tz(clock, QTimeZone(zone.toLatin1()));
        QCOMPARE(tz.Bias(), bias);
        QCOMPARE(tz.CurrentRange(), range);
        QCOMPARE(tz.Offset(), offset);
        QCOMPARE(httpDateText(tz.TimeUtc()), date);
    }

    void timeZoneMembers()
    {
        FakeClock clock;
        clock.time = QDateTime(QDate(2016, 7, 4), QTime(12, 0));
        cTimeZone berlin(clock, QTimeZone("Europe/Berlin"));
        QCOMPARE(berlin.BiasUtc(), -60);
        QCOMPARE(berlin.BiasStandard(), 0);
        QCOMPARE(berlin.BiasDaylight(), -60);
        QCOMPARE(berlin.CurrentRangeName(), QStringLiteral("Daylight Savings Time"));
        // This year's changes, in the wall time in force before each.
        QCOMPARE(berlin.DateDaylight(), QDateTime(QDate(2016, 3, 27), QTime(2, 0), Qt::UTC));
        QCOMPARE(berlin.DateStandard(), QDateTime(QDate(2016, 10, 30), QTime(3, 0), Qt::UTC));
        QVERIFY(!berlin.NameStandard().isEmpty());
        QVERIFY(berlin.NameDaylight() != berlin.NameStandard());

        cTimeZone tokyo(clock, QTimeZone("Asia/Tokyo"));
        QCOMPARE(tokyo.CurrentRangeName(),
            QStringLiteral("The system cannot determine the current time zone."));
        QCOMPARE(tokyo.DateDaylight(), cTimeZone::zeroDate());

        cTimeZone broken(clock, QTimeZone("No/Such_Zone"));
        QCOMPARE(broken.CurrentRange(), -1);
        QVERIFY(broken.CurrentRangeName().startsWith(QLatin1String("System Error (")));
        QCOMPARE(broken.Offset(), QString());
        QCOMPARE(httpDateText(broken.TimeUtc()), QStringLiteral("Sat, 30 Dec 1899 00:00:00 GMT"));
    }

    void completeness_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("complete");
        QTest::newRow("get") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\n") << true;
        QTest::newRow("get without blank line")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << false;
        QTest::newRow("get naming post")
            << QByteArray("GET /post HTTP/1.1\r\nX: post\r\n\r\n") << true;
        QTest::newRow("post head only")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 3\r\n\r\n") << false;
        QTest::newRow("post body short")
            << QByteArray("post /p.asp HTTP/1.1\r\nContent-Length: 3\r\n\r\nab") << false;
        QTest::newRow("post body whole")
            << QByteArray("POST /p.asp HTTP/1.1\r\ncontent-length:   3\r\n\r\nabc") << true;
        QTest::newRow("post length 0 no body")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << false;
        QTest::newRow("post length 0 one byte")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\nx") << true;
        QTest::newRow("post two-byte body counts bytes")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 4\r\n\r\n\x95\xfa") << false;
        QTest::newRow("post huge length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nx")
            << false;
    }
    void completeness()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, complete);
        QCOMPARE(httprequest::isComplete(raw), complete);
    }

    void requestPieces_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("hasHost");
        QTest::newRow("get keeps case and query")
            << "GET /Default.asp?A1=AM1 HTTP/1.1\r\nHOST:  Radio:8080 \r\n\r\n"
            << "/Default.asp?A1=AM1"
            << ""
            << "Radio:8080" << true;
        QTest::newRow("post body trimmed")
            << "POST /preset.asp HTTP/1.1\r\nHost: h\r\n\r\n  A1=1&A2=2 "
            << "/preset.asp"
            << "A1=1&A2=2"
            << "h" << true;
        QTest::newRow("head has no path") << "HEAD / HTTP/1.1\r\nHost: h\r\n\r\n"
                                          << ""
                                          << ""
                                          << "h" << true;
        QTest::newRow("no space after the path") << "GET /x.asp\r\n\r\n"
                                                 << "/x.asp"
                                                 << ""
                                                 << "" << false;
        QTest::newRow("no host") << "GET / HTTP/1.0\r\n\r\n"
                                 << "/"
                                 << ""
                                 << "" << false;
        QTest::newRow("garbage") << "\x01\x02zz\r\n\r\n"
                                 << ""
                                 << ""
                                 << "" << false;
    }
    void requestPieces()
    {
        QFETCH(QString, request);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, host);
        QFETCH(bool, hasHost);
        const auto t = httprequest::target(request);
        QCOMPARE(t.path, path);
        QCOMPARE(t.postBody, body);
        bool found = false;
        QCOMPARE(httprequest::hostValue(request, &found), host);
        QCOMPARE(found, hasHost);
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n"
                               << true << "user"
                               << "pass";
        QTest::newRow("colons in password")
            << "GET / HTTP/1.1\r\nauthorization: basic   dTpwOnE6cg== \r\n\r\n"
            << true << "u"
            << "p:q:r";
        QTest::newRow("no colon") << "GET / HTTP/1.1\r\nAuthorization: Basic dXNlcg==\r\n\r\n"
                                  << true << ""
                                  << "";
        QTest::newRow("not base64") << "GET / HTTP/1.1\r\nAuthorization: Basic !!!\r\n\r\n"
                                    << true << ""
                                    << "";
        QTest::newRow("other scheme")
            << "GET / HTTP/1.1\r\nAuthorization: Bearer dXNlcjpwYXNz\r\n\r\n"
            << true << ""
            << "";
        QTest::newRow("ansi user") << "GET / HTTP/1.1\r\nAuthorization: Basic lfqRlzpw\r\n\r\n"
                                   << true << "放送"
                                   << "p";
        QTest::newRow("none") << "GET / HTTP/1.1\r\n\r\n"
                              << false << ""
                              << "";
    }
    void credentials()
    {
        QFETCH(QString, request);
        QFETCH(bool, found);
        QFETCH(QString, user);
        QFETCH(QString, password);
        bool has = false;
        const auto c = httprequest::basicCredentials(request, &has);
        QCOMPARE(has, found);
        QCOMPARE(c.user, user);
        QCOMPARE(c.password, password);
    }

    void classify_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windowOpen");
        QTest::addColumn<int>("kind");
        using K = httprequest::Kind;
        QTest::newRow("asp") << "/default.asp" << false << int(K::Page);
        QTest::newRow("htm upper") << "/A.HTM" << false << int(K::Page);
        QTest::newRow("asp query") << "/default.asp?A1=AM1" << false << int(K::Page);
        QTest::newRow("asp query window") << "/default.asp?A1=AM1" << true << int(K::Page);
        QTest::newRow("wasp") << "/wasp" << false << int(K::Page);
        QTest::newRow("root closed") << "/" << false << int(K::Redirect);
        QTest::newRow("root open") << "/" << true << int(K::Page);
        QTest::newRow("html closed") << "/a.html" << false << int(K::Redirect);
        QTest::newRow("empty") << "" << false << int(K::Redirect);
        QTest::newRow("file") << "/Files/a.wma" << false << int(K::File);
        QTest::newRow("file with query") << "/Files/a.wma?x=1" << false << int(K::Redirect);
        QTest::newRow("asp then other query") << "/a.aspx?q=1.2" << false << int(K::File);
    }
    void classify()
    {
        QFETCH(QString, path);
        QFETCH(bool, windowOpen);
        QFETCH(int, kind);
        QCOMPARE(int(httprequest::classify(path, windowOpen)), kind);
    }

    void rangeStart_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<qint64>("start");
        QTest::newRow("none") << "" << qint64(0);
        QTest::newRow("open end") << "Range: bytes=1000-" << qint64(1000);
        QTest::newRow("end ignored") << "Range: bytes=500-999" << qint64(500);
        QTest::newRow("suffix") << "Range: bytes=-500" << qint64(0);
        QTest::newRow("no dash") << "Range: bytes=12" << qint64(0);
        QTest::newRow("no number") << "Range: bytes=x-" << qint64(0);
        QTest::newRow("lower case is no Range") << "range: bytes=7-" << qint64(0);
    }
    void rangeStart()
    {
        QFETCH(QString, header);
        QFETCH(qint64, start);
        QCOMPARE(httprequest::rangeStart(QStringLiteral("GET /a.wma HTTP/1.1\r\n") + header
                     + QStringLiteral("\r\n\r\n")),
            start);
    }

    void answers()
    {
        const QString date = QStringLiteral("Tue, 09 Feb 2016 14:05:09 GMT");
        QCOMPARE(httpresponse::pageAnswer(date, QStringLiteral("放送中\r\n")),
            QStringLiteral(
                "HTTP/1.1 200 OK\r\nServer: Vantolo1.0\r\nDate: Tue, 09 Feb 2016 14:05:09 GMT\r\n"
                "Content-Length: 8\r\nContent-Type: text/html\r\n\r\n放送中\r\n"));
        const QString redirect = httpresponse::redirectAnswer(QStringLiteral("radio:8080"));
        QVERIFY(redirect.startsWith(
            QStringLiteral("HTTP/1.1 302 Object Moved\r\nLocation: http://radio:8080\r\n"
                           "Server: Vantolo1.0\r\nContent-Length: 139\r\n")));
        QCOMPARE(redirect.mid(redirect.indexOf(QStringLiteral("\r\n\r\n")) + 4).size(), 129 + 10);
        QCOMPARE(httpresponse::fileHead(date, QStringLiteral("/a.jpeg"), 5000, 1000),
            QStringLiteral("HTTP/1.1 206 Partial content\r\nServer: Vantolo1.0\r\nDate: ") + date
                + QStringLiteral(
                    "\r\nContent-Length: 4000\r\nContent-Range: bytes 1000-4999/5000\r\n"
                    "Content-Type: video/mpeg\r\n\r\n"));
        QCOMPARE(httpresponse::notFoundAnswer(date),
            QStringLiteral("HTTP/1.1 404 Object Not Found\r\nServer: Vantolo1.0\r\nDate: ") + date
                + QStringLiteral(
                    "\r\nConnection: Close\r\nContent-Length: 32\r\nContent-Type: text/html\r\n\r\n"
                    "<html>\r\n404 Not Found\r\n</html>\r\n"));
        // Request text in the answer cannot add head lines or markup.
        const QString hostile = httpresponse::redirectAnswer(QStringLiteral("h\nSet-Cookie: x<b>"));
        QVERIFY(!hostile.left(hostile.indexOf(QStringLiteral("\r\n\r\n")))
                     .contains(QStringLiteral("\nSet-Cookie")));
        QVERIFY(!hostile.mid(hostile.indexOf(QStringLiteral("\r\n\r\n")))
                     .contains(QStringLiteral("<b>")));
    }

    void contentTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("lines");
        QTest::newRow("wmv") << "/a.WMV"
                             << "Content-Type: video/x-ms-wmv";
        QTest::newRow("mp3") << "/a.mp3"
                             << "Content-Type: audio/mpeg";
        QTest::newRow("wma") << "/Files/x.mp3.wma"
                             << "Content-Type: audio/x-ms-wma";
        QTest::newRow("jpeg") << "/a.jpeg"
                              << "Content-Type: video/mpeg";
        QTest::newRow("zip")
            << "/a.zip"
            << "Content-Type: application/x-zip-compressed\r\nAccept-Ranges: bytes";
        QTest::newRow("exe") << "/a.exe"
                             << "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes";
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
        QTest::newRow("plus kept without percent") << "/Files/a+b.wma"
                                                   << "rec/a+b.wma";
        QTest::newRow("plus is space with percent") << "/Files/a+b%41.wma"
                                                    << "rec/a bA.wma";
        QTest::newRow("subfolder of recordings") << "/sub/Files/x.wma"
                                                 << "rec/sub/x.wma";
        QTest::newRow("two-byte escaped name") << "/Files/%95%FA.wma"
                                               << "rec/放.wma";
        QTest::newRow("raw two-byte next to escape") << "/Files/放%41.wma"
                                                     << "rec/A.wma";
        QTest::newRow("backslash separator") << "/Files/sub\\x.wma"
                                             << "rec/sub/x.wma";
        QTest::newRow("parent") << "/../x.gif"
                                << "";
        QTest::newRow("escaped parent") << "/Files/%2e%2e/setting.ini"
                                        << "";
        QTest::newRow("backslash parent") << "/Files/..\\x"
                                          << "";
        QTest::newRow("trailing parent") << "/a/.."
                                         << "";
        QTest::newRow("colon") << "/c:x.gif"
                               << "";
        QTest::newRow("settings") << "/setting.ini"
                                  << "";
        QTest::newRow("settings other case") << "/Setting.INI"
                                             << "";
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
        QTest::newRow("dots inside a name") << "/a..b.gif"
                                            << "program/a..b.gif";
    }
    void pathMapping()
    {
        QFETCH(QString, path);
        QFETCH(QString, file);
        TestProgram program;
        const QString rec = program.path(QStringLiteral("rec"));
        program.context->ini.PutIni(QStringLiteral("Files"), QStringLiteral("Location"), rec);
        WebServer server(*program.context);
        QString expected;
        if (file.startsWith(QLatin1String("program/")))
            expected = program.dir.path() + file.mid(7);
        else if (!file.isEmpty())
            expected = rec + file.mid(3);
        QCOMPARE(server.mapRequestPath(path), expected);
    }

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
        QVERIFY(!QFile::exists(program.path(QStringLiteral("nothing.gif"))));
        QDir().mkdir(program.path(QStringLiteral("folder.gif")));
        QCOMPARE(server.FileSize(QStringLiteral("/folder.gif")), 0);
    }

    void chunkPlan_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QList<qint64>>("chunks");
        QTest::newRow("2704") << qint64(2704) << QList<qint64> { 2704 };
        QTest::newRow("2705") << qint64(2705) << QList<qint64> { 2705 };
        QTest::newRow("5408") << qint64(5408) << QList<qint64> { 2704, 2704 };
        QTest::newRow("5409") << qint64(5409) << QList<qint64> { 2704, 2705 };
        QTest::newRow("5410") << qint64(5410) << QList<qint64> { 2704, 2704, 2 };
        QTest::newRow("4000 from a range") << qint64(4000) << QList<qint64> { 2704, 1296 };
    }
    void chunkPlan()
    {
        QFETCH(qint64, bytes);
        QFETCH(QList<qint64>, chunks);
        QList<qint64> plan;
        for (qint64 left = bytes; left > 0; left -= plan.last())
            plan.append(WebServer::nextChunkSize(left));
        QCOMPARE(plan, chunks);
    }

    void lanFilter_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("closed");
        QTest::newRow("192.168.1.5") << "192.168.1.5" << false;
        QTest::newRow("172.16.0.1") << "172.16.0.1" << false;
        QTest::newRow("172.31.255.254") << "172.31.255.254" << false;
        QTest::newRow("172.15.0.1") << "172.15.0.1" << true;
        QTest::newRow("172.32.0.1") << "172.32.0.1" << true;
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

QTEST_GUILESS_MAIN(TestHttpParts)
#include "tst_httpparts.moc"
