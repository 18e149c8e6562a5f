#pragma once

#include <QString>

#include <array>

// What one place of the four-place frequency display shows.
struct FrequencyGlyph {
    int digit = -1; // -1: blank
    bool point = false; // the digit is followed by a decimal point
    bool operator==(const FrequencyGlyph &) const = default;
};

// The four places for a frequency text, index 0 the rightmost. The text is
// right-aligned; a "." belongs to the digit before it and takes no place.
// Only the number at the start of the text is drawn (leading blanks skipped,
// anything after the number ignored, as the number reader takes it); a number
// of more than four digits or one that begins with its point cannot be drawn,
// and then every place stays blank.
std::array<FrequencyGlyph, 4> frequencyGlyphs(const QString &strFreq);
