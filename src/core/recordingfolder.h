#pragma once

#include <QString>

class IniEdit;

// The recording folder as saved, or the user's Documents folder until one is
// saved (recordings go where the settings window shows).
QString recordingFolder(const IniEdit &ini);
