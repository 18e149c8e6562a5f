#pragma once

#include "radio/radiodevice.h"

#include <QString>

class AppContext;
class HidAccess;
class TuneDisplay;

// Tuning and the radio's start and stop commands. The radio model is read from
// the settings at every call, so a model change takes effect with the next command.
class RadioControl
{
public:
    RadioControl(AppContext &context, HidAccess &hid);

    // The player window, once it exists; without one the tune still sets iCurPreset.
    void setDisplay(TuneDisplay *display) { m_display = display; }

    // Tunes to "AM1".."AM8" or "FM1".."FM8" and shows it as tuned. Does nothing for a
    // frequency outside the model's band, another id or an unknown model code.
    void TuneToPreset(const QString &presetId);
    void RadioStartCommand();
    void RadioStopCommand();
    void CloseDevice();

private:
    void sendStartOrStop(quint8 state);

    AppContext &m_context;
    RadioDevice m_device;
    TuneDisplay *m_display = nullptr;
};
