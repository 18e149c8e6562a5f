#pragma once

#include <QByteArray>
#include <QString>

// Reading a gathered request. Markers are searched in the lower-cased text and
// the pieces are cut from the text as received, so they keep their case.
namespace httprequest
{

// Whether the bytes gathered on a connection hold a whole request: a POST once
// its body holds at least one byte and at least Content-Length bytes, any
// other request once it ends with an empty line.
bool isComplete(const QByteArray &raw);

// The value of the first "host:" header line; found is false when there is none.
QString hostValue(const QString &request, bool *found);

// Standard Base64 decoding, read as text in the ANSI code page; the empty text
// when the token is no valid Base64.
QString DecBase64(const QString &token);

struct Credentials {
    QString user;
    QString password;
};
// The Basic credentials of the Authorization header; found is false when the
// request has no Authorization header. A token without ":" gives two empty texts.
Credentials basicCredentials(const QString &request, bool *found);

struct Target {
    QString path; // as sent: with its query, not decoded
    QString postBody; // the trimmed body of a POST, empty otherwise
};
Target target(const QString &request);

enum class Kind { Page, Redirect, File };
Kind classify(const QString &path, bool redirectWindowOpen);

// The first byte asked for by a "Range:" header; 0 without a usable one.
qint64 rangeStart(const QString &request);

// Leading and trailing spaces removed (not tabs or line ends).
QString trimSpaces(const QString &text);

} // namespace httprequest
