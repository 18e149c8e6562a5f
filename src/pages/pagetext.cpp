#include "pages/pagetext.h"

#include <algorithm>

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

void PageText::head(QStringView title)
{
    line(QLatin1String("<html>"));
    line(QLatin1String("<head>"));
    line(QLatin1String("<meta http-equiv='Content-Language' content='ja'>"));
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
