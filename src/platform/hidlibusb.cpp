/*
 * Gives the USB code its view of the bus through libusb: a listing copied into plain values, and
 * open handles that pass transfers and driver calls on and return libusb's own result codes. The
 * context is made at the first listing or opening and then shared by both. No libusb device is
 * kept from a listing; open takes a fresh list and finds the device again by bus, port path and
 * ids. Handles must be destroyed before the bus, whose destructor ends the context.
 */
#include "platform/hidlibusb.h"

#include <libusb.h>

namespace
{
// USB allows at most seven tiers, so a port path fits with room to spare.
constexpr int MaxPortDepth = 8;

class LibusbHandle : public UsbHandle
{
public:
    // Takes over an open handle, which the destructor closes; copying is deleted because a second
    // close would follow.
    explicit LibusbHandle(libusb_device_handle *handle)
        : m_handle(handle)
    {
    }
    ~LibusbHandle() override { libusb_close(m_handle); }
    LibusbHandle(const LibusbHandle &) = delete;
    LibusbHandle &operator=(const LibusbHandle &) = delete;

    int kernelDriverActive(int interfaceNumber) override
    {
        return libusb_kernel_driver_active(m_handle, interfaceNumber);
    }
    int detachKernelDriver(int interfaceNumber) override
    {
        return libusb_detach_kernel_driver(m_handle, interfaceNumber);
    }
    int attachKernelDriver(int interfaceNumber) override
    {
        return libusb_attach_kernel_driver(m_handle, interfaceNumber);
    }
    int claimInterface(int interfaceNumber) override
    {
        return libusb_claim_interface(m_handle, interfaceNumber);
    }
    int releaseInterface(int interfaceNumber) override
    {
        return libusb_release_interface(m_handle, interfaceNumber);
    }
    int controlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index,
        quint8 *data, quint16 length, unsigned timeoutMs) override
    {
        return libusb_control_transfer(
            m_handle, requestType, request, value, index, data, length, timeoutMs);
    }
    int interruptTransfer(
        quint8 endpoint, quint8 *data, int length, int *transferred, unsigned timeoutMs) override
    {
        return libusb_interrupt_transfer(m_handle, endpoint, data, length, transferred, timeoutMs);
    }

private:
    libusb_device_handle *m_handle;
};

QList<quint8> portPath(libusb_device *device)
{
    uint8_t ports[MaxPortDepth];
    // An error comes back as a negative number, so the loop does not run and the path stays empty,
    // as it does for a root hub.
    const int depth = libusb_get_port_numbers(device, ports, MaxPortDepth);
    QList<quint8> path;
    for (int i = 0; i < depth; ++i)
        path.append(ports[i]);
    return path;
}

QList<UsbInterfaceInfo> interfacesOf(libusb_device *device)
{
    QList<UsbInterfaceInfo> interfaces;
    libusb_config_descriptor *config = nullptr;
    // A device that is not configured has no active descriptor and is listed without interfaces.
    if (libusb_get_active_config_descriptor(device, &config) != 0)
        return interfaces;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        if (config->interface[i].num_altsetting < 1)
            continue;
        // Only the first alternate setting is described; the endpoints of the others do not
        // appear.
        const libusb_interface_descriptor &alt = config->interface[i].altsetting[0];
        UsbInterfaceInfo info;
        info.number = alt.bInterfaceNumber;
        info.interfaceClass = alt.bInterfaceClass;
        // QByteArray makes its own copy here, which must outlive the descriptor freed below.
        info.extra = QByteArray(reinterpret_cast<const char *>(alt.extra), alt.extra_length);
        for (int e = 0; e < alt.bNumEndpoints; ++e)
            info.endpoints.append(
                { alt.endpoint[e].bEndpointAddress, alt.endpoint[e].bmAttributes });
        interfaces.append(info);
    }
    libusb_free_config_descriptor(config);
    return interfaces;
}
} // namespace

LibusbBus::~LibusbBus()
{
    if (m_context)
        libusb_exit(m_context);
}

bool LibusbBus::start()
{
    // A failed start leaves the context null, so the next call tries again; once started, further
    // calls change nothing.
    if (!m_context && libusb_init(&m_context) != 0)
        m_context = nullptr;
    return m_context != nullptr;
}

QList<UsbDeviceInfo> LibusbBus::devices()
{
    QList<UsbDeviceInfo> result;
    libusb_device **list = nullptr;
    if (!start())
        return result;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor {};
        // One unreadable device is left out without ending the listing.
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0)
            continue;
        UsbDeviceInfo info;
        info.bus = libusb_get_bus_number(list[i]);
        info.ports = portPath(list[i]);
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
        info.interfaces = interfacesOf(list[i]);
        result.append(info);
    }
    // A negative count means that no list was made. The 1 also drops the list's reference to each
    // device.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return result;
}

std::unique_ptr<UsbHandle> LibusbBus::open(const UsbDeviceInfo &wanted)
{
    libusb_device **list = nullptr;
    if (!start())
        return nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    libusb_device_handle *handle = nullptr;
    for (ssize_t i = 0; i < count && !handle; ++i) {
        // Bus and port path name the socket, which tells two devices with the same ids apart.
        if (libusb_get_bus_number(list[i]) == wanted.bus && portPath(list[i]) == wanted.ports) {
            // Another device plugged into the same socket since the listing is not the one wanted.
            libusb_device_descriptor descriptor {};
            if (libusb_get_device_descriptor(list[i], &descriptor) != 0
                || descriptor.idVendor != wanted.vendorId
                || descriptor.idProduct != wanted.productId || libusb_open(list[i], &handle) != 0)
                handle = nullptr;
            // Only one device can sit at this place, so the search ends here whether or not it
            // could be opened.
            break;
        }
    }
    // The list can go although a device from it is open: an open handle holds a reference of its
    // own.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return handle ? std::make_unique<LibusbHandle>(handle) : nullptr;
}
