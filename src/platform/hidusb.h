#pragma once

#include "platform/hid.h"

#include <QHash>

#include <memory>

// HID over raw USB. The kernel keeps the radios away from its HID core, so the
// device is reached through the few USB calls below (libusb in the program, a
// fake in tests); the HID rules on top of them live in UsbHidAccess.

struct UsbEndpointInfo {
    quint8 address = 0; // bit 7 set: IN
    quint8 attributes = 0; // bits 0-1: transfer type (3: interrupt)
};

struct UsbInterfaceInfo {
    quint8 number = 0;
    quint8 interfaceClass = 0; // 3: HID
    QList<UsbEndpointInfo> endpoints;
    QByteArray extra; // class descriptors that follow the interface descriptor
};

struct UsbDeviceInfo {
    quint8 bus = 0;
    QList<quint8> ports; // port numbers from the root hub down
    quint16 vendorId = 0;
    quint16 productId = 0;
    QList<UsbInterfaceInfo> interfaces; // first alternate setting of the active configuration

    // "bus-port.port...", stable while the device stays in its socket.
    QString location() const;
};

// An open USB device. Results follow libusb: 0 or a byte count on success,
// a negative LIBUSB_ERROR_* code on failure. Destroying the handle closes it.
class UsbHandle
{
public:
    virtual ~UsbHandle() = default;
    virtual int kernelDriverActive(int interfaceNumber) = 0;
    virtual int detachKernelDriver(int interfaceNumber) = 0;
    virtual int attachKernelDriver(int interfaceNumber) = 0;
    virtual int claimInterface(int interfaceNumber) = 0;
    virtual int releaseInterface(int interfaceNumber) = 0;
    virtual int controlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index,
        quint8 *data, quint16 length, unsigned timeoutMs)
        = 0;
    virtual int interruptTransfer(
        quint8 endpoint, quint8 *data, int length, int *transferred, unsigned timeoutMs)
        = 0;
};

class UsbBus
{
public:
    virtual ~UsbBus() = default;
    virtual QList<UsbDeviceInfo> devices() = 0;
    // Null when the device is gone or cannot be opened (permissions).
    virtual std::unique_ptr<UsbHandle> open(const UsbDeviceInfo &device) = 0;
};

// Every HID interface on the bus is one HID device, listed in bus order
// (bus number, then port path). Its path is "location:interface".
class UsbHidAccess : public HidAccess
{
public:
    static constexpr unsigned TransferTimeoutMs = 1000;

    explicit UsbHidAccess(std::unique_ptr<UsbBus> bus)
        : m_bus(std::move(bus))
    {
    }

    QList<QString> listDevices() override;
    std::unique_ptr<HidDevice> open(const QString &path) override;

private:
    struct Listed {
        UsbDeviceInfo device;
        UsbInterfaceInfo hidInterface;
    };
    std::unique_ptr<UsbBus> m_bus;
    QHash<QString, Listed> m_listed;
};
