#pragma once

#include <QString>

// Percent and plus decoding of a request path or form text. "%" with two hex
// digits gives that byte, "%" with one hex digit gives that digit's value, any
// other "%" stays; "+" gives a space; a character of one ANSI byte gives that
// byte and a double-byte character is dropped. The bytes are read back as text
// in the ANSI code page.
QString URLDecode(const QString &text);
