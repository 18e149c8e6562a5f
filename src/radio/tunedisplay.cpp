/*
 * Moves the display and iCurPreset to a tuned preset, and consumes the one-shot flag that marks a
 * button click as the program's own.
 */
#include "radio/tunedisplay.h"

#include "core/appcontext.h"

namespace
{
constexpr int FirstFmIndex = 8;
}

void showTunedPreset(
    AppContext &context, TuneDisplay &display, int index, const QString &frequencyText)
{
    display.setFrequencyText(frequencyText);
    // Index 7 still shows AM; 8 is the first that shows FM.
    display.showBand(index < FirstFmIndex ? TuneDisplay::Band::AM : TuneDisplay::Band::FM);
    context.iCurPreset = index;
}

bool takeProgramPresetClick(AppContext &context)
{
    if (!context.bIgnorePresetClick)
        return false;
    context.bIgnorePresetClick = false;
    return true;
}
