#pragma once

#include <QStringList>

class AppContext;
class QComboBox;

// The device and quality lists of the settings window, and the one-time
// installation of the program's encoder profiles.
namespace encoderdevices
{

// The 21 qualities, in list order; entry 4 is the default.
const QStringList &qualities();

// Appends the encoder's audio capture devices; shows the saved device.
void EnumAudioDevices(AppContext &context, QComboBox &deviceBox);
// Fills the quality list and shows the saved quality, or the default.
void ListQualities(AppContext &context, QComboBox &qualityBox);
// Copies the program folder's ".prx" files into the encoder's profile folder,
// never replacing a profile already there.
void InstallProfiles(AppContext &context);

} // namespace encoderdevices
