#include "web/urldecode.h"

#include "platform/codepage.h"

namespace
{

int hexValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

QString URLDecode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = text.at(i);
        if (ch == u'%') {
            const int high = i + 1 < n ? hexValue(text.at(i + 1)) : -1;
            if (high < 0) {
                bytes.append('%');
                i += 1;
                continue;
            }
            const int low = i + 2 < n ? hexValue(text.at(i + 2)) : -1;
            if (low < 0) {
                bytes.append(char(high));
                i += 2;
            } else {
                bytes.append(char(high * 16 + low));
                i += 3;
            }
        } else if (ch == u'+') {
            bytes.append(' ');
            i += 1;
        } else if (ch.unicode() < 0x80) {
            bytes.append(char(ch.unicode()));
            i += 1;
        } else {
            const QByteArray ansi = codepage::toAnsi(QString(ch));
            if (ansi.size() == 1)
                bytes.append(ansi);
            i += 1;
        }
    }
    return codepage::fromAnsi(bytes);
}
