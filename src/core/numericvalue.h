#pragma once

#include <QString>

// The number at the start of a text, as frequency and other number boxes are
// read: blanks are ignored, "." is the decimal point, an optional sign leads,
// anything after the number is ignored, and a text that does not begin with a
// number reads as 0. A number too large for a double reads as infinity, which
// lies outside every range.
double numericValue(const QString &text);
