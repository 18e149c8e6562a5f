#pragma once

#include <QByteArray>

#include <array>
#include <memory>

class AppContext;
class HidAccess;
class HidDevice;

// The radio's transport: finds the configured radio at the first command, keeps
// it open until exit and sends every command as one HID output report built from
// the persistent RadioCommandBuffer. No failure is shown or returned.
class RadioDevice
{
public:
    RadioDevice(AppContext &context, HidAccess &hid);
    ~RadioDevice();
    RadioDevice(const RadioDevice &) = delete;
    RadioDevice &operator=(const RadioDevice &) = delete;

    void SendCommand6(const std::array<quint8, 6> &command);
    void SendCommand7(const std::array<quint8, 7> &command);
    void SendCommand16(const std::array<quint8, 16> &command);
    void CloseDevice();

private:
    void send(const quint8 *command, int length);
    bool OpenRadioDevice();
    void ReadDeviceCaps();
    void SendOutputReport();

    AppContext &m_context;
    HidAccess &m_hid;
    std::array<quint8, 16> RadioCommandBuffer {};
    bool m_radioOpen = false;
    std::unique_ptr<HidDevice> m_writeHandle;
    quint16 m_outputReportLength = 0;
};
