#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// A page in the bytes it is sent in (the ANSI code page), built in one buffer
// that keeps room in front for the answer's head, so that the head goes before
// the page without copying the page.
class PageBytes
{
public:
    // Enough for the page answer's head (status, Server, Date, Content-Length, type).
    static constexpr qsizetype HeadRoom = 192;

    explicit PageBytes(qsizetype expectedBytes = 0);

    // Text, in the ANSI code page.
    void append(QStringView text);
    void append(const QString &text) { append(QStringView(text)); }
    void append(QChar ch) { append(QStringView(&ch, 1)); }
    // ASCII text, taken byte for byte.
    void append(QLatin1StringView ascii) { m_bytes.append(ascii.data(), ascii.size()); }
    // Bytes already in the ANSI code page.
    void append(QByteArrayView ansi) { m_bytes.append(ansi.data(), ansi.size()); }
    void append(const QByteArray &ansi) { m_bytes.append(ansi); }
    void appendNumber(qint64 n);
    // Room for this many more bytes without growing again.
    void reserveMore(qsizetype bytes) { m_bytes.reserve(m_bytes.size() + bytes); }

    // The page as sent.
    QByteArrayView bytes() const { return QByteArrayView(m_bytes).sliced(HeadRoom); }
    qsizetype size() const { return m_bytes.size() - HeadRoom; }
    bool isEmpty() const { return size() == 0; }

    // The whole buffer, head room first; the page is left empty.
    QByteArray takeBuffer();

protected:
    QByteArray m_bytes;
};
