/*
 * Turns a preset into command bytes for the stored radio model, hands them to the device and then
 * marks the preset as tuned. A tune passes through the preset lookup, the band check, the
 * frequency code and its split into a high and a low byte; a failed lookup or band check ends it
 * before anything is sent or shown. Start and stop take a shorter path that needs only the model.
 * The window, where one is set, is updated after the commands have been handed over.
 */
#include "radio/radiocontrol.h"

#include "core/appcontext.h"
#include "core/numericvalue.h"
#include "core/presetids.h"
#include "core/radiomodel.h"
#include "radio/tunedisplay.h"

#include <cmath>
#include <optional>
#include <vector>

namespace
{
enum class Band { AM, FM };

using Command16 = std::array<quint8, 16>;

struct Preset {
    Band band;
    int index; // 0 to 15
};

// Indexes 0 to 7 are AM and 8 to 15 are FM, so index 8 is the first FM preset. A negative index
// means the id names no preset.
std::optional<Preset> presetOf(const QString &id)
{
    const int index = presetIndex(id);
    if (index < 0)
        return std::nullopt;
    return Preset { index < 8 ? Band::AM : Band::FM, index };
}

// Both limits count as inside, while 0, infinity and NaN fail. The check also keeps every code
// within two bytes: the largest, Shark2 at AM 1630, is 1630 * 4 + 16300 = 22820.
bool withinBand(RadioModel model, Band band, double f)
{
    if (band == Band::AM)
        return f >= 530 && f <= 1630;
    const double lowest = model == RadioModel::White ? 83.5 : 76.0;
    return f >= lowest && f <= 108.0;
}

// Halfway codes round away from zero.
int frequencyCode(RadioModel model, Band band, double f)
{
    double code = 0;
    switch (model) {
    case RadioModel::White:
        // FM 100.0 gives 100 * 80 + 856 = 8856, which is sent as high byte 34 and low byte 152.
        code = band == Band::AM ? f + 450 : f * 80 + 856;
        break;
    case RadioModel::Shark2:
        code = band == Band::AM ? f * 4 + 16300 : f * 20 - 3;
        break;
    case RadioModel::RadioMate:
        code = band == Band::AM ? f : f * 100;
        break;
    }
    // Decimals such as 100.1 have no exact double, so a product may land just below the whole
    // number; truncating it would give a code one too low.
    return int(std::lround(code));
}

Command16 command16(const char *hex)
{
    // fromHex skips the blanks between the pairs. A shorter text leaves the rest of the command
    // zero, and a longer one is cut at 16 bytes.
    const QByteArray bytes = QByteArray::fromHex(hex);
    Command16 command {};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), 16), command.begin());
    return command;
}

// The Radio Mate's tuning commands in the order they are sent. The frequency
// command carries HI and LO in bytes 6 and 7 and no sum byte.
std::vector<Command16> radioMateCommands(Band band, quint8 hi, quint8 lo)
{
    std::vector<Command16> commands;
    // Index of the command that receives HI and LO. It differs by band because FM has one more
    // command ahead of it, and it must change whenever a command is added or removed before that
    // place.
    int frequencyStep = 0;
    if (band == Band::AM) {
        commands = { command16("00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 FF"),
            command16("50 03 00 00 01 41 05 00 00 00 00 00 00 00 00 66"),
            command16("50 06 00 00 12 00 31 02 00 03 00 00 00 00 00 62"),
            command16("50 06 00 00 40 00 00 00 00 00 00 00 00 00 00 00"),
            command16("50 01 00 00 14 00 00 00 00 00 00 00 00 00 00 9B"),
            command16("50 02 00 00 42 01 00 00 00 00 00 00 00 00 00 6B") };
        frequencyStep = 3;
    } else {
        commands = { command16("00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 FF"),
            command16("50 03 00 00 01 40 05 00 00 00 00 00 00 00 00 67"),
            command16("50 06 00 00 12 00 13 02 00 00 00 00 00 00 00 83"),
            command16("50 06 00 00 12 00 13 03 00 00 00 00 00 00 00 82"),
            command16("50 05 00 00 20 00 00 00 00 00 00 00 00 00 00 00"),
            command16("50 01 00 00 14 00 00 00 00 00 00 00 00 00 00 9B"),
            command16("50 02 00 00 22 01 00 00 00 00 00 00 00 00 00 8B") };
        frequencyStep = 4;
    }
    commands[frequencyStep][6] = hi;
    commands[frequencyStep][7] = lo;
    return commands;
}
} // namespace

RadioControl::RadioControl(AppContext &context, HidAccess &hid)
    : m_context(context)
    , m_device(context, hid)
{
}

void RadioControl::TuneToPreset(const QString &presetId)
{
    const std::optional<RadioModel> model = storedRadioModel(m_context.ini);
    const std::optional<Preset> preset = presetOf(presetId);
    if (!model || !preset)
        return;
    const double f = numericValue(m_context.ini.get(settings::preset(preset->index)));
    if (!withinBand(*model, preset->band, f))
        return;

    const int code = frequencyCode(*model, preset->band, f);
    const quint8 hi = quint8(code / 256);
    const quint8 lo = quint8(code % 256);
    const bool am = preset->band == Band::AM;
    switch (*model) {
    case RadioModel::White:
        m_device.SendCommand6({ 0xC0, quint8(am ? 0x12 : 0x02), hi, lo, 0x00, 0x00 });
        break;
    case RadioModel::Shark2:
        if (am)
            m_device.SendCommand7({ 0x81, hi, lo, 0xF3, 0x36, 0x00, 0x24 });
        else
            m_device.SendCommand7({ 0x81, hi, lo, 0x33, 0x04, 0x00, 0x28 });
        break;
    case RadioModel::RadioMate:
        for (const Command16 &command : radioMateCommands(preset->band, hi, lo))
            m_device.SendCommand16(command);
        break;
    }

    // Selecting the button runs the window's click handler, which may run Apply
    // and so rewrite the settings: the frequency text is read again afterwards.
    m_context.bIgnorePresetClick = true;
    if (m_display) {
        m_display->selectPresetButton(preset->index);
        showTunedPreset(m_context, *m_display, preset->index,
            m_context.ini.get(settings::preset(preset->index)));
    } else {
        m_context.iCurPreset = preset->index;
    }
    // The flag stays set until both the selection and the display of the frequency are done, so a
    // click handler run by the selection still finds it set.
    m_context.bIgnorePresetClick = false;
}

void RadioControl::RadioStartCommand()
{
    sendStartOrStop(0xFF);
}

void RadioControl::RadioStopCommand()
{
    sendStartOrStop(0x00);
}

// Start and stop differ only in their second byte; the Radio Mate has neither.
void RadioControl::sendStartOrStop(quint8 state)
{
    // For an unknown model code the optional is empty and equals neither model, so nothing is
    // sent.
    const std::optional<RadioModel> model = storedRadioModel(m_context.ini);
    if (model == RadioModel::White)
        m_device.SendCommand6({ 0xA0, state, 0x00, 0x00, 0x00, 0x00 });
    else if (model == RadioModel::Shark2)
        m_device.SendCommand7({ 0x83, state, 0x00, 0x40, 0xF3, 0x12, 0x00 });
}

void RadioControl::CloseDevice()
{
    m_device.CloseDevice();
}
