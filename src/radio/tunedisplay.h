#pragma once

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
    enum class Band { AM, FM };
    // The band of the tuned preset: the window lights its lamp (Label10) and
    // shows its unit (Label2(0)).
    virtual void showBand(Band band) = 0;
};

// Shows preset index 0 to 15 as tuned: frequency text, band lamps and unit, and
// iCurPreset. The tune routine calls it after a tune; the player window's AM1
// button calls it before its own request.
void showTunedPreset(
    AppContext &context, TuneDisplay &display, int index, const QString &frequencyText);

// For the preset buttons' click handler: true when the click was raised by the
// program's own selection of a button (the click then sends no tuning request);
// the flag is cleared on the way.
bool takeProgramPresetClick(AppContext &context);
