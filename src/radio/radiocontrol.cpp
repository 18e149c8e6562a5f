#include "radio/radiocontrol.h"

#include "app/appcontext.h"
#include "app/numericvalue.h"
#include "radio/tunedisplay.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <vector>

namespace {
enum class Model { White, Shark2, RadioMate };
enum class Band { AM, FM };

using Command16 = std::array<quint8, 16>;

std::optional<Model> modelOf(const QString &code)
{
    if (code.isEmpty() || code == QLatin1String("1"))
        return Model::White;
    if (code == QLatin1String("2"))
        return Model::Shark2;
    if (code == QLatin1String("RM"))
        return Model::RadioMate;
    return std::nullopt;
}

struct Preset
{
    Band band;
    int index; // 0 to 15
};

std::optional<Preset> presetOf(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^(AM|FM)([1-8])$"));
    const QRegularExpressionMatch match = pattern.match(id);
    if (!match.hasMatch())
        return std::nullopt;
    const bool am = match.captured(1) == QLatin1String("AM");
    const int number = match.captured(2).toInt();
    return Preset{am ? Band::AM : Band::FM, (am ? 0 : 8) + number - 1};
}

bool withinBand(Model model, Band band, double f)
{
    if (band == Band::AM)
        return f >= 530 && f <= 1630;
    const double lowest = model == Model::White ? 83.5 : 76.0;
    return f >= lowest && f <= 108.0;
}

// Halfway codes round away from zero.
int frequencyCode(Model model, Band band, double f)
{
    double code = 0;
    switch (model) {
    case Model::White:
        code = band == Band::AM ? f + 450 : f * 80 + 856;
        break;
    case Model::Shark2:
        code = band == Band::AM ? f * 4 + 16300 : f * 20 - 3;
        break;
    case Model::RadioMate:
        code = band == Band::AM ? f : f * 100;
        break;
    }
    return int(std::lround(code));
}

// The Radio Mate's tuning commands in the order they are sent; the frequency
// command carries no sum byte.
std::vector<Command16> radioMateCommands(Band band, quint8 hi, quint8 lo)
{
    if (band == Band::AM)
        return {
            {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
            {0x50, 0x03, 0x00, 0x00, 0x01, 0x41, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66},
            {0x50, 0x06, 0x00, 0x00, 0x12, 0x00, 0x31, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x62},
            {0x50, 0x06, 0x00, 0x00, 0x40, 0x00, hi, lo, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
            {0x50, 0x01, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9B},
            {0x50, 0x02, 0x00, 0x00, 0x42, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6B},
        };
    return {
        {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
        {0x50, 0x03, 0x00, 0x00, 0x01, 0x40, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x67},
        {0x50, 0x06, 0x00, 0x00, 0x12, 0x00, 0x13, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83},
        {0x50, 0x06, 0x00, 0x00, 0x12, 0x00, 0x13, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x82},
        {0x50, 0x05, 0x00, 0x00, 0x20, 0x00, hi, lo, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x50, 0x01, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9B},
        {0x50, 0x02, 0x00, 0x00, 0x22, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8B},
    };
}
} // namespace

RadioControl::RadioControl(AppContext &context, HidAccess &hid)
    : m_context(context), m_device(context, hid)
{
}

void RadioControl::TuneToPreset(const QString &presetId)
{
    const QString section = QStringLiteral("Preset");
    const std::optional<Model> model =
        modelOf(m_context.ini.GetIni(QStringLiteral("Device"), QStringLiteral("Version")));
    const std::optional<Preset> preset = presetOf(presetId);
    if (!model || !preset)
        return;
    const double f = numericValue(m_context.ini.GetIni(section, presetId));
    if (!withinBand(*model, preset->band, f))
        return;

    const int code = frequencyCode(*model, preset->band, f);
    const quint8 hi = quint8(code / 256);
    const quint8 lo = quint8(code % 256);
    const bool am = preset->band == Band::AM;
    switch (*model) {
    case Model::White:
        m_device.SendCommand6({0xC0, quint8(am ? 0x12 : 0x02), hi, lo, 0x00, 0x00});
        break;
    case Model::Shark2:
        if (am)
            m_device.SendCommand7({0x81, hi, lo, 0xF3, 0x36, 0x00, 0x24});
        else
            m_device.SendCommand7({0x81, hi, lo, 0x33, 0x04, 0x00, 0x28});
        break;
    case Model::RadioMate:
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
                        m_context.ini.GetIni(section, presetId));
    } else {
        m_context.iCurPreset = preset->index;
    }
    m_context.bIgnorePresetClick = false;
}

void RadioControl::RadioStartCommand()
{
    const std::optional<Model> model =
        modelOf(m_context.ini.GetIni(QStringLiteral("Device"), QStringLiteral("Version")));
    if (model == Model::White)
        m_device.SendCommand6({0xA0, 0xFF, 0x00, 0x00, 0x00, 0x00});
    else if (model == Model::Shark2)
        m_device.SendCommand7({0x83, 0xFF, 0x00, 0x40, 0xF3, 0x12, 0x00});
}

void RadioControl::RadioStopCommand()
{
    const std::optional<Model> model =
        modelOf(m_context.ini.GetIni(QStringLiteral("Device"), QStringLiteral("Version")));
    if (model == Model::White)
        m_device.SendCommand6({0xA0, 0x00, 0x00, 0x00, 0x00, 0x00});
    else if (model == Model::Shark2)
        m_device.SendCommand7({0x83, 0x00, 0x00, 0x40, 0xF3, 0x12, 0x00});
}

void RadioControl::CloseDevice()
{
    m_device.CloseDevice();
}
