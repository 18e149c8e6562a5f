#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The system's ANSI code page (CP932, Japanese Shift-JIS as Windows maps it).
// Every file, socket, HID and registry edge converts through here.
namespace codepage
{

QByteArray toAnsi(const QString &text);
// Appends the text's ANSI bytes, with no text in between: for building pages.
void appendAnsi(QByteArray &out, QStringView text);
QString fromAnsi(const QByteArray &bytes);

// Byte length of the text in the ANSI code page.
int ansiLength(const QString &text);

// True when the character takes two bytes in the ANSI code page.
bool isDoubleByte(QChar ch);

// True when the code page writes the character as bytes that read back as the
// very same character: not as '?' nor best-fit as a look-alike (U+301C 〜 goes
// out as the bytes of U+FF5E ～). Never true for a surrogate.
bool carries(QChar ch);

// The one ANSI byte of a character that takes one ('?' for a character the code
// page lacks); nothing for a double-byte character. No allocation: for per-character loops.
std::optional<char> singleByte(QChar ch);

} // namespace codepage
