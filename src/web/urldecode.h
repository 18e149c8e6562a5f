#pragma once

#include <QByteArray>
#include <QString>

// Percent and plus decoding of request paths and form values. Decodes the text
// into bytes (read back as text in the ANSI code page by the caller) and
// returns their number. An empty text leaves the bytes untouched and gives 0.
int URLDecode(const QString &text, QByteArray &bytes);

// URLDecode read back as text in the ANSI code page.
QString urlDecodedText(const QString &text);
