#pragma once

#include <QString>

// The number at the start of a text, as settings and form values are read:
// blanks anywhere are ignored, "." is the decimal point, an optional sign and
// exponent are taken, and a text that does not begin with a number reads as 0.
double Val(const QString &text);
