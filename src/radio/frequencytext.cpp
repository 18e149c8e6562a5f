/*
 * Collects the leading number of a text in a plain ASCII buffer, keeps its sign aside and converts
 * the buffer in one step, so "10 1.5 MHz" gives 101.5.
 */
#include "radio/frequencytext.h"

#include <charconv>
#include <limits>
#include <string>

double frequencyNumber(const QString &text)
{
    std::string digits;
    bool negative = false;
    bool seenSign = false;
    bool seenDigit = false;
    bool seenPoint = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ' || c == u'\t')
            continue;
        // A sign counts only before the first digit or point; a later one ends the scan, so
        // "88-108" reads as 88.
        if (!seenSign && digits.empty() && (c == u'+' || c == u'-')) {
            seenSign = true;
            negative = c == u'-';
        } else if (c >= u'0' && c <= u'9') {
            digits += char(c);
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            digits += '.';
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0.0;
    // from_chars ignores the locale, so "." is the decimal point everywhere.
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large, or so small that it underflows to zero.
        const std::string whole = digits.substr(0, digits.find('.'));
        // from_chars leaves value untouched when out of range, so a nonzero digit before the point
        // tells overflow from underflow.
        const bool large = whole.find_first_not_of('0') != std::string::npos;
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}
