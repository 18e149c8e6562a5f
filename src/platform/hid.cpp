/*
 * Picks the HID backend anew at each call; a variable set to an empty text counts as not set.
 */
#include "platform/hid.h"

#include "platform/hidfile.h"
#include "platform/hidlibusb.h"
#include "platform/hidusb.h"

std::unique_ptr<HidAccess> createHidAccess()
{
    const QString root = qEnvironmentVariable("VANTOLO_HID_ROOT");
    if (!root.isEmpty())
        return std::make_unique<FileHidAccess>(root);
    return std::make_unique<UsbHidAccess>(std::make_unique<LibusbBus>());
}
