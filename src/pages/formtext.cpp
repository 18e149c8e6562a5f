#include "pages/formtext.h"

#include "platform/codepage.h"
#include "web/urldecode.h"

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
