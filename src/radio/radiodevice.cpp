/*
 * Finds the radio among the HID devices and writes commands to it as output reports. The three
 * command sizes share one path: the bytes go to the front of a common buffer, the device is looked
 * for if none has been opened, and the report is built from that buffer at the length read from
 * the device. Callers get no result, so a command for which no radio is found is dropped silently.
 */
#include "radio/radiodevice.h"

#include "core/appcontext.h"
#include "core/radiomodel.h"
#include "platform/hid.h"

namespace
{
// Both radio SHARK models share one USB identity; any other code means the Radio Mate.
bool isShark(const QString &modelCode)
{
    const std::optional<RadioModel> model = radioModelOf(modelCode);
    return model == RadioModel::White || model == RadioModel::Shark2;
}
} // namespace

RadioDevice::RadioDevice(AppContext &context, HidAccess &hid)
    : m_context(context)
    , m_hid(hid)
{
}

RadioDevice::~RadioDevice() = default;

void RadioDevice::SendCommand6(const std::array<quint8, 6> &command)
{
    send(command.data(), int(command.size()));
}

void RadioDevice::SendCommand7(const std::array<quint8, 7> &command)
{
    send(command.data(), int(command.size()));
}

void RadioDevice::SendCommand16(const std::array<quint8, 16> &command)
{
    send(command.data(), int(command.size()));
}

void RadioDevice::CloseDevice()
{
    m_writeHandle.reset();
}

void RadioDevice::send(const quint8 *command, int length)
{
    std::copy(command, command + length, RadioCommandBuffer.begin());
    if (!m_radioOpen)
        m_radioOpen = OpenRadioDevice();
    if (m_radioOpen)
        SendOutputReport();
}

bool RadioDevice::OpenRadioDevice()
{
    const bool shark = isShark(m_context.ini.get(settings::RadioModel));
    const quint16 wantedVendor = shark ? 0x077D : 0x10C4;
    const quint16 wantedProduct = shark ? 0x627A : 0x818A;
    for (const QString &path : m_hid.listDevices()) {
        std::unique_ptr<HidDevice> device = m_hid.open(path);
        quint16 vendor = 0;
        quint16 product = 0;
        // A device that does not open or does not tell its ids is passed over, and the first one
        // matching both ids ends the search.
        if (device && device->readIds(vendor, product) && vendor == wantedVendor
            && product == wantedProduct) {
            // The handle is stored first because ReadDeviceCaps reads through it.
            m_writeHandle = std::move(device);
            ReadDeviceCaps();
            return true;
        }
    }
    return false;
}

void RadioDevice::ReadDeviceCaps()
{
    quint16 length = 0;
    if (m_writeHandle->readOutputReportLength(length))
        m_outputReportLength = length;
}

void RadioDevice::SendOutputReport()
{
    const int length = m_outputReportLength;
    if (length == 0 || !m_writeHandle)
        return;
    // Report ID 0, then the buffer; a report longer than the buffer is padded with zeros.
    QByteArray report(length, '\0');
    // One byte of the length belongs to the report ID, so a length of 17 leaves room for 16
    // command bytes.
    const int fromBuffer = std::min<int>(length - 1, int(RadioCommandBuffer.size()));
    std::copy_n(RadioCommandBuffer.begin(), fromBuffer, report.begin() + 1);
    m_writeHandle->writeReport(report);
}
