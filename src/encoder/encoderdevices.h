#pragma once

#include <QStringList>

class AppContext;

// The device and quality lists of the settings window, and the one-time
// installation of the program's encoder profiles.
namespace encoderdevices
{

// The 21 qualities, in list order; entry 4 is the default.
const QStringList &qualities();

// The entries of a list box and the text it shows; an empty text leaves the
// box's text as it is.
struct ChoiceList {
    QStringList items;
    QString shown;
};

// The encoder's audio capture devices, showing the saved device.
ChoiceList EnumAudioDevices(AppContext &context);
// The quality list, showing the saved quality or the default (entry 4).
ChoiceList ListQualities(AppContext &context);
// Copies the program folder's ".prx" files into the encoder's profile folder,
// never replacing a profile already there.
void InstallProfiles(AppContext &context);

} // namespace encoderdevices
