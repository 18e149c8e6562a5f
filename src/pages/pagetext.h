#pragma once

#include <QString>

// Stored and received text made safe to stand in HTML content and in quoted
// attribute values. Text without & < > " ' comes back unchanged.
QString htmlEscape(const QString &text);

// A page built line by line; every line ends with CR LF.
class PageText
{
public:
    void line(const QString &text)
    {
        m_text += text;
        m_text += QLatin1String("\r\n");
    }
    // Lines 1 to 7 of every page: html, head with the code page and title, body.
    void head(const QString &title);
    // The last two lines of every page.
    void foot();

    const QString &text() const { return m_text; }

private:
    QString m_text;
};
