// HID access: report descriptors, the file and USB back ends, finding and losing the radio.
#include "platform/hidfile.h"
#include "platform/hidreportdescriptor.h"
#include "platform/hidusb.h"
#include "radio/radiodevice.h"
#include "support/fakehid.h"
#include "support/fakes.h"

#include <QtTest>

#include <libusb.h>

#include <list>

namespace
{
// Checks the parser that finds the output report length in a HID report descriptor, then the two
// back ends that use it. The file back end runs on a folder of made-up devices, the USB one on a
// fake bus whose devices log what is done through their handles. Tests attach devices, keep
// references to them, move the bus into UsbHidAccess and then compare the logs, so the order of
// calls is part of what is checked. Two of the USB tests drive a RadioDevice on top instead of
// calling the back end directly.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VANTOLO_SOURCE_DIR "/tests/platform/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    // Text from '#' to the end of a line is dropped, and fromHex skips spaces and other non-hex
    // characters, so fixtures can be laid out and annotated freely.
    for (const QByteArray &line : file.readAll().split('\n'))
        bytes += QByteArray::fromHex(
            line.left(line.indexOf('#') < 0 ? line.size() : line.indexOf('#')));
    return bytes;
}

// A HID class descriptor announcing a report descriptor of the given length.
QByteArray hidClassDescriptor(quint16 reportDescriptorLength)
{
    // These seven bytes announce one descriptor of type 0x22 (report). Its length follows low byte
    // first, so 300 (0x012C) is appended as 2C 01, giving the nine bytes stated in the first byte.
    QByteArray d = QByteArray::fromHex("09211101000122");
    d += char(reportDescriptorLength & 0xFF);
    d += char(reportDescriptorLength >> 8);
    return d;
}

// One USB device of the fake bus and everything done to it through its handles.
struct FakeUsbDevice {
    UsbDeviceInfo info;
    QByteArray reportDescriptor;
    // When false the device is still listed, but opening it yields no handle and so leaves its log
    // empty.
    bool openable = true;
    bool gone = false; // unplugged: every call fails with LIBUSB_ERROR_NO_DEVICE
    // What kernelDriverActive() reports, as in libusb: 1 for a bound driver, 0 for none.
    int kernelDriver = 1;
    QStringList log;
    // Payloads of successful host-to-device transfers, as they would appear on the wire.
    QList<QByteArray> sent;
    QList<unsigned> timeouts;
};

// Stands in for an open device. Most calls go through call(), which logs them and picks the
// result; opening and closing are logged by the constructor and destructor, so the log also shows
// how long the handle lived.
class FakeUsbHandle : public UsbHandle
{
public:
    explicit FakeUsbHandle(FakeUsbDevice &device)
        : d(device)
    {
        d.log.append(QStringLiteral("open"));
    }
    // Logged without going through call(), so "close" appears even for an unplugged device.
    ~FakeUsbHandle() override { d.log.append(QStringLiteral("close")); }

    int kernelDriverActive(int i) override
    {
        return call(QStringLiteral("driver? %1").arg(i), d.kernelDriver);
    }
    int detachKernelDriver(int i) override { return call(QStringLiteral("detach %1").arg(i), 0); }
    int attachKernelDriver(int i) override { return call(QStringLiteral("attach %1").arg(i), 0); }
    int claimInterface(int i) override { return call(QStringLiteral("claim %1").arg(i), 0); }
    int releaseInterface(int i) override { return call(QStringLiteral("release %1").arg(i), 0); }
    int controlTransfer(quint8 type, quint8 request, quint16 value, quint16 index, quint8 *data,
        quint16 length, unsigned timeoutMs) override
    {
        d.timeouts.append(timeoutMs);
        const QString entry = QStringLiteral("control %1 %2 %3 %4 %5")
                                  .arg(type, 2, 16, QLatin1Char('0'))
                                  .arg(request, 2, 16, QLatin1Char('0'))
                                  .arg(value, 4, 16, QLatin1Char('0'))
                                  .arg(index)
                                  .arg(length);
        // call() logs the entry and returns the error here, before data is touched. The normal
        // path below logs it itself, so each transfer is logged once.
        if (d.gone)
            return call(entry, 0);
        d.log.append(entry);
        // The direction bit decides: device-to-host requests are answered with the report
        // descriptor whatever the request code, cut to the caller's length as a real device would
        // do.
        if (type & LIBUSB_ENDPOINT_IN) {
            const int n = std::min<int>(length, d.reportDescriptor.size());
            std::copy_n(d.reportDescriptor.constData(), n, data);
            return n;
        }
        // Copied, because the caller's buffer need not outlive the call.
        d.sent.append(QByteArray(reinterpret_cast<const char *>(data), length));
        return length;
    }
    int interruptTransfer(
        quint8 endpoint, quint8 *data, int length, int *transferred, unsigned timeoutMs) override
    {
        d.timeouts.append(timeoutMs);
        const QString entry = QStringLiteral("interrupt %1").arg(endpoint, 2, 16, QLatin1Char('0'));
        const int rc = call(entry, 0);
        // On failure neither sent nor *transferred changes, so sent.size() counts just the reports
        // that got through.
        if (rc == 0) {
            d.sent.append(QByteArray(reinterpret_cast<const char *>(data), length));
            *transferred = length;
        }
        return rc;
    }

private:
    // Logs first and fails afterwards, so attempts on an unplugged device can still be counted.
    int call(const QString &entry, int result)
    {
        d.log.append(entry);
        return d.gone ? LIBUSB_ERROR_NO_DEVICE : result;
    }
    // Refers to the device inside the bus's list, so the bus must outlive the handle.
    FakeUsbDevice &d;
};

class FakeUsbBus : public UsbBus
{
public:
    // Lists devices in the order they were added, not sorted, so a sorted result must come from
    // the code under test. Unplugged devices are left out.
    QList<UsbDeviceInfo> devices() override
    {
        QList<UsbDeviceInfo> list;
        for (const FakeUsbDevice &d : attached)
            if (!d.gone)
                list.append(d.info);
        return list;
    }
    // Finds the device by location rather than by ids, since two devices may share vendor and
    // product. Returns null when it is unknown, unplugged or not openable.
    std::unique_ptr<UsbHandle> open(const UsbDeviceInfo &info) override
    {
        for (FakeUsbDevice &d : attached)
            if (d.info.location() == info.location())
                return d.openable && !d.gone ? std::make_unique<FakeUsbHandle>(d) : nullptr;
        return nullptr;
    }
    // The returned reference stays valid after further add() calls and after the bus's unique_ptr
    // is moved, because neither moves the list element.
    FakeUsbDevice &add(quint8 bus, QList<quint8> ports, quint16 vendor, quint16 product,
        QList<UsbInterfaceInfo> interfaces)
    {
        FakeUsbDevice d;
        d.info = { bus, ports, vendor, product, interfaces };
        attached.push_back(d);
        return attached.back();
    }
    std::list<FakeUsbDevice> attached; // stable addresses for the handles
};

// Builds an interface of class 3 (HID). A descriptorLength of 0 leaves the class descriptor empty,
// so no report length is announced.
UsbInterfaceInfo hidInterface(
    quint8 number, QList<UsbEndpointInfo> endpoints, quint16 descriptorLength = 0)
{
    return { number, 3, endpoints,
        descriptorLength ? hidClassDescriptor(descriptorLength) : QByteArray() };
}
// Bit 7 of an endpoint address is the direction: 0x81 is IN endpoint 1, while 0x02 and 0x03 below
// are OUT endpoints.
const UsbEndpointInfo InterruptIn { 0x81, LIBUSB_TRANSFER_TYPE_INTERRUPT };
const UsbEndpointInfo InterruptOut { 0x02, LIBUSB_TRANSFER_TYPE_INTERRUPT };
const UsbEndpointInfo BulkOut { 0x03, LIBUSB_TRANSFER_TYPE_BULK };
} // namespace

// Qt Test runs the private slots in order and calls each slot once per row of the matching _data
// slot.
class TestHidAccess : public QObject
{
    Q_OBJECT
private slots:
    void realDescriptors_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("outputLength");
        QTest::newRow("keyboard, no report IDs") << "keyboard_boot.hex" << 2;
        QTest::newRow("mouse, no output report") << "mouse_boot.hex" << 0;
        QTest::newRow("receiver, report IDs") << "hidpp_receiver.hex" << 20;
    }
    void realDescriptors()
    {
        QFETCH(QString, file);
        QFETCH(int, outputLength);
        const QByteArray descriptor = fixture(file);
        // A missing fixture reads as empty, and an empty descriptor parses as length 0, which
        // would let the mouse row pass unnoticed.
        QVERIFY(descriptor.size() > 20);
        const std::optional<quint16> parsed = hidOutputReportLength(descriptor);
        QVERIFY(parsed);
        QCOMPARE(int(*parsed), outputLength);
    }

    void descriptorItems_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("outputLength"); // -1: malformed
        QTest::newRow("empty") << QByteArray() << 0;
        // One bit times nine is 9 bits, rounded up to 2 bytes; the report ID byte makes 3. That
        // byte is counted even when the descriptor has no IDs.
        QTest::newRow("bits round up") << QByteArray::fromHex("750195099102") << 3;
        // 2 bytes plus 3 bytes of output fields, plus the ID byte, is 6.
        QTest::newRow("items add up") << QByteArray::fromHex("75089502910295039102") << 6;
        QTest::newRow("four-byte count") << QByteArray::fromHex("75089710000000"
                                                                "9102")
                                         << 17;
        // With no output field the result is 0, not 1: the ID byte is not counted on its own.
        QTest::newRow("input and feature not counted")
            << QByteArray::fromHex("75089520b1028102") << 0;
        // The count of 16 set after the push is undone by the pop, so the output uses 4 again: 4 +
        // 1 = 5. A parser ignoring the stack would give 17.
        QTest::newRow("push and pop") << QByteArray::fromHex("75089504a49510b49102") << 5;
        // Outputs are summed per report ID: 4, 31 and 2 bytes. The longest plus the ID byte gives
        // 32; adding them together would give 38.
        QTest::newRow("longest report ID wins") << QByteArray::fromHex("8501750895049102"
                                                                       "8502951f9102"
                                                                       "850395029102")
                                                << 32;
        // The byte after fe is the data size, 2, so aa and bb are skipped and parsing resumes at
        // 75: 2 + 1 = 3.
        QTest::newRow("long item skipped") << QByteArray::fromHex("fe0200aabb"
                                                                  "750895029102")
                                           << 3;
        // 95 promises one data byte that is not there.
        QTest::newRow("truncated item") << QByteArray::fromHex("750895") << -1;
        QTest::newRow("truncated long item") << QByteArray::fromHex("fe0500aa") << -1;
        QTest::newRow("pop without push") << QByteArray::fromHex("b4") << -1;
        QTest::newRow("report ID 0") << QByteArray::fromHex("8500") << -1;
    }
    void descriptorItems()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, outputLength);
        const std::optional<quint16> parsed = hidOutputReportLength(descriptor);
        // Keeps a malformed descriptor (-1) apart from a valid one without output (0).
        QCOMPARE(parsed ? int(*parsed) : -1, outputLength);
    }

    void fileBackend()
    {
        TestProgram program;
        HidFolder folder(program.path(QStringLiteral("hid")));
        folder.addDevice(QStringLiteral("b"), QStringLiteral("10c4:818A"), 17);
        // Lower case, a leading space and a line ending check that the ids are parsed leniently.
        // Adding "b" before "a" checks that the listing is sorted.
        folder.addDevice(QStringLiteral("a"), QStringLiteral(" 077d:627a\r\n"),
            fixture(QStringLiteral("hidpp_receiver.hex")));
        // A folder with no device files must be neither listed nor opened; its name would sort
        // ahead of "a".
        QDir().mkpath(folder.root() + QStringLiteral("/0"));
        FileHidAccess hid(folder.root());

        const QList<QString> paths = hid.listDevices();
        QCOMPARE(paths, (QList<QString> { folder.root() + "/a", folder.root() + "/b" }));
        QVERIFY(!hid.open(folder.root() + QStringLiteral("/0")));

        std::unique_ptr<HidDevice> a = hid.open(paths[0]);
        quint16 vendor = 0, product = 0, length = 0;
        QVERIFY(a->readIds(vendor, product));
        QCOMPARE(vendor, 0x077D);
        QCOMPARE(product, 0x627A);
        QVERIFY(a->readOutputReportLength(length));
        QCOMPARE(length, 20);
        QVERIFY(a->writeReport(QByteArray::fromHex("0001")));
        QVERIFY(a->writeReport(QByteArray::fromHex("1102")));
        // Both writes are appended whole, including the leading 00 that the USB back end strips.
        QCOMPARE(folder.output(QStringLiteral("a")), QByteArray::fromHex("00011102"));

        std::unique_ptr<HidDevice> b = hid.open(paths[1]);
        QVERIFY(b->readIds(vendor, product));
        QCOMPARE(vendor, 0x10C4);
        QCOMPARE(product, 0x818A);
    }

    void usbEnumerationOrder()
    {
        auto bus = std::make_unique<FakeUsbBus>();
        bus->add(2, { 1 }, 0x077D, 0x627A, { hidInterface(0, { InterruptIn }) });
        bus->add(1, { 2 }, 0x1234, 0x0001, { { 0, 8, { BulkOut }, {} } }); // mass storage
        bus->add(1, { 1, 3 }, 0x10C4, 0x818A, { hidInterface(0, {}), hidInterface(2, {}) });
        // Interface 0 has class 9, so just interface 1 gets a path.
        bus->add(1, { 1 }, 0x046D, 0xC52B, { { 0, 9, {}, {} }, hidInterface(1, { InterruptIn }) });
        bus->add(1, { 10 }, 0x046D, 0xC077, { hidInterface(0, { InterruptIn }) });
        UsbHidAccess hid(std::move(bus));
        // Paths read bus-ports:interface. Ports compare as numbers, with a parent ahead of its
        // children; sorting the strings would put "1-1.3:0" before "1-1:1", as '.' comes before
        // ':'.
        QCOMPARE(hid.listDevices(),
            (QList<QString> { "1-1:1", "1-1.3:0", "1-1.3:2", "1-10:0", "2-1:0" }));
        // The device and its interface 0 exist, but the class is not HID, so open() must refuse
        // the path.
        QVERIFY(!hid.open(QStringLiteral("1-2:0")));
    }

    // A device that cannot be opened does not match; ids come from the device
    // descriptor; only the radio kept open loses its kernel driver.
    void usbRadioFound()
    {
        auto owned = std::make_unique<FakeUsbBus>();
        FakeUsbBus &bus = *owned;
        FakeUsbDevice &keyboard
            = bus.add(1, { 1 }, 0x046D, 0xC31C, { hidInterface(0, { InterruptIn }) });
        FakeUsbDevice &denied
            = bus.add(1, { 2 }, 0x077D, 0x627A, { hidInterface(0, { InterruptIn }) });
        denied.openable = false;
        // Seven is the report ID byte plus the six command bytes sent below.
        const QByteArray descriptor = HidFolder::descriptorWithOutputLength(7);
        FakeUsbDevice &radio = bus.add(
            1, { 3 }, 0x077D, 0x627A, { hidInterface(2, { InterruptIn }, descriptor.size()) });
        radio.reportDescriptor = descriptor;
        UsbHidAccess hid(std::move(owned));

        TestProgram program;
        {
            RadioDevice device(*program.context, hid);
            device.SendCommand6({ 0xA0, 0xFF, 0, 0, 0, 0 });
            // The ids do not match, so the keyboard is let go without its driver being queried or
            // its interface claimed.
            QCOMPARE(keyboard.log, (QStringList { "open", "close" }));
            QVERIFY(denied.log.isEmpty());
            const QString readDescriptor
                = QStringLiteral("control 81 06 2200 2 %1").arg(descriptor.size());
            // The driver must be detached before the interface can be claimed. The last entry
            // reads the report descriptor (0x22) of interface 2, asking for exactly the length
            // announced in the class descriptor.
            QCOMPARE(radio.log.mid(0, 5),
                (QStringList { "open", "driver? 2", "detach 2", "claim 2", readDescriptor }));
            // SET_REPORT for an output report (02) with ID 0 on interface 2. The length is 6, not
            // 7, because the zero ID byte is not sent.
            QCOMPARE(radio.log.last(), QStringLiteral("control 21 09 0200 2 6"));
            QCOMPARE(radio.sent, QList<QByteArray> { QByteArray::fromHex("a0ff00000000") });
            device.CloseDevice();
            // Teardown reverses the setup: the interface is released before the kernel driver is
            // given back, and both need the handle still open.
            QCOMPARE(radio.log.mid(radio.log.size() - 3),
                (QStringList { "release 2", "attach 2", "close" }));
        }
        for (unsigned timeout : radio.timeouts)
            QCOMPARE(timeout, UsbHidAccess::TransferTimeoutMs); // never 0, which waits forever
    }

    void usbReportPath_data()
    {
        QTest::addColumn<QList<UsbEndpointInfo>>("endpoints");
        QTest::addColumn<int>("kernelDriver");
        QTest::addColumn<QString>("transfer");
        QTest::newRow("interrupt OUT endpoint")
            << QList<UsbEndpointInfo> { InterruptIn, InterruptOut } << 0 << "interrupt 02";
        QTest::newRow("no OUT endpoint: SET_REPORT")
            << QList<UsbEndpointInfo> { InterruptIn } << 1 << "control 21 09 0200 0 16";
        // A bulk endpoint must not be taken for the report pipe merely because it is OUT, so the
        // report goes over the control pipe.
        QTest::newRow("bulk OUT is no report endpoint")
            << QList<UsbEndpointInfo> { BulkOut } << 0 << "control 21 09 0200 0 16";
    }
    void usbReportPath()
    {
        QFETCH(QList<UsbEndpointInfo>, endpoints);
        QFETCH(int, kernelDriver);
        QFETCH(QString, transfer);
        auto owned = std::make_unique<FakeUsbBus>();
        FakeUsbDevice &radio = owned->add(3, { 4 }, 0x10C4, 0x818A, { hidInterface(0, endpoints) });
        radio.kernelDriver = kernelDriver;
        radio.reportDescriptor = HidFolder::descriptorWithOutputLength(17);
        UsbHidAccess hid(std::move(owned));

        std::unique_ptr<HidDevice> device = hid.open(hid.listDevices().value(0));
        QVERIFY(device);
        quint16 length = 0;
        QVERIFY(device->readOutputReportLength(length));
        QCOMPARE(length, 17);
        // One zero ID byte and 16 data bytes, matching the output length of 17; fromHex ignores
        // the space.
        const QByteArray report = QByteArray::fromHex("00"
                                                      "500600004000025200000000000000 00");
        QVERIFY(device->writeReport(report));
        QCOMPARE(radio.log.last(), transfer);
        // The ID byte 00 is dropped on both transfer paths, leaving 16 bytes.
        QCOMPARE(radio.sent, QList<QByteArray> { report.mid(1) });
        QCOMPARE(radio.log.contains(QStringLiteral("detach 0")), kernelDriver == 1);
        device.reset();
        // The driver is reattached only if this handle detached it; an interface that had none is
        // left without one.
        QCOMPARE(radio.log.contains(QStringLiteral("attach 0")), kernelDriver == 1);
        QCOMPARE(radio.log.last(), QStringLiteral("close"));
    }

    // Unplugged while held: every call fails at once, nothing is retried or searched.
    void usbRadioDisappears()
    {
        auto owned = std::make_unique<FakeUsbBus>();
        FakeUsbDevice &radio = owned->add(
            1, { 1 }, 0x077D, 0x627A, { hidInterface(0, { InterruptIn, InterruptOut }) });
        radio.reportDescriptor = HidFolder::descriptorWithOutputLength(8);
        UsbHidAccess hid(std::move(owned));
        TestProgram program;
        program.context->ini.PutIni(
            QStringLiteral("Device"), QStringLiteral("Version"), QStringLiteral("2"));
        RadioDevice device(*program.context, hid);
        device.SendCommand7({ 0x83, 0xFF, 0x00, 0x40, 0xF3, 0x12, 0x00 });
        QCOMPARE(radio.sent.size(), 1);
        radio.gone = true;
        // Cleared so that the comparison below sees only what happens after the unplugging.
        radio.log.clear();
        device.SendCommand7({ 0x83, 0x00, 0x00, 0x40, 0xF3, 0x12, 0x00 });
        device.SendCommand7({ 0x83, 0x00, 0x00, 0x40, 0xF3, 0x12, 0x00 });
        QCOMPARE(radio.sent.size(), 1);
        // One entry per command: no second attempt, no fallback to a control transfer and no
        // reopening.
        QCOMPARE(radio.log, (QStringList { "interrupt 02", "interrupt 02" }));
        device.CloseDevice();
        // The handle is closed even though calls on the vanished device return an error.
        QCOMPARE(radio.log.last(), QStringLiteral("close"));
        QVERIFY(program.messages.shown.isEmpty());
    }
};

// Runs under QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHidAccess)
#include "tst_hidaccess.moc"
