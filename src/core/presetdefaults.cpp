/*
 * Fills the preset frequencies in two passes. The first writes the whole table unless the mark is
 * set; the second runs at every call and refills only blank newer presets. A blank older preset
 * therefore stays blank once the mark is set.
 */
#include "core/presetdefaults.h"

#include "core/iniedit.h"
#include "core/presetids.h"

namespace
{

struct PresetDefault {
    int index;
    const char *value;
};

// In the order in which a first start writes them.
const PresetDefault PresetDefaults[] = {
    { 0, "594" },
    { 1, "693" },
    { 2, "954" },
    { 3, "1134" },
    { 4, "1242" },
    { 8, "83.6" },
    { 9, "84.7" },
    { 10, "86.3" },
    { 11, "95.8" },
    { 12, "101.8" },
    { 5, "1422" },
    { 6, "1197" },
    { 7, "1530" },
    { 13, "107.8" },
    { 14, "107.8" },
    { 15, "107.8" },
};

// Presets 6 to 8 of each band came with the sixteen-preset version.
bool isNewerPreset(int index)
{
    // Indexes 5 to 7 (AM6 to AM8) and 13 to 15 (FM6 to FM8) leave remainders 5 to 7.
    return index % 8 >= 5;
}

} // namespace

void ensurePresets(IniEdit &ini)
{
    if (!ini.isOn(settings::PresetsWritten)) {
        for (const PresetDefault &d : PresetDefaults)
            ini.put(settings::preset(d.index), QString::fromLatin1(d.value));
        // Written after the values, so a run cut short before this line writes the whole table
        // again next time.
        ini.put(settings::PresetsWritten, QStringLiteral("1"));
    }
    for (const PresetDefault &d : PresetDefaults) {
        if (isNewerPreset(d.index) && ini.get(settings::preset(d.index)).isEmpty())
            ini.put(settings::preset(d.index), QString::fromLatin1(d.value));
    }
}
