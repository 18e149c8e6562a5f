/*
 * Builds the keys that depend on a preset's index: index 8 gives Preset/FM1 and Station-9/Name.
 */
#include "core/settings.h"

#include "core/presetids.h"

namespace settings
{

Setting preset(int index)
{
    return { QStringLiteral("Preset"), presetId(index) };
}

Setting stationName(int index)
{
    return { stationSection(index), QStringLiteral("Name") };
}

} // namespace settings
