#pragma once

#include <QString>

// The number of a frequency text: the decimal number at its start, blanks
// ignored, "." as the decimal point, anything after the number ignored; 0 when
// the text does not begin with a number. A number too large for a double reads
// as infinity, which lies outside every band.
double frequencyNumber(const QString &text);
