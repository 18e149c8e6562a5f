#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A text of the Basic credentials, read in the ANSI code page and, where the
// credentials' bytes are UTF-8 (as browsers send them), also as UTF-8.
struct CredentialText {
    QString ansi;
    std::optional<QString> utf8;
};

// One request as the server reads it, taken apart once by requestparser::parse.
struct HttpRequest {
    enum class Method { Get, Post, Other };
    Method method = Method::Other;
    // The path as sent: with its query, not decoded; empty for other methods.
    QString target;
    QString path; // target up to its first "?"
    QString query; // target after its first "?"
    // The value of the first "host:" in the request; hasHost is false without one.
    bool hasHost = false;
    QString host;
    // Basic credentials; a token without ":" gives two empty texts. User and
    // password both have a UTF-8 reading or neither has.
    bool hasAuthorization = false;
    CredentialText user;
    CredentialText password;
    // The first byte a "Range:" header asks for; 0 without a usable one.
    qint64 rangeStart = 0;
    QString body; // the trimmed body of a POST, empty otherwise
    // The Origin, Referer and Sec-Fetch-Site header lines, where the request has them.
    bool hasOrigin = false;
    QString origin;
    bool hasReferer = false;
    QString referer;
    bool hasFetchSite = false;
    QString fetchSite;
};

// The bytes of one request as they arrive. Each piece is looked at once: the
// end of the head and the body length are remembered, not searched again.
class RequestGatherer
{
public:
    // Adds a piece; true once the bytes gathered hold a whole request: a POST once
    // its body holds at least one byte and at least Content-Length bytes, any other
    // request once it ends with an empty line.
    bool append(const QByteArray &piece);
    qsizetype size() const { return m_bytes.size(); }
    // The bytes gathered, leaving the gatherer empty.
    QByteArray take();
    void clear() { take(); }

private:
    QByteArray m_bytes;
    qsizetype m_blank = -1; // where the empty line after the head starts
    qint64 m_contentLength = 0;
};

// Reading a gathered request. Markers are searched in the lower-cased text and
// the pieces are cut from the text as received, so they keep their case; the
// first occurrence of a marker counts wherever it stands.
namespace requestparser
{

// Whether the bytes gathered on a connection hold a whole request, by the
// gatherer's rule.
bool isComplete(const QByteArray &raw);

// The request read as text in the ANSI code page and taken apart.
HttpRequest parse(const QByteArray &raw);
HttpRequest parse(const QString &request);

// Standard Base64 (RFC 4648) decoding of a Basic token; no bytes when the token
// holds a character outside the alphabet or misplaced padding. Left-off padding
// is accepted. The caller reads the bytes as text: in the ANSI code page and,
// where they are UTF-8, also as UTF-8.
QByteArray DecBase64(const QString &strE);

enum class Kind { Page, Redirect, File };
Kind classify(const QString &target, bool redirectWindowOpen);

} // namespace requestparser
