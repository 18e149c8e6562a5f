#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// HID access as the radio code needs it: list the present devices in a stable
// order, open one, read its ids and its output report length, write one report,
// close. Every failure is a plain result; nothing here shows or logs anything.
class HidDevice
{
public:
    virtual ~HidDevice() = default; // closes the device

    // Vendor and product id; false when they cannot be read.
    virtual bool readIds(quint16 &vendorId, quint16 &productId) = 0;
    // Output report byte length with the report ID byte counted (0 when the
    // device has no output report); false when the device cannot tell.
    virtual bool readOutputReportLength(quint16 &length) = 0;
    // One whole report, report ID byte first. False when it did not reach the device.
    virtual bool writeReport(const QByteArray &report) = 0;
};

class HidAccess
{
public:
    virtual ~HidAccess() = default;

    // Paths of the present HID devices, in a stable order.
    virtual QList<QString> listDevices() = 0;
    // The device at a listed path, or null when it cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const QString &path) = 0;
};

// The folder backend when VANTOLO_HID_ROOT names a folder, the USB bus otherwise.
std::unique_ptr<HidAccess> createHidAccess();
