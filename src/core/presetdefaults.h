#pragma once

class IniEdit;

// Writes the sixteen preset defaults once (marked by Preset/Initialize), and
// gives settings from the ten-preset version the six newer presets.
void ensurePresets(IniEdit &ini);
