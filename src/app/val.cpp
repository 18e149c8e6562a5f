/*
 * Copies the leading characters that can form a number into a plain string, dropping blanks, then
 * lets strtod convert it.
 */
#include "app/val.h"

#include <cstdlib>
#include <string>

double Val(const QString &text)
{
    std::string digits;
    bool seenDigit = false, seenPoint = false, seenExponent = false;
    for (QChar ch : text) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\r')
            || ch == QLatin1Char('\n'))
            continue;
        char c = ch.toLatin1();
        // A sign fits only at the start or right after the exponent mark: "1e-5" passes whole,
        // "1-5" stops at 1.
        bool signAllowed = digits.empty() || digits.back() == 'e';
        if (c >= '0' && c <= '9') {
            seenDigit = true;
        } else if ((c == '+' || c == '-') && signAllowed) {
        } else if (c == '.' && !seenPoint && !seenExponent) {
            seenPoint = true;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && seenDigit && !seenExponent) {
            seenExponent = true;
            // strtod knows no "d" exponent, so "1d3" is passed on as "1e3" and gives 1000.
            c = 'e';
        } else {
            break;
        }
        digits.push_back(c);
    }
    return std::strtod(digits.c_str(), nullptr);
}
