#pragma once

#include "platform/hidusb.h"

struct libusb_context;

// The USB bus through libusb-1.0. The library is started at the first call, so
// nothing touches USB before the radio is first needed.
class LibusbBus : public UsbBus
{
public:
    LibusbBus() = default;
    ~LibusbBus() override;
    LibusbBus(const LibusbBus &) = delete;
    LibusbBus &operator=(const LibusbBus &) = delete;

    QList<UsbDeviceInfo> devices() override;
    std::unique_ptr<UsbHandle> open(const UsbDeviceInfo &device) override;

private:
    bool start();

    libusb_context *m_context = nullptr;
};
