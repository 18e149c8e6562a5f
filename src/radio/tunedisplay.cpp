#include "radio/tunedisplay.h"

#include "core/appcontext.h"

namespace
{
constexpr int FirstFmIndex = 8;
}

void showTunedPreset(
    AppContext &context, TuneDisplay &display, int index, const QString &frequencyText)
{
    const bool am = index < FirstFmIndex;
    display.setFrequencyText(frequencyText);
    display.setBandLampColors(am ? tunedisplay::LitLamp : tunedisplay::UnlitLamp,
        am ? tunedisplay::UnlitLamp : tunedisplay::LitLamp);
    display.setUnitText(am ? QStringLiteral("KHz") : QStringLiteral("MHz"));
    context.iCurPreset = index;
}

bool takeProgramPresetClick(AppContext &context)
{
    if (!context.bIgnorePresetClick)
        return false;
    context.bIgnorePresetClick = false;
    return true;
}
