/*
 * Gathers the bytes of a request until it is whole, then takes it apart into an HttpRequest.
 * RequestGatherer keeps the position of the head's end and the body length between pieces, and
 * isComplete runs the same rule over bytes given at once. parse turns the bytes into text and lets
 * one helper each fill the credentials, target and body, range and site lines; a missing item
 * keeps its default. classify then sorts a target into page, redirect or file.
 */
#include "web/requestparser.h"

#include "core/trimspaces.h"
#include "platform/codepage.h"

#include <QList>
#include <QStringDecoder>

#include <limits>

namespace requestparser
{
namespace
{
const QString crlf = QStringLiteral("\r\n");

// The leading decimal number of a text, spaces skipped; -1 when there is none.
// Numbers too large for the type come out as its maximum.
qint64 leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i >= text.size() || text.at(i).unicode() < '0' || text.at(i).unicode() > '9')
        return -1;
    qint64 value = 0;
    for (; i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9'; ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Tested before multiplying, so value never overflows: 922337203685477580 may still take
        // the digit 7, which gives the maximum itself, but with 8 the maximum is returned at once.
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

void readCredentials(const QString &request, const QString &lower, HttpRequest &r)
{
    const qsizetype header = lower.indexOf(QLatin1String("authorization:"));
    r.hasAuthorization = header >= 0;
    if (header < 0)
        return;
    const qsizetype basic = lower.indexOf(QLatin1String("basic"), header);
    // Another scheme leaves the token empty; hasAuthorization stays true and all the texts come
    // out empty.
    const QString token = basic < 0 ? QString() : trimSpaces(restOfLine(request, basic + 5));
    const QByteArray bytes = DecBase64(token);
    const auto split = [](const QString &decoded, QString &user, QString &password) {
        // The first colon splits, so a password may hold more of them: "ann:a:b" gives "ann" and
        // "a:b".
        const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return;
        user = decoded.left(colon);
        password = decoded.mid(colon + 1);
    };
    split(codepage::fromAnsi(bytes), r.user.ansi, r.password.ansi);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Converting to QString is what runs the decoder, so hasError has to be asked after this line.
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    const QString asUtf8 = utf8.decode(bytes);
    if (utf8.hasError())
        return;
    // Both readings are created before the split, so they exist together even when the token has
    // no colon.
    r.user.utf8.emplace();
    r.password.utf8.emplace();
    split(asUtf8, *r.user.utf8, *r.password.utf8);
}

qint64 rangeStart(const QString &request)
{
    const qsizetype header = request.indexOf(QLatin1String("Range:"));
    if (header < 0)
        return 0;
    // "Range: bytes=500-999" gives 500; the end position is not read. "bytes=-500" leaves nothing
    // between "=" and "-" and so gives 0.
    const qsizetype equals = request.indexOf(QLatin1Char('='), header);
    const qsizetype dash = equals < 0 ? -1 : request.indexOf(QLatin1Char('-'), equals);
    if (dash < 0)
        return 0;
    // Only a plain number counts; anything else (a suffix range among them) asks for the
    // whole file.
    const QString number = trimSpaces(request.mid(equals + 1, dash - equals - 1));
    if (number.isEmpty())
        return 0;
    for (QChar c : number) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return 0;
    }
    return leadingNumber(number);
}

void readTarget(const QString &request, const QString &lower, HttpRequest &r)
{
    QLatin1String method;
    if (lower.startsWith(QLatin1String("get"))) {
        r.method = HttpRequest::Method::Get;
        method = QLatin1String("get ");
    } else if (lower.startsWith(QLatin1String("post"))) {
        r.method = HttpRequest::Method::Post;
        method = QLatin1String("post ");
    } else {
        // For other methods target and body stay empty, and with them path and query.
        return;
    }
    const qsizetype at = lower.indexOf(method);
    if (at >= 0) {
        // The path ends at the next space, or at the line end of a request line without one.
        const qsizetype from = at + method.size();
        qsizetype end = from;
        while (end < request.size() && request.at(end) != QLatin1Char(' ')
            && request.at(end) != QLatin1Char('\r') && request.at(end) != QLatin1Char('\n'))
            ++end;
        r.target = trimSpaces(request.mid(from, end - from));
    }
    if (r.method == HttpRequest::Method::Post) {
        const qsizetype blank = request.indexOf(QLatin1String("\r\n\r\n"));
        if (blank >= 0)
            r.body = trimSpaces(request.mid(blank + 4));
    }
}

// Origin, Referer and Sec-Fetch-Site are read as whole header lines of the head.
void readSiteLines(const QString &request, HttpRequest &r)
{
    // Cutting at the empty line keeps lines of a POST body from being read as headers.
    const qsizetype blank = request.indexOf(QLatin1String("\r\n\r\n"));
    const QString head = request.left(blank < 0 ? request.size() : blank);
    const QList<QStringView> lines = QStringView(head).split(crlf);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        // The first line of a name wins and later ones are ignored. A header with an empty value
        // still sets its flag. toString copies the value, which has to outlive head.
        const auto take = [&](QLatin1String name, bool &has, QString &value) {
            if (has || !line.startsWith(name, Qt::CaseInsensitive))
                return;
            has = true;
            value = line.mid(name.size()).trimmed().toString();
        };
        take(QLatin1String("origin:"), r.hasOrigin, r.origin);
        take(QLatin1String("referer:"), r.hasReferer, r.referer);
        take(QLatin1String("sec-fetch-site:"), r.hasFetchSite, r.fetchSite);
    }
}
} // namespace

namespace
{
bool isPost(const QByteArray &raw)
{
    return raw.left(4).toLower().startsWith("post");
}

// The Content-Length value of a head (the text before its empty line); 0 without one.
qint64 contentLength(const QByteArray &head)
{
    const QString text = codepage::fromAnsi(head);
    const qsizetype header = text.toLower().indexOf(QLatin1String("content-length:"));
    if (header < 0)
        return 0;
    // leadingNumber gives -1 for a value that does not start with a number; that counts as 0, like
    // a missing header. The 15 is the length of "content-length:".
    return std::max<qint64>(0, leadingNumber(restOfLine(text, header + 15)));
}
} // namespace

QByteArray DecBase64(const QString &strE)
{
    // Checked before toLatin1, which has no defined result for characters outside Latin-1.
    for (QChar c : strE) {
        if (c.unicode() > 0x7F)
            return {};
    }
    const auto result
        = QByteArray::fromBase64Encoding(strE.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

bool isComplete(const QByteArray &raw)
{
    RequestGatherer whole;
    return whole.append(raw);
}

HttpRequest parse(const QByteArray &raw)
{
    return parse(codepage::fromAnsi(raw));
}

HttpRequest parse(const QString &request)
{
    HttpRequest r;
    const QString lower = request.toLower();

    const qsizetype host = lower.indexOf(QLatin1String("host:"));
    // The value needs a closing CR LF; a host line cut off by the end of the text counts as no
    // host.
    const qsizetype hostEnd = host < 0 ? -1 : request.indexOf(crlf, host + 5);
    r.hasHost = hostEnd >= 0;
    if (r.hasHost)
        r.host = trimSpaces(request.mid(host + 5, hostEnd - host - 5));

    readCredentials(request, lower, r);
    readTarget(request, lower, r);
    // Needs the target that readTarget has just filled. "/a.asp?x=1?y" splits at the first "?"
    // into "/a.asp" and "x=1?y".
    const qsizetype query = r.target.indexOf(QLatin1Char('?'));
    r.path = query < 0 ? r.target : r.target.left(query);
    r.query = query < 0 ? QString() : r.target.mid(query + 1);
    r.rangeStart = rangeStart(request);
    readSiteLines(request, r);
    return r;
}

Kind classify(const QString &target, bool redirectWindowOpen)
{
    const QString lower = target.toLower();
    if (lower.endsWith(QLatin1String("asp")) || lower.endsWith(QLatin1String("htm")))
        return Kind::Page;
    const qsizetype asp = lower.indexOf(QLatin1String(".asp"));
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    // The query must follow ".asp" directly: in "/list.asp?d=1" the marker is at 5 and the "?" at
    // 9.
    if (asp >= 0 && query == asp + 4)
        return Kind::Page;
    // A dot among the last four characters counts as an extension: "/a.mp3" is a file, while "/"
    // and "/music" lead to a redirect, or to a page while the window is open.
    const bool noExtension = !target.right(4).contains(QLatin1Char('.'));
    if (noExtension)
        return redirectWindowOpen ? Kind::Page : Kind::Redirect;
    return Kind::File;
}

} // namespace requestparser

bool RequestGatherer::append(const QByteArray &piece)
{
    const qsizetype before = m_bytes.size();
    m_bytes.append(piece);
    if (m_blank < 0) {
        // The four-byte marker may be split between pieces, with up to three bytes already here.
        // With 100 bytes gathered before, the search starts at 97.
        m_blank = m_bytes.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
        if (m_blank >= 0)
            m_contentLength = requestparser::contentLength(m_bytes.left(m_blank + 2));
    }
    if (!requestparser::isPost(m_bytes))
        return m_bytes.endsWith("\r\n\r\n");
    if (m_blank < 0)
        return false;
    // With the empty line at 80 the body starts at 84, so 94 gathered bytes hold 10 of the body.
    const qint64 bodyBytes = m_bytes.size() - (m_blank + 4);
    return bodyBytes >= 1 && bodyBytes >= m_contentLength;
}

QByteArray RequestGatherer::take()
{
    // Both remembered values belong to the bytes handed out; kept, they would be applied to the
    // next request.
    m_blank = -1;
    m_contentLength = 0;
    return std::exchange(m_bytes, {});
}
