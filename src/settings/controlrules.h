#pragma once

#include <QString>

#include <optional>

class AppContext;
class MessageBoxes;

// The settings window's checks while editing, without the widgets.
namespace controlrules
{

// Two port boxes naming the same port; two empty boxes name no port at all.
bool samePorts(const QString &webPort, const QString &streamingPort);
// Shows the same-port refusal when the boxes name the same port; true when shown.
bool refuseSamePorts(MessageBoxes &messages, const QString &webPort, const QString &streamingPort);

// The hint for the Radio Mate's own capture device, shown for a device name
// that contains "ZL"; true when shown.
bool showDeviceHint(MessageBoxes &messages, const QString &device);

// Which FM range note the model box's text shows (0: 83.6, 1: 76.0); nothing
// for a text that is no model.
std::optional<int> fmRangeNote(const QString &modelText);

// The text a preset box holds after it was left: an out-of-range value is
// refused with a message and the stored value comes back, then FM values are
// rounded to a tenth (half to even) and AM values cut to whole kHz.
QString presetBoxLeft(AppContext &ctx, int index, const QString &text, const QString &modelText);

// Creates the folder, proves that a file can be written there and saves it as
// the recording folder; otherwise shows a message and keeps the saved folder.
bool CheckRecordFolder(AppContext &ctx, const QString &folder);

} // namespace controlrules
