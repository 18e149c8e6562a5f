/*
 * Collects a page in one byte buffer whose first HeadRoom bytes are reserved for the head; the
 * constructor and takeBuffer both set up that room, which size and bytes rely on.
 */
#include "web/pagebytes.h"

#include "platform/codepage.h"

#include <charconv>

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
    // The longest qint64 takes 20 characters with its sign, so to_chars cannot run out of room.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
    m_bytes.append(digits, end.ptr - digits);
}

QByteArray PageBytes::takeBuffer()
{
    QByteArray buffer = std::move(m_bytes);
    m_bytes = QByteArray(HeadRoom, '\0');
    return buffer;
}
