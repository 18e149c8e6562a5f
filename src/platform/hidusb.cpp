/*
 * Finds HID interfaces on a USB bus and talks to them with control and interrupt transfers. A
 * listing remembers the device and interface behind each path it returns, and opening works only
 * from that memory, so listDevices has to run before open. An opened device claims its interface
 * at the first transfer, not at opening, and its destructor undoes the claim and any driver
 * detach. The report length comes from fetching the report descriptor and passing it to the
 * parser.
 */
#include "platform/hidusb.h"

#include "platform/hidreportdescriptor.h"

#include <libusb.h>

#include <algorithm>

namespace
{
constexpr quint8 HidClass = 3;
constexpr quint8 HidDescriptorType = 0x21;
constexpr quint8 ReportDescriptorType = 0x22;
constexpr quint8 GetDescriptor = 0x06;
constexpr quint8 SetReport = 0x09;
constexpr quint8 OutputReportType = 0x02;
constexpr quint16 LargestDescriptor = 4096;
// Request types 0x81 and 0x21.
constexpr quint8 StandardInterfaceIn = quint8(LIBUSB_ENDPOINT_IN) | LIBUSB_RECIPIENT_INTERFACE;
constexpr quint8 ClassInterfaceOut = quint8(LIBUSB_REQUEST_TYPE_CLASS) | LIBUSB_RECIPIENT_INTERFACE;

// The report descriptor length that the interface's HID class descriptor announces.
quint16 reportDescriptorLength(const QByteArray &extra)
{
    const auto *b = reinterpret_cast<const quint8 *>(extra.constData());
    qsizetype pos = 0;
    // Each descriptor starts with its own length and type. A length below 2 could not cover those
    // two bytes, and 0 would never advance, so either ends the walk.
    while (pos + 2 <= extra.size() && b[pos] >= 2) {
        const qsizetype length = b[pos];
        if (b[pos + 1] == HidDescriptorType && pos + length <= extra.size() && length >= 6) {
            const int count = b[pos + 5];
            for (int i = 0; i < count && pos + 6 + 3 * i + 3 <= pos + length; ++i) {
                // Entries of three bytes start at offset 6: a type, then a little-endian length.
                // Bytes 0x22 0x1D 0x00 thus give 29.
                const qsizetype entry = pos + 6 + 3 * i;
                if (b[entry] == ReportDescriptorType)
                    return quint16(b[entry + 1] | (b[entry + 2] << 8));
            }
        }
        pos += length;
    }
    // With no length announced, the largest buffer is requested; the caller cuts it to what
    // arrived.
    return LargestDescriptor;
}

std::optional<quint8> interruptOutEndpoint(const UsbInterfaceInfo &interface)
{
    for (const UsbEndpointInfo &ep : interface.endpoints) {
        if (!(ep.address & LIBUSB_ENDPOINT_IN)
            && (ep.attributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_INTERRUPT)
            return ep.address;
    }
    return std::nullopt;
}

class UsbHidDevice : public HidDevice
{
public:
    UsbHidDevice(
        std::unique_ptr<UsbHandle> handle, UsbDeviceInfo device, UsbInterfaceInfo hidInterface)
        : m_handle(std::move(handle))
        , m_device(std::move(device))
        , m_interface(std::move(hidInterface))
    {
    }

    ~UsbHidDevice() override
    {
        // The interface must be released first, since the kernel driver cannot bind while it is
        // claimed.
        if (m_claimed)
            m_handle->releaseInterface(m_interface.number);
        if (m_detached)
            m_handle->attachKernelDriver(m_interface.number);
    }

    bool readIds(quint16 &vendorId, quint16 &productId) override
    {
        // These come from the listing, so asking for them leaves the kernel driver in place.
        vendorId = m_device.vendorId;
        productId = m_device.productId;
        return true;
    }

    bool readOutputReportLength(quint16 &length) override
    {
        if (!claim())
            return false;
        QByteArray descriptor(reportDescriptorLength(m_interface.extra), '\0');
        // The value holds the descriptor type in its high byte and index 0 in the low byte, giving
        // 0x2200.
        const int got = m_handle->controlTransfer(StandardInterfaceIn, GetDescriptor,
            quint16(ReportDescriptorType << 8), m_interface.number,
            reinterpret_cast<quint8 *>(descriptor.data()), quint16(descriptor.size()),
            UsbHidAccess::TransferTimeoutMs);
        if (got < 0)
            return false;
        descriptor.truncate(got);
        const std::optional<quint16> parsed = hidOutputReportLength(descriptor);
        if (!parsed)
            return false;
        length = *parsed;
        return true;
    }

    // Report ID 0 means the device uses no report IDs: the byte does not go on the wire.
    bool writeReport(const QByteArray &report) override
    {
        if (report.isEmpty() || !claim())
            return false;
        const quint8 reportId = quint8(report[0]);
        // A 65-byte report starting with 0 sends 64 bytes; one with a nonzero ID goes out whole.
        QByteArray wire = reportId == 0 ? report.mid(1) : report;
        auto *data = reinterpret_cast<quint8 *>(wire.data());
        if (const std::optional<quint8> endpoint = interruptOutEndpoint(m_interface)) {
            int sent = 0;
            const int rc = m_handle->interruptTransfer(
                *endpoint, data, int(wire.size()), &sent, UsbHidAccess::TransferTimeoutMs);
            // A partial send counts as failure, even when the transfer itself reported success.
            return rc == 0 && sent == wire.size();
        }
        // Without an interrupt OUT endpoint the report goes over the control pipe. Type and ID
        // share the value, so ID 5 gives 0x0205.
        const int rc = m_handle->controlTransfer(ClassInterfaceOut, SetReport,
            quint16((OutputReportType << 8) | reportId), m_interface.number, data,
            quint16(wire.size()), UsbHidAccess::TransferTimeoutMs);
        return rc == wire.size();
    }

private:
    // The kernel driver is detached only from the device the program keeps, and
    // given back when it is closed.
    bool claim()
    {
        if (m_claimed)
            return true;
        // Remembering the detach keeps the driver owed to the destructor even when the claim below
        // fails, and a retry then does not detach twice.
        if (!m_detached && m_handle->kernelDriverActive(m_interface.number) == 1)
            m_detached = m_handle->detachKernelDriver(m_interface.number) == 0;
        m_claimed = m_handle->claimInterface(m_interface.number) == 0;
        return m_claimed;
    }

    std::unique_ptr<UsbHandle> m_handle;
    UsbDeviceInfo m_device;
    UsbInterfaceInfo m_interface;
    bool m_detached = false;
    bool m_claimed = false;
};
} // namespace

QString UsbDeviceInfo::location() const
{
    QStringList path;
    for (quint8 port : ports)
        path.append(QString::number(port));
    return QString::number(bus) + QLatin1Char('-') + path.join(QLatin1Char('.'));
}

QList<QString> UsbHidAccess::listDevices()
{
    QList<UsbDeviceInfo> devices = m_bus->devices();
    // Port lists compare number by number, so 1.2 sorts before 1.10, which comparing the path
    // texts would reverse.
    std::stable_sort(
        devices.begin(), devices.end(), [](const UsbDeviceInfo &a, const UsbDeviceInfo &b) {
            return std::tie(a.bus, a.ports) < std::tie(b.bus, b.ports);
        });
    // Paths from an earlier listing stop working unless this one yields them again.
    m_listed.clear();
    QList<QString> paths;
    for (const UsbDeviceInfo &device : devices) {
        for (const UsbInterfaceInfo &interface : device.interfaces) {
            if (interface.interfaceClass != HidClass)
                continue;
            // Interface 0 of a device on bus 1, behind port 4 of a hub in port 2, becomes 1-2.4:0.
            const QString path
                = device.location() + QLatin1Char(':') + QString::number(interface.number);
            m_listed.insert(path, { device, interface });
            paths.append(path);
        }
    }
    return paths;
}

std::unique_ptr<HidDevice> UsbHidAccess::open(const QString &path)
{
    const auto listed = m_listed.constFind(path);
    if (listed == m_listed.constEnd())
        return nullptr;
    std::unique_ptr<UsbHandle> handle = m_bus->open(listed->device);
    if (!handle)
        return nullptr;
    return std::make_unique<UsbHidDevice>(std::move(handle), listed->device, listed->hidInterface);
}
