/*
 * Takes an HTTP request apart by searching its text, without building a list of headers.
 * isComplete works on the raw bytes and tells whether enough have arrived; the other functions
 * take the request as text, or a part of it, and can be called in any order, since they share no
 * state. Most searches run on a lower-case copy while the value is cut from the original, so its
 * case survives. Missing or malformed parts come out as empty values, 0 or a cleared found flag.
 */
#include "web/httprequest.h"

#include "platform/codepage.h"

#include <limits>

namespace httprequest
{
namespace
{
const QString crlf = QStringLiteral("\r\n");

// The leading decimal number of a text, spaces skipped; -1 when there is none.
// Numbers too large for the type come out as its maximum.
qint64 leadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    // isDigit also accepts the digits of other scripts, which lie above '9' and are turned away
    // here.
    if (i >= text.size() || !text.at(i).isDigit() || text.at(i).unicode() > '9')
        return -1;
    qint64 value = 0;
    for (; i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9'; ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Tested before multiplying, because signed overflow is undefined: the limit holds exactly
        // when value * 10 + digit still fits.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

// The text after a marker up to the next line end (or the end of the text).
QString restOfLine(const QString &request, qsizetype from)
{
    const qsizetype end = request.indexOf(crlf, from);
    return request.mid(from, end < 0 ? -1 : end - from);
}
} // namespace

QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

bool isComplete(const QByteArray &raw)
{
    if (!raw.left(4).toLower().startsWith("post"))
        return raw.endsWith("\r\n\r\n");
    const qsizetype blank = raw.indexOf("\r\n\r\n");
    if (blank < 0)
        return false;
    const qint64 bodyBytes = raw.size() - (blank + 4);
    // A POST needs at least one body byte, whatever length it announces.
    if (bodyBytes < 1)
        return false;
    // The cut keeps the line end of the last header, and leaves the body out so that its text
    // cannot pass for a header.
    const QString request = codepage::fromAnsi(raw.left(blank + 2));
    const qsizetype header = request.toLower().indexOf(QLatin1String("content-length:"));
    qint64 length = 0;
    // A missing or unreadable number counts as 0, so one body byte is then enough. With
    // "Content-Length: 5", four bytes still wait and five complete the request.
    if (header >= 0)
        length = std::max<qint64>(0, leadingNumber(restOfLine(request, header + 15)));
    return bodyBytes >= length;
}

QString hostValue(const QString &request, bool *found)
{
    const qsizetype at = request.toLower().indexOf(QLatin1String("host:"));
    // The value counts only once its line has ended; a host cut off in the middle is reported as
    // not found.
    const qsizetype end = at < 0 ? -1 : request.indexOf(crlf, at + 5);
    *found = end >= 0;
    return *found ? trimSpaces(request.mid(at + 5, end - at - 5)) : QString();
}

QString DecBase64(const QString &token)
{
    for (QChar c : token) {
        // Checked before toLatin1, which would replace characters it cannot hold.
        if (c.unicode() > 0x7F)
            return {};
    }
    const auto result
        = QByteArray::fromBase64Encoding(token.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    return codepage::fromAnsi(*result);
}

Credentials basicCredentials(const QString &request, bool *found)
{
    const QString lower = request.toLower();
    // found tells only that the header is there; the credentials may still be empty, when the
    // token does not decode or holds no colon.
    const qsizetype header = lower.indexOf(QLatin1String("authorization:"));
    *found = header >= 0;
    if (header < 0)
        return {};
    const qsizetype basic = lower.indexOf(QLatin1String("basic"), header);
    const QString token = basic < 0 ? QString() : trimSpaces(restOfLine(request, basic + 5));
    const QString decoded = DecBase64(token);
    const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    // The first colon separates, so a password may contain more: "user:a:b" gives "user" and
    // "a:b".
    return { decoded.left(colon), decoded.mid(colon + 1) };
}

Target target(const QString &request)
{
    const QString lower = request.toLower();
    QLatin1String method;
    if (lower.startsWith(QLatin1String("get")))
        method = QLatin1String("get ");
    else if (lower.startsWith(QLatin1String("post")))
        method = QLatin1String("post ");
    else
        return {};
    Target t;
    // "GET /a.asp HTTP/1.1" has its method at 0, so the path starts at 4 and ends before the next
    // space: "/a.asp".
    const qsizetype at = lower.indexOf(method);
    if (at >= 0) {
        // The path ends at the next space, or at the line end of a request line without one.
        const qsizetype from = at + method.size();
        qsizetype end = from;
        while (end < request.size() && request.at(end) != QLatin1Char(' ')
            && request.at(end) != QLatin1Char('\r') && request.at(end) != QLatin1Char('\n'))
            ++end;
        t.path = trimSpaces(request.mid(from, end - from));
    }
    if (method == QLatin1String("post ")) {
        const qsizetype blank = request.indexOf(QLatin1String("\r\n\r\n"));
        if (blank >= 0)
            t.postBody = trimSpaces(request.mid(blank + 4));
    }
    return t;
}

Kind classify(const QString &path, bool redirectWindowOpen)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String("asp")) || lower.endsWith(QLatin1String("htm")))
        return Kind::Page;
    const qsizetype asp = lower.indexOf(QLatin1String(".asp"));
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    // The query must follow the extension directly: in "/list.asp?x=1", ".asp" is at 5 and "?" at
    // 9.
    if (asp >= 0 && query == asp + 4)
        return Kind::Page;
    // The last four characters decide: "/a.wma" has an extension, while one longer than three
    // letters counts as none.
    const bool noExtension = !path.right(4).contains(QLatin1Char('.'));
    if (noExtension)
        return redirectWindowOpen ? Kind::Page : Kind::Redirect;
    return Kind::File;
}

qint64 rangeStart(const QString &request)
{
    const qsizetype header = request.indexOf(QLatin1String("Range:"));
    if (header < 0)
        return 0;
    const qsizetype equals = request.indexOf(QLatin1Char('='), header);
    const qsizetype dash = equals < 0 ? -1 : request.indexOf(QLatin1Char('-'), equals);
    if (dash < 0)
        return 0;
    // Only a plain number counts; anything else (a suffix range among them) asks for the whole
    // file.
    const QString number = trimSpaces(request.mid(equals + 1, dash - equals - 1));
    // "bytes=500-" gives 500; "bytes=-500" leaves nothing before the dash and gives 0.
    if (number.isEmpty() || leadingNumber(number) < 0)
        return 0;
    // leadingNumber stops at the first other character and would take "12x" as 12, so the whole
    // text is checked here.
    for (QChar c : number) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return 0;
    }
    // Too large a number comes out as the type's maximum, so the result can lie beyond the end of
    // the file.
    return leadingNumber(number);
}

} // namespace httprequest
