/*
 * Escapes text for a page and writes the lines that open and close it. The escapers build on each
 * other: htmlEscape deals with markup characters, htmlEscapeExact adds references for what the
 * code page lacks, and formEcho works out the text that a browser returns, so that a submitted
 * value can be matched to the text it was made from.
 */
#include "pages/pagetext.h"

#include "platform/codepage.h"

#include <algorithm>

namespace
{

// Calls out(code point, carried) for each character of text; a surrogate pair is
// one character, which the code page never carries.
template <typename Out> void eachCharacter(const QString &text, Out out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // The bounds test keeps a high surrogate at the end of the text from reading past it; a
        // lone surrogate takes the else branch as a single unit.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out(QChar::surrogateToUcs4(ch, text.at(i + 1)), false);
            ++i;
        } else {
            out(char32_t(ch.unicode()), codepage::carries(ch));
        }
    }
}

void appendReference(QString &out, char32_t codePoint)
{
    out += QLatin1String("&#");
    out += QString::number(quint32(codePoint));
    out += QLatin1Char(';');
}

bool allCarried(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return codepage::carries(ch); });
}

} // namespace

QString htmlEscape(const QString &text)
{
    const auto special = [](QChar ch) {
        const char16_t u = ch.unicode();
        return u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\'';
    };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

QString htmlEscapeExact(const QString &text)
{
    // Markup goes first: escaped after the references, "&#12316;" would turn into "&amp;#12316;"
    // and the browser would show the reference instead of the character.
    const QString escaped = htmlEscape(text);
    if (allCarried(escaped))
        return escaped;
    QString out;
    out.reserve(escaped.size() + 16);
    eachCharacter(escaped, [&](char32_t codePoint, bool carried) {
        if (carried)
            out += QChar(char16_t(codePoint));
        else
            appendReference(out, codePoint);
    });
    return out;
}

// Leaves out htmlEscape, since the browser undoes that before it sends. A name that spells out
// "&#12316;" therefore comes back the same as one holding U+301C, and callers must expect such
// ties.
QString formEcho(const QString &text)
{
    if (allCarried(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    eachCharacter(text, [&](char32_t codePoint, bool carried) {
        if (carried)
            out += QChar(char16_t(codePoint));
        else if (codePoint == U'\u00A5')
            out += QLatin1Char('\\');
        else if (codePoint == U'\u203E')
            out += QLatin1Char('~');
        else if (codePoint == U'\u2212')
            out += QChar(u'\uFF0D');
        else
            appendReference(out, codePoint);
    });
    return out;
}

// The title is written as given, so a caller has to escape any markup in it beforehand.
void PageText::head(QStringView title)
{
    line(QLatin1String("<html>"));
    line(QLatin1String("<head>"));
    line(QLatin1String("<meta http-equiv='Content-Language' content='ja'>"));
    // Has to name the encoding of the bytes that PageText appends, since the browser decodes the
    // page and encodes its forms by it.
    line(QLatin1String("<meta http-equiv='Content-Type' content='text/html; charset=shift_jis'>"));
    line(QLatin1String("<title>"), title, QLatin1String("</title>"));
    line(QLatin1String("</head>"));
    line(QLatin1String("<body vlink=\"#0000FF\" bgcolor=\"#C0C0C0\">"));
}

void PageText::foot()
{
    line(QLatin1String("</body>"));
    line(QLatin1String("</html>"));
}
