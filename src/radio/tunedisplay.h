#pragma once

#include <QColor>
#include <QString>

class AppContext;

// What the tune routine writes on the player window. The player window
// implements it; tests use a fake.
class TuneDisplay
{
public:
    virtual ~TuneDisplay() = default;

    // Option1(index).Value = true. When this changes the selection, the window's
    // click handler runs at once, inside this call.
    virtual void selectPresetButton(int index) = 0;
    // Label1.Caption; the window redraws its frequency digits from it.
    virtual void setFrequencyText(const QString &text) = 0;
    // Label10(0).ForeColor (the "AM" lamp) and Label10(1).ForeColor (the "FM" lamp).
    virtual void setBandLampColors(const QColor &amLamp, const QColor &fmLamp) = 0;
    // Label2(0).Caption: "KHz" or "MHz".
    virtual void setUnitText(const QString &unit) = 0;
};

namespace tunedisplay
{
inline const QColor LitLamp(192, 192, 255);
inline const QColor UnlitLamp(0, 0, 128);
} // namespace tunedisplay

// Shows preset index 0 to 15 as tuned: frequency text, band lamps and unit, and
// iCurPreset. The tune routine calls it after a tune; the player window's AM1
// button calls it before its own request.
void showTunedPreset(
    AppContext &context, TuneDisplay &display, int index, const QString &frequencyText);

// For the preset buttons' click handler: true when the click was raised by the
// program's own selection of a button (the click then sends no tuning request);
// the flag is cleared on the way.
bool takeProgramPresetClick(AppContext &context);
