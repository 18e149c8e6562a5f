/*
 * Builds the server's HTTP/1.1 answers from values handed in by the caller: date, host, path,
 * sizes. Each builder passes its status and header lines to head, which joins them and closes the
 * head with the empty line. pageAnswer returns ANSI bytes and merges the head into the page's own
 * buffer; the other answers are text, so the lengths they state hold when that text is sent in the
 * ANSI code page. fileHead stops after the head, leaving the file's bytes to the caller.
 */
#include "web/httpresponse.h"

#include "platform/codepage.h"
#include "web/pagebytes.h"

#include <algorithm>

namespace httpresponse
{
namespace
{
const QString crlf = QStringLiteral("\r\n");

QString head(std::initializer_list<QString> lines)
{
    QString text;
    for (const QString &line : lines) {
        // An empty entry is skipped because it would come out as an empty line, which ends the
        // head early and turns the remaining lines into body.
        if (!line.isEmpty())
            text += line + crlf;
    }
    return text + crlf;
}

// Request text that goes into a head line loses its control characters.
QString headerValue(QString text)
{
    // Without CR and LF the value cannot end its line and start another: "a", CR, LF, "b" becomes
    // "ab".
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return text;
}

// A quoted-string value: its quote and backslash characters escaped.
QString quoted(const QString &text)
{
    QString value = headerValue(text);
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would itself be doubled. The text a"b becomes "a\"b" with its outer quotes.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString server()
{
    return QStringLiteral("Server: Vantolo1.0");
}
QString dateLine(const QString &date)
{
    return QStringLiteral("Date: ") + date;
}
QString lengthLine(qint64 n)
{
    return QStringLiteral("Content-Length: ") + QString::number(n);
}
QString htmlType()
{
    return QStringLiteral("Content-Type: text/html");
}
} // namespace

QByteArray pageAnswer(const QString &date, PageBytes &&page)
{
    // The head is built first because takeBuffer leaves the page empty, and page.size() would then
    // give 0.
    const QByteArray lines = codepage::toAnsi(head({ QStringLiteral("HTTP/1.1 200 OK"), server(),
        dateLine(date), lengthLine(page.size()), htmlType() }));
    QByteArray answer = std::move(page).takeBuffer();
    if (lines.size() > PageBytes::HeadRoom) // a date far longer than HTTP's
        return lines + answer.sliced(PageBytes::HeadRoom);
    // The head right before the page, in the room left for it; dropping the room
    // in front moves the start of the buffer, not its bytes.
    const qsizetype start = PageBytes::HeadRoom - lines.size();
    // With a head of 150 bytes start is 42: the head fills bytes 42 to 191, the page follows at
    // 192, and the 42 unused bytes in front are dropped.
    std::copy(lines.cbegin(), lines.cend(), answer.begin() + start);
    answer.remove(0, start);
    return answer;
}

QString redirectAnswer(const QString &host)
{
    const QString body = QStringLiteral("<head><title>Document Moved</title></head>"
                                        "<body><h1>Object Moved</h1>This document may be found "
                                        "<a HREF=\"http://")
        + host.toHtmlEscaped() + QStringLiteral("\">here</a></body>");
    // The host is treated by where it stands: HTML-escaped in the body, stripped of control
    // characters in the Location line. The length is taken from the finished body in ANSI bytes,
    // since escaping lengthens it and the host may hold characters beyond ASCII.
    return head({ QStringLiteral("HTTP/1.1 302 Object Moved"),
               QStringLiteral("Location: http://") + headerValue(host), server(),
               lengthLine(codepage::ansiLength(body)), htmlType() })
        + body;
}

QString contentTypeLines(const QString &path)
{
    static const struct {
        const char *ending;
        const char *lines;
    } types[] = {
        { "wmv", "Content-Type: video/x-ms-wmv" },
        { "mp3", "Content-Type: audio/mpeg" },
        { "wma", "Content-Type: audio/x-ms-wma" },
        { "mpg", "Content-Type: video/mpg" },
        { "gif", "Content-Type: image/gif" },
        { "jpg", "Content-Type: image/jpeg" },
        { "bmp", "Content-Type: image/bmp" },
        { "png", "Content-Type: image/png" },
        { "peg", "Content-Type: video/mpeg" },
        { "exe", "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes" },
        { "zip", "Content-Type: application/x-zip-compressed\r\nAccept-Ranges: bytes" },
    };
    // The last three characters are compared without a dot and without regard to case, so the path
    // has to come without its query. An entry may hold two header lines, joined by CR LF inside
    // the text; head adds just the final line end.
    const QString ending = path.right(3).toLower();
    for (const auto &t : types) {
        if (ending == QLatin1String(t.ending))
            return QLatin1String(t.lines);
    }
    return htmlType();
}

QString fileHead(const QString &date, const QString &path, qint64 size, qint64 start)
{
    if (start <= 0) {
        return head({ QStringLiteral("HTTP/1.1 200 OK"), server(), dateLine(date), lengthLine(size),
            contentTypeLines(path) });
    }
    // For size 1000 and start 200 the length is 800 and the range reads 200-999/1000, the last
    // position being inclusive. start must be below size, or the length is zero or negative;
    // rangeNotSatisfiableAnswer covers that case.
    return head({ QStringLiteral("HTTP/1.1 206 Partial content"), server(), dateLine(date),
        lengthLine(size - start),
        QStringLiteral("Content-Range: bytes %1-%2/%3").arg(start).arg(size - 1).arg(size),
        contentTypeLines(path) });
}

QString rangeNotSatisfiableAnswer(const QString &date, qint64 size)
{
    return head({ QStringLiteral("HTTP/1.1 416 Requested Range Not Satisfiable"), server(),
        dateLine(date), QStringLiteral("Content-Range: bytes */") + QString::number(size),
        QStringLiteral("Connection: Close"), lengthLine(0), htmlType() });
}

QString notFoundAnswer(const QString &date)
{
    const QString body = QStringLiteral("<html>\r\n404 Not Found\r\n</html>\r\n");
    // The body is plain ASCII, so its count of characters is also its count of bytes.
    return head({ QStringLiteral("HTTP/1.1 404 Object Not Found"), server(), dateLine(date),
               QStringLiteral("Connection: Close"), lengthLine(body.size()), htmlType() })
        + body;
}

QString AccessDeniedPage()
{
    return QStringLiteral("<html>\r\n401.2 Access Denied\r\n</html>\r\n");
}

QString refusalAnswer(const QString &date, const QString &realm)
{
    const QString body = AccessDeniedPage();
    return head({ QStringLiteral("HTTP/1.1 401 Access Denied"), server(), dateLine(date),
               QStringLiteral("WWW-Authenticate: Basic realm=") + quoted(realm),
               QStringLiteral("Connection: Close"), lengthLine(body.size()), htmlType() })
        + body;
}

} // namespace httpresponse
