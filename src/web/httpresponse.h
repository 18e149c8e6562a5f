#pragma once

#include <QByteArray>
#include <QString>

class PageBytes;

// The answers of the web server, each a whole head (lines ending in CR LF, an
// empty line) and, where it has one, the body. Lengths count ANSI bytes.
namespace httpresponse
{

// In ANSI bytes, as sent: the head goes into the room the page keeps in front.
QByteArray pageAnswer(const QString &date, PageBytes &&page);
// Leads to the root of the named host; carries no Date line.
QString redirectAnswer(const QString &host);
// The head of a file answer: 200 for the whole file, 206 from a start byte on.
QString fileHead(const QString &date, const QString &path, qint64 size, qint64 start);
// A start at or beyond the end of the file.
QString rangeNotSatisfiableAnswer(const QString &date, qint64 size);
QString notFoundAnswer(const QString &date);
QString refusalAnswer(const QString &date, const QString &realm);

QString AccessDeniedPage();
// The content-type lines of a file, by the end of its path.
QString contentTypeLines(const QString &path);

} // namespace httpresponse
