/*
 * Filters the text down to digits and one point, keeps the sign apart and converts the rest with
 * from_chars. "1 234.5 kHz" gives 1234.5; no exponent is read, so "1e3" gives 1.
 */
#include "core/numericvalue.h"

#include <charconv>
#include <limits>
#include <string>

namespace
{
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}
} // namespace

double numericValue(const QString &text)
{
    std::string number;
    bool negative = false;
    bool signSeen = false;
    bool digits = false;
    bool point = false;
    for (QChar c : text) {
        if (isBlank(c))
            continue;
        // The sign stays out of the number because from_chars rejects a leading "+". One sign is
        // taken at most, so "--5" stops at the second and reads as 0.
        if (number.empty() && !signSeen && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            negative = c == QLatin1Char('-');
            signSeen = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += char(c.unicode());
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point ends here, before from_chars sees it.
    if (!digits)
        return 0;
    // from_chars ignores the user's locale: "." stays the decimal point.
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars leaves value unchanged on this error, so the result has to be chosen from the
    // digits.
    if (error == std::errc::result_out_of_range) {
        // Too many digits before the point overflow; a tiny fraction underflows to 0.
        const bool huge = number.find_first_not_of("0.") < number.find('.');
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}
