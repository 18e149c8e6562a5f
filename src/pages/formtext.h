#pragma once

#include <QString>

// Decodes form text: runs of double-byte characters are kept as they are, every
// other run goes through URL decoding in the ANSI code page.
QString DecodeFormValue(const QString &text);

// The value of key K in a decoded form text: after the first "K=" (exact case,
// anywhere) up to the next "&" or the end; empty when K= does not occur.
QString formValue(const QString &formText, const QString &key);
