#pragma once

#include <QString>

// Stored and received text made safe to stand in HTML content and in quoted
// attribute values. Text without & < > " ' comes back unchanged.
QString htmlEscape(const QString &text);

// A page built line by line; every line ends with CR LF.
class PageText
{
public:
    PageText() { m_text.reserve(16 * 1024); }
    // The parts of one line, appended in turn (QString, QLatin1String, QStringView, QChar).
    template <typename... Parts> void line(const Parts &...parts)
    {
        (m_text.append(parts), ...);
        m_text.append(QLatin1String("\r\n"));
    }
    // Lines 1 to 7 of every page: html, head with the code page and title, body.
    void head(const QString &title);
    // The last two lines of every page.
    void foot();

    const QString &text() const { return m_text; }

private:
    QString m_text;
};
