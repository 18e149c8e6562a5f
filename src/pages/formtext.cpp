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

QStringView rawValueAt(const QString &sent, qsizetype keyAt, qsizetype keyLength)
{
    const qsizetype start = keyAt + keyLength;
    const qsizetype end = sent.indexOf(QLatin1Char('&'), keyAt);
    return end < 0 ? QStringView(sent).mid(start) : QStringView(sent).mid(start, end - start);
}

QString decoded(const FormText &form, QStringView raw)
{
    return form.escaped ? DecodeFormValue(raw.toString()) : raw.toString();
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
// value counts too. A decoded value is never longer than it was sent.
QString allValues(const FormText &form, const QString &key)
{
    const QString &sent = form.sent;
    const QString needle = key + QLatin1Char('=');
    ValueEnds ends(sent);
    ValueList list(sent);
    for (qsizetype at = sent.indexOf(needle); at >= 0; at = sent.indexOf(needle, at + 1)) {
        const qsizetype start = at + needle.size();
        if (!list.append(decoded(form, QStringView(sent).mid(start, ends.after(at) - start))))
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

QString formValue(const FormText &form, const QString &key)
{
    const QString needle = key + QLatin1Char('=');
    const qsizetype at = form.sent.indexOf(needle);
    if (at < 0)
        return {};
    return decoded(form, rawValueAt(form.sent, at, needle.size()));
}

// Where the query of a target begins: its first "?", sent as it is or escaped as
// "%3F" (the first "?" of the decoded target); -1 without one. markLength is the
// length of that mark as sent.
qsizetype queryMark(const QString &target, qsizetype &markLength)
{
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target.at(i) == QLatin1Char('?')) {
            markLength = 1;
            return i;
        }
        if (target.at(i) == QLatin1Char('%') && i + 2 < target.size()
            && target.at(i + 1) == QLatin1Char('3')
            && (target.at(i + 2) == QLatin1Char('F') || target.at(i + 2) == QLatin1Char('f'))) {
            markLength = 3;
            return i;
        }
    }
    return -1;
}

PageForm readPageForm(const PageRequest &request)
{
    const QString &target = request.target;
    qsizetype markLength = 0;
    const qsizetype query = queryMark(target, markLength);
    const auto withoutLineEnd = [](QString text) {
        if (text.endsWith(QLatin1String("\r\n")))
            text.chop(2);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        return text;
    };
    PageForm page;
    if (request.crossSite) {
        // No tuning, storing or deleting for another site: its form is not read.
    } else if (query < 0 || !request.body.isEmpty()) {
        page.form = FormText(withoutLineEnd(request.body));
    } else {
        page.form = FormText(target.mid(query + markLength), target.contains(QLatin1Char('%')));
    }
    const QString sentPath = query < 0 ? target : target.left(query);
    QString path = sentPath.contains(QLatin1Char('%')) ? DecodeFormValue(sentPath) : sentPath;
    if (!path.right(4).startsWith(QLatin1Char('.')))
        path += QLatin1String("/default.asp");
    page.path = path.toLower();
    return page;
}

QStringList formValues(const FormText &form, const QStringList &keys)
{
    QStringList values;
    for (const QString &key : keys)
        values.append(formValue(form, key));
    return values;
}

QStringList presetValues(const FormText &form, const QString &suffix)
{
    QStringList values;
    for (int i = 0; i < PresetCount; ++i)
        values.append(formValue(form, presetField(i) + suffix));
    return values;
}

QStringList reservesValues(const FormText &form)
{
    static const QStringList keys = { QStringLiteral("B1"), QStringLiteral("R1"),
        QStringLiteral("R2"), QStringLiteral("Year"), QStringLiteral("Month"),
        QStringLiteral("Date"), QStringLiteral("D0"), QStringLiteral("D1"), QStringLiteral("D2"),
        QStringLiteral("D3"), QStringLiteral("D4"), QStringLiteral("D5"), QStringLiteral("D6"),
        QStringLiteral("Hour"), QStringLiteral("Min"), QStringLiteral("HourE"),
        QStringLiteral("MinE") };
    QStringList values = formValues(form, keys);
    values.append(allValues(form, QStringLiteral("Reserve")));
    values.append(formValue(form, QStringLiteral("T1")));
    return values;
}

// A number counts wherever "C<number>=" stands in the text; one pass finds the
// first of each.
TickedFiles tickedFiles(const FormText &form)
{
    const QString &sent = form.sent;
    constexpr int Last = MaxListValues;
    struct Span {
        qsizetype start = -1;
        qsizetype end = -1;
    };
    std::array<Span, Last + 1> first;
    ValueEnds ends(sent);
    for (qsizetype at = sent.indexOf(QLatin1Char('C')); at >= 0;
         at = sent.indexOf(QLatin1Char('C'), at + 1)) {
        qsizetype end = at + 1;
        int number = 0;
        while (end < sent.size() && end - at <= 4 && sent.at(end).isDigit()
            && sent.at(end).unicode() < 0x80) {
            number = number * 10 + (sent.at(end).unicode() - '0');
            ++end;
        }
        const bool written = end > at + 1 && sent.at(at + 1) != QLatin1Char('0');
        if (written && number <= Last && end < sent.size() && sent.at(end) == QLatin1Char('=')
            && first[number].start < 0)
            first[number] = { end + 1, ends.after(at) };
    }
    ValueList list(sent);
    TickedFiles ticked;
    for (int n = 1; n <= Last; ++n) {
        const Span &span = first[n];
        if (span.start < 0)
            continue;
        if (!list.append(decoded(form, QStringView(sent).mid(span.start, span.end - span.start))))
            break;
        ticked.boxes.append(n);
    }
    ticked.names = list.values();
    return ticked;
}
