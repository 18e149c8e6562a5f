#pragma once

#include "web/pagebytes.h"

#include <QString>

// Stored and received text made safe to stand in HTML content and in quoted
// attribute values. Text without & < > " ' comes back unchanged.
QString htmlEscape(const QString &text);

// As htmlEscape, and every character that the page's code page cannot carry is
// written as a decimal character reference: the browser shows the character
// itself, not a look-alike or "?", and a form sends it back as that reference.
QString htmlEscapeExact(const QString &text);

// What a browser's form sends back, once decoded, for a value that the page wrote
// through htmlEscapeExact. A Shift_JIS form writes a character that it cannot
// encode as a decimal character reference ("&#12316;"), but best-fits three of
// them: "¥" comes back as "\", "‾" as "~" and "−" as "－". So different texts may
// come back alike.
QString formEcho(const QString &text);

// A page built line by line straight into its ANSI bytes; every line ends with CR LF.
class PageText : public PageBytes
{
public:
    explicit PageText(qsizetype expectedBytes = 16 * 1024)
        : PageBytes(expectedBytes)
    {
    }

    // The parts of one line, appended in turn (see PageBytes::append).
    template <typename... Parts> void line(const Parts &...parts)
    {
        (append(parts), ...);
        m_bytes.append("\r\n", 2);
    }
    // Lines 1 to 7 of every page: html, head with the code page and title, body.
    void head(QStringView title);
    // The last two lines of every page.
    void foot();
};
