#pragma once

#include <QByteArray>
#include <QString>

// The system's ANSI code page (CP932, Japanese Shift-JIS as Windows maps it).
// Every file, socket, HID and registry edge converts through here.
namespace codepage
{

QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);

// Byte length of the text in the ANSI code page.
int ansiLength(const QString &text);

// True when the character takes two bytes in the ANSI code page.
bool isDoubleByte(QChar ch);

} // namespace codepage
