#include "pages/formtext.h"

#include "core/presetids.h"
#include "platform/codepage.h"
#include "web/urldecode.h"

#include <array>

namespace
{

bool doubleByte(QChar ch)
{
    return ch.unicode() >= 0x80 && codepage::isDoubleByte(ch);
}

QString valueAt(const QString &formText, qsizetype keyAt, qsizetype keyLength)
{
    const qsizetype start = keyAt + keyLength;
    const qsizetype end = formText.indexOf(QLatin1Char('&'), keyAt);
    return end < 0 ? formText.mid(start) : formText.mid(start, end - start);
}

// Where the values of keys met in text order end: the next "&" at or after the
// key, or the end of the text. Each "&" is looked for once.
class ValueEnds
{
public:
    explicit ValueEnds(const QString &text)
        : m_text(text)
    {
    }
    // keyAt must not decrease from one call to the next.
    qsizetype after(qsizetype keyAt)
    {
        if (m_next < keyAt) {
            m_next = m_text.indexOf(QLatin1Char('&'), keyAt);
            if (m_next < 0)
                m_next = m_text.size();
        }
        return m_next;
    }

private:
    const QString &m_text;
    qsizetype m_next = -1;
};

// A list of values. Values that do not overlap take no more room together than
// the form text that holds them; values that do (each holding the next key, as a
// hostile form may) end the list there, so that the list never outgrows the form
// text.
class ValueList
{
public:
    explicit ValueList(const QString &formText)
        : m_limit(formText.size())
    {
    }
    bool append(QStringView value)
    {
        if (m_values.size() >= MaxListValues || m_size + value.size() + 1 > m_limit)
            return false;
        m_values.append(value.toString());
        m_size += value.size() + 1;
        return true;
    }
    const QStringList &values() const { return m_values; }
    // The values, each followed by ",".
    QString text() const
    {
        QString list;
        list.reserve(m_size);
        for (const QString &value : m_values) {
            list += value;
            list += QLatin1Char(',');
        }
        return list;
    }

private:
    qsizetype m_limit;
    qsizetype m_size = 0;
    QStringList m_values;
};

// Every value of a multi-valued key in text order; a key found inside another's
// value counts too.
QString allValues(const QString &formText, const QString &key)
{
    const QString needle = key + QLatin1Char('=');
    ValueEnds ends(formText);
    ValueList list(formText);
    for (qsizetype at = formText.indexOf(needle); at >= 0; at = formText.indexOf(needle, at + 1)) {
        const qsizetype start = at + needle.size();
        if (!list.append(QStringView(formText).mid(start, ends.after(at) - start)))
            break;
    }
    return list.text();
}

} // namespace

QString DecodeFormValue(const QString &text)
{
    QString result;
    qsizetype runStart = 0;
    while (runStart < text.size()) {
        const bool doubleRun = doubleByte(text.at(runStart));
        qsizetype runEnd = runStart + 1;
        while (runEnd < text.size() && doubleByte(text.at(runEnd)) == doubleRun)
            ++runEnd;
        const QString run = text.mid(runStart, runEnd - runStart);
        result += doubleRun ? run : urlDecodedText(run);
        runStart = runEnd;
    }
    return result;
}

QString formValue(const QString &formText, const QString &key)
{
    const QString needle = key + QLatin1Char('=');
    const qsizetype at = formText.indexOf(needle);
    if (at < 0)
        return {};
    return valueAt(formText, at, needle.size());
}

PageForm readPageForm(const PageRequest &request)
{
    const QString &target = request.target;
    const QString decodedTarget
        = target.contains(QLatin1Char('%')) ? DecodeFormValue(target) : target;
    const qsizetype query = decodedTarget.indexOf(QLatin1Char('?'));
    const auto withoutLineEnd = [](QString text) {
        if (text.endsWith(QLatin1String("\r\n")))
            text.chop(2);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        return text;
    };
    PageForm form;
    if (request.crossSite) {
        // No tuning, storing or deleting for another site: its form is not read.
    } else if (query < 0 || !request.body.isEmpty()) {
        form.formText = withoutLineEnd(DecodeFormValue(request.body));
        form.sentForm = withoutLineEnd(request.body);
    } else {
        form.formText = decodedTarget.mid(query + 1);
        const qsizetype sentQuery = target.indexOf(QLatin1Char('?'));
        if (sentQuery >= 0)
            form.sentForm = target.mid(sentQuery + 1);
    }
    QString path = query < 0 ? decodedTarget : decodedTarget.left(query);
    if (!path.right(4).startsWith(QLatin1Char('.')))
        path += QLatin1String("/default.asp");
    form.path = path.toLower();
    return form;
}

QStringList formValues(const QString &formText, const QStringList &keys)
{
    QStringList values;
    for (const QString &key : keys)
        values.append(formValue(formText, key));
    return values;
}

QStringList presetValues(const QString &formText, const QString &suffix)
{
    QStringList values;
    for (int i = 0; i < PresetCount; ++i)
        values.append(formValue(formText, presetField(i) + suffix));
    return values;
}

QStringList reservesValues(const QString &formText)
{
    static const QStringList keys = { QStringLiteral("B1"), QStringLiteral("R1"),
        QStringLiteral("R2"), QStringLiteral("Year"), QStringLiteral("Month"),
        QStringLiteral("Date"), QStringLiteral("D0"), QStringLiteral("D1"), QStringLiteral("D2"),
        QStringLiteral("D3"), QStringLiteral("D4"), QStringLiteral("D5"), QStringLiteral("D6"),
        QStringLiteral("Hour"), QStringLiteral("Min"), QStringLiteral("HourE"),
        QStringLiteral("MinE") };
    QStringList values = formValues(formText, keys);
    values.append(allValues(formText, QStringLiteral("Reserve")));
    values.append(formValue(formText, QStringLiteral("T1")));
    return values;
}

// A number counts wherever "C<number>=" stands in the text; one pass finds the
// first of each. The values are cut at "&" before they are decoded, so that a
// name holding an escaped "&" stays whole.
QStringList tickedFiles(const QString &sentForm)
{
    constexpr int Last = MaxListValues;
    struct Span {
        qsizetype start = -1;
        qsizetype end = -1;
    };
    std::array<Span, Last + 1> first;
    ValueEnds ends(sentForm);
    for (qsizetype at = sentForm.indexOf(QLatin1Char('C')); at >= 0;
         at = sentForm.indexOf(QLatin1Char('C'), at + 1)) {
        qsizetype end = at + 1;
        int number = 0;
        while (end < sentForm.size() && end - at <= 4 && sentForm.at(end).isDigit()
            && sentForm.at(end).unicode() < 0x80) {
            number = number * 10 + (sentForm.at(end).unicode() - '0');
            ++end;
        }
        const bool written = end > at + 1 && sentForm.at(at + 1) != QLatin1Char('0');
        if (written && number <= Last && end < sentForm.size()
            && sentForm.at(end) == QLatin1Char('=') && first[number].start < 0)
            first[number] = { end + 1, ends.after(at) };
    }
    ValueList list(sentForm);
    for (int n = 1; n <= Last; ++n) {
        const Span &span = first[n];
        if (span.start >= 0
            && !list.append(DecodeFormValue(sentForm.mid(span.start, span.end - span.start))))
            break;
    }
    return list.values();
}
