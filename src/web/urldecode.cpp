/*
 * Decodes percent and plus escapes into ANSI bytes in one pass over the text. A malformed escape
 * does not stop the decoding: what can be read of it is kept and the pass goes on.
 */
#include "web/urldecode.h"

#include "platform/codepage.h"

namespace
{
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}
} // namespace

int URLDecode(const QString &text, QByteArray &bytes)
{
    if (text.isEmpty())
        return 0;
    QByteArray out;
    // Each step appends at most one byte for the characters it consumes, so this size suffices.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            const int high = i + 1 < text.size() ? hexValue(text.at(i + 1)) : -1;
            if (high < 0) {
                out.append('%');
                i += 1;
                continue;
            }
            const int low = i + 2 < text.size() ? hexValue(text.at(i + 2)) : -1;
            // One hex digit alone still makes a byte: "%4G" gives the byte 4, then G is read as
            // itself, while "%41" gives 4 * 16 + 1 = 65.
            if (low < 0) {
                out.append(static_cast<char>(high));
                i += 2;
            } else {
                out.append(static_cast<char>(high * 16 + low));
                i += 3;
            }
            continue;
        }
        if (c == QLatin1Char('+')) {
            out.append(' ');
        } else if (c.unicode() < 0x80) {
            out.append(static_cast<char>(c.unicode()));
        } else {
            // A character that takes two ANSI bytes is dropped.
            if (const std::optional<char> ansi = codepage::singleByte(c))
                out.append(*ansi);
        }
        i += 1;
    }
    bytes = out;
    return static_cast<int>(out.size());
}

QString urlDecodedText(const QString &text)
{
    // Starts empty, because URLDecode does not write to it for an empty text.
    QByteArray bytes;
    URLDecode(text, bytes);
    return codepage::fromAnsi(bytes);
}
