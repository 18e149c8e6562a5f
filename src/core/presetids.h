#pragma once

#include <QString>

// The 16 presets in their fixed order: index 0..7 are "AM1".."AM8", 8..15 "FM1".."FM8".
constexpr int PresetCount = 16;

inline QString presetId(int index)
{
    return (index < 8 ? QStringLiteral("AM") : QStringLiteral("FM"))
        + QString::number(index % 8 + 1);
}

// The index of a preset id, or -1 for any other text (matched exactly).
inline int presetIndex(const QString &id)
{
    for (int i = 0; i < PresetCount; ++i)
        if (presetId(i) == id)
            return i;
    return -1;
}

// The form field of a preset: "A1".."A8", "F1".."F8".
inline QString presetField(int index)
{
    return (index < 8 ? QStringLiteral("A") : QStringLiteral("F")) + QString::number(index % 8 + 1);
}

// The settings section that holds the station name of a preset.
inline QString stationSection(int index)
{
    return QStringLiteral("Station-") + QString::number(index + 1);
}
