#include "web/pagebytes.h"

#include "platform/codepage.h"

PageBytes::PageBytes(qsizetype expectedBytes)
{
    m_bytes.reserve(HeadRoom + expectedBytes);
    m_bytes.resize(HeadRoom);
}

void PageBytes::append(QStringView text)
{
    codepage::appendAnsi(m_bytes, text);
}

void PageBytes::appendNumber(qint64 n)
{
    char digits[24];
    char *end = digits + sizeof digits;
    char *at = end;
    const bool negative = n < 0;
    quint64 rest = negative ? 0 - quint64(n) : quint64(n);
    do {
        *--at = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        *--at = '-';
    m_bytes.append(at, end - at);
}

QByteArray PageBytes::takeBuffer()
{
    QByteArray buffer = std::move(m_bytes);
    m_bytes = QByteArray(HeadRoom, '\0');
    return buffer;
}
