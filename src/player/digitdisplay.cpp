/*
 * Cuts the leading number out of a frequency text and fills the display places from its last digit
 * backwards.
 */
#include "player/digitdisplay.h"

std::array<FrequencyGlyph, 4> frequencyGlyphs(const QString &strFreq)
{
    std::array<FrequencyGlyph, 4> places {};
    qsizetype start = 0;
    while (start < strFreq.size() && strFreq.at(start) == QLatin1Char(' '))
        ++start;
    qsizetype end = start;
    bool seenPoint = false;
    while (end < strFreq.size()) {
        const QChar c = strFreq.at(end);
        if (c == QLatin1Char('.') && !seenPoint)
            seenPoint = true;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        ++end;
    }
    const QString number = strFreq.mid(start, end - start);
    // Refusing a leading point also keeps the step back over a point below from going before index
    // 0.
    if (number.startsWith(QLatin1Char('.')) || number.size() - (seenPoint ? 1 : 0) > 4)
        return places;

    int place = 0;
    // "80.5" gives 5, then 0 with its point, then 8, and leaves place 3 blank.
    for (qsizetype i = number.size() - 1; i >= 0; --i) {
        bool point = false;
        if (number.at(i) == QLatin1Char('.')) {
            --i;
            point = true;
        }
        places[place++] = { number.at(i).digitValue(), point };
    }
    return places;
}
