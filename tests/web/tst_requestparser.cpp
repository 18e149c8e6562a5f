// The request parser: completeness, gathering piece by piece, parsing and classifying.
#include "platform/codepage.h"
#include "web/requestparser.h"

#include <QtTest>

// The request parser on its own: one table of whole requests and what they are read as.
class TestRequestParser : public QObject
{
    Q_OBJECT
private slots:
    // This table also serves gatheringPieceByPiece, so a row added here is tested both whole and
    // in pieces.
    void completeness_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("complete");
        QTest::newRow("get") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\n") << true;
        QTest::newRow("get without blank line")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << false;
        // The method is taken from the start of the request. The word post in the target or in a
        // header must not make the parser wait for a body.
        QTest::newRow("get naming post")
            << QByteArray("GET /post HTTP/1.1\r\nX: post\r\n\r\n") << true;
        QTest::newRow("post head only")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 3\r\n\r\n") << false;
        // A lower-case method still counts as POST. Read as anything else, this request would be
        // complete at its blank line; as a POST it has 2 of its 3 body bytes.
        QTest::newRow("post body short")
            << QByteArray("post /p.asp HTTP/1.1\r\nContent-Length: 3\r\n\r\nab") << false;
        // The header name is found in any letter case and the blanks before the number are
        // skipped.
        QTest::newRow("post body whole")
            << QByteArray("POST /p.asp HTTP/1.1\r\ncontent-length:   3\r\n\r\nabc") << true;
        // A POST needs at least one body byte even if its length is 0 or missing. The head alone
        // is incomplete here, and the single x in the next two rows completes it.
        QTest::newRow("post length 0 no body")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << false;
        QTest::newRow("post length 0 one byte")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\nx") << true;
        QTest::newRow("post without length, one byte")
            << QByteArray("POST /p.asp HTTP/1.1\r\n\r\nx") << true;
        // The length is in bytes: 0x95 0xFA is one character but counts as 2, still short of 4.
        QTest::newRow("post two-byte body counts bytes")
            << QByteArray("POST /p.asp HTTP/1.1\r\nContent-Length: 4\r\n\r\n\x95\xfa") << false;
        // The 23 digits do not fit in 64 bits. If the overflow turned into 0 or a small number,
        // the single body byte would wrongly complete the request.
        QTest::newRow("post huge length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\nx")
            << false;
    }
    void completeness()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, complete);
        QCOMPARE(requestparser::isComplete(raw), complete);
    }

    // Pieces as they arrive: after each piece the gatherer says what the rule says of
    // everything gathered so far, without reading the earlier pieces again.
    void gatheringPieceByPiece_data() { completeness_data(); }
    void gatheringPieceByPiece()
    {
        QFETCH(QByteArray, raw);
        // Pieces of one byte split the blank line and the header names at every possible place,
        // while 64 takes in the shorter requests in one go.
        for (int pieceSize : { 1, 2, 3, 5, 64 }) {
            RequestGatherer gatherer;
            // The last piece may be short, and both mid and left stop at the end of the data. The
            // first row has 27 bytes: with pieces of 5 the last step starts at 25, appends 2 bytes
            // and compares with the whole request.
            for (qsizetype at = 0; at < raw.size(); at += pieceSize) {
                const bool complete = gatherer.append(raw.mid(at, pieceSize));
                QCOMPARE(complete, requestparser::isComplete(raw.left(at + pieceSize)));
            }
            QCOMPARE(gatherer.size(), raw.size());
            // Taking the request hands over exactly the bytes that were put in and leaves the
            // gatherer empty.
            QCOMPARE(gatherer.take(), raw);
            QCOMPARE(gatherer.size(), 0);
        }
        // Taken out, the gatherer starts afresh.
        RequestGatherer gatherer;
        // This request is abandoned with 1 of 900 body bytes. If its length or the end of its head
        // were remembered after take, the next request would be judged by them.
        gatherer.append("POST /p.asp HTTP/1.1\r\nContent-Length: 900\r\n\r\nx");
        gatherer.take();
        QCOMPARE(gatherer.append(raw), requestparser::isComplete(raw));
    }

    // Values follow the order of the columns. A dash means that the header is missing, which
    // differs from a header that is there but gives empty values.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("host"); // "-": no Host
        QTest::addColumn<QString>("credentials"); // "-": no Authorization; else user "|" password
        QTest::addColumn<qint64>("rangeStart");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("origin"); // "-": none
        QTest::addColumn<QString>("referer"); // "-": none
        // The methods travel as int, so the table needs no meta type for the enum.
        const int get = int(HttpRequest::Method::Get);
        const int post = int(HttpRequest::Method::Post);
        const int other = int(HttpRequest::Method::Other);

        // Host is found in any letter case and loses the blanks around its value, but the value
        // keeps its own case. The target is kept whole and is also split at the question mark.
        QTest::newRow("get keeps case and query")
            << QByteArray("GET /Default.asp?A1=AM1 HTTP/1.1\r\nHOST:  Radio:8080 \r\n\r\n") << get
            << "/Default.asp?A1=AM1"
            << "/Default.asp"
            << "A1=AM1"
            << "Radio:8080"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        QTest::newRow("post body trimmed")
            << QByteArray("POST /preset.asp HTTP/1.1\r\nHost: h\r\n\r\n  A1=1&A2=2 ") << post
            << "/preset.asp"
            << "/preset.asp"
            << ""
            << "h"
            << "-" << qint64(0) << "A1=1&A2=2"
            << "-"
            << "-";
        // The four body bytes are two characters in the code page; read as UTF-8 they would be
        // invalid.
        QTest::newRow("post body in the ANSI code page")
            << QByteArray("POST /p.asp HTTP/1.1\r\n\r\nN=\x95\xfa\x91\x97") << post << "/p.asp"
            << "/p.asp"
            << ""
            << "-"
            << "-" << qint64(0) << "N=放送"
            << "-"
            << "-";
        // A method other than GET and POST leaves target, path and query empty, yet its headers
        // are still read.
        QTest::newRow("head has no path")
            << QByteArray("HEAD / HTTP/1.1\r\nHost: h\r\n\r\n") << other << ""
            << ""
            << ""
            << "h"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        // Without a space and a version the target runs to the end of the line.
        QTest::newRow("no space after the path")
            << QByteArray("GET /x.asp\r\n\r\n") << get << "/x.asp"
            << "/x.asp"
            << ""
            << "-"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        QTest::newRow("no host") << QByteArray("GET / HTTP/1.0\r\n\r\n") << get << "/"
                                 << "/"
                                 << ""
                                 << "-"
                                 << "-" << qint64(0) << ""
                                 << "-"
                                 << "-";
        QTest::newRow("garbage") << QByteArray("\x01\x02zz\r\n\r\n") << other << ""
                                 << ""
                                 << ""
                                 << "-"
                                 << "-" << qint64(0) << ""
                                 << "-"
                                 << "-";
        // The first "host:" counts wherever it stands, also inside another header's name.
        QTest::newRow("host inside another header")
            << QByteArray("GET / HTTP/1.1\r\nX-Forwarded-Host: a\r\nHost: b\r\n\r\n") << get << "/"
            << "/"
            << ""
            << "a"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        // The search for the host covers the request line too. It finds host: in the query and
        // takes the rest of that line, version included, so the real Host line is not reached.
        QTest::newRow("host in the request line")
            << QByteArray("GET /?host:x HTTP/1.1\r\nHost: b\r\n\r\n") << get << "/?host:x"
            << "/"
            << "host:x"
            << "x HTTP/1.1"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        // The token decodes to user:pass, which is split at the colon.
        QTest::newRow("credentials")
            << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n") << get
            << "/"
            << "/"
            << ""
            << "-"
            << "user|pass" << qint64(0) << ""
            << "-"
            << "-";
        // The token decodes to u:p:q:r. Only the first colon separates, so the password keeps the
        // others. The scheme is matched in any letter case, and the blanks around the token are
        // dropped.
        QTest::newRow("colons in password")
            << QByteArray("GET / HTTP/1.1\r\nauthorization: basic   dTpwOnE6cg== \r\n\r\n") << get
            << "/"
            << "/"
            << ""
            << "-"
            << "u|p:q:r" << qint64(0) << ""
            << "-"
            << "-";
        // The token decodes to user, without a colon. The header still counts as present, but user
        // and password are both empty; the next two rows end the same way for a token that cannot
        // be decoded and for another scheme.
        QTest::newRow("token without colon")
            << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcg==\r\n\r\n") << get << "/"
            << "/"
            << ""
            << "-"
            << "|" << qint64(0) << ""
            << "-"
            << "-";
        QTest::newRow("token not base64")
            << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic !!!\r\n\r\n") << get << "/"
            << "/"
            << ""
            << "-"
            << "|" << qint64(0) << ""
            << "-"
            << "-";
        QTest::newRow("other scheme")
            << QByteArray("GET / HTTP/1.1\r\nAuthorization: Bearer dXNlcjpwYXNz\r\n\r\n") << get
            << "/"
            << "/"
            << ""
            << "-"
            << "|" << qint64(0) << ""
            << "-"
            << "-";
        // The token holds the bytes 95 FA 91 97, then a colon and p, so the user name comes out
        // right only when read in the code page.
        QTest::newRow("ansi user")
            << QByteArray("GET / HTTP/1.1\r\nAuthorization: Basic lfqRlzpw\r\n\r\n") << get << "/"
            << "/"
            << ""
            << "-"
            << "放送|p" << qint64(0) << ""
            << "-"
            << "-";
        QTest::newRow("range open end")
            << QByteArray("GET /a.wma HTTP/1.1\r\nRange: bytes=1000-\r\n\r\n") << get << "/a.wma"
            << "/a.wma"
            << ""
            << "-"
            << "-" << qint64(1000) << ""
            << "-"
            << "-";
        // Just the start of a range is kept; the end, 999, is dropped.
        QTest::newRow("range end unused")
            << QByteArray("GET /a.wma HTTP/1.1\r\nRange: bytes=500-999\r\n\r\n") << get << "/a.wma"
            << "/a.wma"
            << ""
            << "-"
            << "-" << qint64(500) << ""
            << "-"
            << "-";
        // A suffix range asks for the last 500 bytes, but it has no start and is read as 0. The
        // same 0 stands for a malformed range and for none, so a caller cannot tell these cases
        // apart.
        QTest::newRow("suffix range")
            << QByteArray("GET /a.wma HTTP/1.1\r\nRange: bytes=-500\r\n\r\n") << get << "/a.wma"
            << "/a.wma"
            << ""
            << "-"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        QTest::newRow("range without dash")
            << QByteArray("GET /a.wma HTTP/1.1\r\nRange: bytes=12\r\n\r\n") << get << "/a.wma"
            << "/a.wma"
            << ""
            << "-"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        QTest::newRow("range without number")
            << QByteArray("GET /a.wma HTTP/1.1\r\nRange: bytes=x-\r\n\r\n") << get << "/a.wma"
            << "/a.wma"
            << ""
            << "-"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        // Unlike Host, Authorization and Origin, the name Range is matched with its letter case.
        QTest::newRow("lower-case range is no Range")
            << QByteArray("GET /a.wma HTTP/1.1\r\nrange: bytes=7-\r\n\r\n") << get << "/a.wma"
            << "/a.wma"
            << ""
            << "-"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
        // With two Origin lines the first one counts, and blanks around its value are trimmed. The
        // Referer keeps its path and query.
        QTest::newRow("origin and referer")
            << QByteArray("POST /filelist.asp HTTP/1.1\r\nHost: r:80\r\nORIGIN:  http://x:1 \r\n"
                          "Referer: http://x:1/a?b\r\nOrigin: http://y\r\n\r\nB1=1")
            << post << "/filelist.asp"
            << "/filelist.asp"
            << ""
            << "r:80"
            << "-" << qint64(0) << "B1=1"
            << "http://x:1"
            << "http://x:1/a?b";
        // Unlike the host, Origin has to begin a line of the head. The text in the query, the end
        // of X-Origin and the line after the blank line are all passed over. The last of these
        // also shows that a GET has no body, even if bytes follow its head.
        QTest::newRow("origin only as a header line")
            << QByteArray("GET /a.asp?origin:x HTTP/1.1\r\nX-Origin: y\r\n\r\nOrigin: z") << get
            << "/a.asp?origin:x"
            << "/a.asp"
            << "origin:x"
            << "-"
            << "-" << qint64(0) << ""
            << "-"
            << "-";
    }
    void parse()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, method);
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, host);
        QFETCH(QString, credentials);
        QFETCH(qint64, rangeStart);
        QFETCH(QString, body);
        QFETCH(QString, origin);
        QFETCH(QString, referer);
        const HttpRequest r = requestparser::parse(raw);
        QCOMPARE(int(r.method), method);
        QCOMPARE(r.target, target);
        QCOMPARE(r.path, path);
        QCOMPARE(r.query, query);
        QCOMPARE(r.hasHost, host != QLatin1String("-"));
        // Without the header the field must be empty, so the dash in the table is not compared as
        // a value. Origin and Referer are handled the same way below.
        QCOMPARE(r.host, r.hasHost ? host : QString());
        QCOMPARE(r.hasAuthorization, credentials != QLatin1String("-"));
        // User and password are joined by a bar because the password may itself contain colons.
        if (r.hasAuthorization)
            QCOMPARE(r.user.ansi + QLatin1Char('|') + r.password.ansi, credentials);
        QCOMPARE(r.rangeStart, rangeStart);
        QCOMPARE(r.body, body);
        QCOMPARE(r.hasOrigin, origin != QLatin1String("-"));
        QCOMPARE(r.origin, r.hasOrigin ? origin : QString());
        QCOMPARE(r.hasReferer, referer != QLatin1String("-"));
        QCOMPARE(r.referer, r.hasReferer ? referer : QString());
    }

    // Browsers send Basic credentials as UTF-8, other clients in the ANSI code page:
    // the bytes are read both ways, as UTF-8 only where they are UTF-8.
    void credentialsReadBothWays_data()
    {
        QTest::addColumn<QByteArray>("sent"); // the bytes before Base64
        QTest::addColumn<QString>("ansi"); // user "|" password; "?": not looked at
        QTest::addColumn<QString>("utf8"); // user "|" password; "-": no UTF-8 reading
        QTest::newRow("ascii") << QByteArray("radio:pass") << "radio|pass"
                               << "radio|pass";
        // These UTF-8 bytes also give some text in the code page, but it is meaningless, so the
        // table leaves it unchecked with a question mark.
        QTest::newRow("utf-8 password") << QStringLiteral("radio:パスワード").toUtf8() << "?"
                                        << "radio|パスワード";
        // The code page bytes are not valid UTF-8, so that reading must be absent rather than
        // filled with replacement characters.
        QTest::newRow("cp932 password")
            << codepage::toAnsi(QStringLiteral("radio:パスワード")) << "radio|パスワード"
            << "-";
        QTest::newRow("utf-8 user, colons in password")
            << QStringLiteral("放送:a:b").toUtf8() << "?"
            << "放送|a:b";
        // Valid UTF-8 without a colon has a UTF-8 reading, but both of its parts are empty. That
        // is a bar in the table, not a dash.
        QTest::newRow("utf-8 without colon") << QStringLiteral("放送").toUtf8() << "|"
                                             << "|";
    }
    void credentialsReadBothWays()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, ansi);
        QFETCH(QString, utf8);
        const HttpRequest r = requestparser::parse(
            "GET / HTTP/1.1\r\nAuthorization: Basic " + sent.toBase64() + "\r\n\r\n");
        QVERIFY(r.hasAuthorization);
        if (ansi != QLatin1String("?"))
            QCOMPARE(r.user.ansi + QLatin1Char('|') + r.password.ansi, ansi);
        QCOMPARE(r.user.utf8.has_value(), utf8 != QLatin1String("-"));
        // Both parts come from the same bytes, so their UTF-8 readings exist together or not at
        // all. QCOMPARE leaves the slot on failure, which makes it valid to dereference the
        // password below after testing just the user.
        QCOMPARE(r.password.utf8.has_value(), r.user.utf8.has_value());
        if (r.user.utf8)
            QCOMPARE(*r.user.utf8 + QLatin1Char('|') + *r.password.utf8, utf8);
    }

    // The Basic token's decoder: the bytes as encoded, or none at all.
    void decBase64_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("user and password") << "dXNlcjpwYXNz" << QByteArray("user:pass");
        QTest::newRow("two padding characters") << "YQ==" << QByteArray("a");
        QTest::newRow("one padding character") << "YWI=" << QByteArray("ab");
        // Padding may be left out altogether, but if there is any it must be exact: YQ and YQ==
        // both give a, while YQ= and YQ=== give nothing.
        QTest::newRow("padding left off") << "YQ" << QByteArray("a");
        QTest::newRow("too little padding") << "YQ=" << QByteArray();
        QTest::newRow("too much padding") << "YQ===" << QByteArray();
        QTest::newRow("padding inside") << "YQ==YQ==" << QByteArray();
        // One bad character rejects the whole token; the three bytes decoded before it are not
        // returned.
        QTest::newRow("character outside the alphabet") << "dXNl*jpw" << QByteArray();
        // The URL-safe characters - and _ are refused, while + and / in the next row stand for 62
        // and 63 and decode to 0xFB 0xFF.
        QTest::newRow("URL-safe alphabet") << "-_8=" << QByteArray();
        QTest::newRow("standard alphabet") << "+/8=" << QByteArray("\xfb\xff");
        QTest::newRow("blank inside") << "dXNl cjpw" << QByteArray();
        QTest::newRow("non-ASCII character") << QStringLiteral("dXNlcjpw\u00e9") << QByteArray();
        // An empty token gives the same empty result as a rejected one, so the result alone does
        // not tell them apart.
        QTest::newRow("empty") << "" << QByteArray();
        // The bytes come back as sent; reading them as text is the caller's.
        QTest::newRow("ANSI two-byte character") << "gqA=" << QByteArray("\x82\xa0");
        // The explicit length is needed because a QByteArray built from a plain literal would stop
        // at the NUL and be empty.
        QTest::newRow("NUL byte") << "AHg=" << QByteArray("\0x", 2);
    }
    void decBase64()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, bytes);
        QCOMPARE(requestparser::DecBase64(token), bytes);
    }

    // The target is classified together with its query, and the flag matters just for some
    // targets: the root is a page when it is true and a redirect when it is false.
    void classify_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("windowOpen");
        QTest::addColumn<int>("kind");
        using K = requestparser::Kind;
        QTest::newRow("asp") << "/default.asp" << false << int(K::Page);
        QTest::newRow("htm upper") << "/A.HTM" << false << int(K::Page);
        QTest::newRow("asp query") << "/default.asp?A1=AM1" << false << int(K::Page);
        QTest::newRow("asp query window") << "/default.asp?A1=AM1" << true << int(K::Page);
        // The ending is compared without a dot, so a name that merely ends in the letters asp is a
        // page too.
        QTest::newRow("wasp") << "/wasp" << false << int(K::Page);
        QTest::newRow("root closed") << "/" << false << int(K::Redirect);
        QTest::newRow("root open") << "/" << true << int(K::Page);
        // What separates files from redirects in these rows is a dot among the last four
        // characters: .wma has one, html and ?x=1 do not.
        QTest::newRow("html closed") << "/a.html" << false << int(K::Redirect);
        // This is the target that parse leaves for a method such as HEAD, so such requests end in
        // a redirect.
        QTest::newRow("empty") << "" << false << int(K::Redirect);
        QTest::newRow("file") << "/Files/a.wma" << false << int(K::File);
        QTest::newRow("file with query") << "/Files/a.wma?x=1" << false << int(K::Redirect);
        // The x after asp keeps this from being a page, and the dot that makes it a file is the
        // one in the query value 1.2.
        QTest::newRow("asp then other query") << "/a.aspx?q=1.2" << false << int(K::File);
    }
    void classify()
    {
        QFETCH(QString, target);
        QFETCH(bool, windowOpen);
        QFETCH(int, kind);
        QCOMPARE(int(requestparser::classify(target, windowOpen)), kind);
    }
};

// No event loop or connection is needed, since the parser works on byte arrays alone.
QTEST_GUILESS_MAIN(TestRequestParser)
#include "tst_requestparser.moc"
