/*
 * Presents folders as HID devices, so that the callers of HidAccess can work without hardware.
 * Listing and opening depend only on the presence of the id file; its content and the report
 * descriptor are read again at each query, so an edit shows on a device already open. Only the
 * output file is held, from the first report until the device object is destroyed.
 */
#include "platform/hidfile.h"

#include "platform/hidreportdescriptor.h"

#include <QDir>
#include <QFile>

namespace
{
std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

class FileHidDevice : public HidDevice
{
public:
    explicit FileHidDevice(QString folder)
        : m_folder(std::move(folder))
    {
    }

    bool readIds(quint16 &vendorId, quint16 &productId) override
    {
        const std::optional<QByteArray> text = readFile(m_folder + QStringLiteral("/id"));
        if (!text)
            return false;
        const QList<QByteArray> parts = text->trimmed().split(':');
        // "12ab:0034" gives 0x12ab and 0x0034; "12ab" alone or "1:2:3" is refused.
        if (parts.size() != 2)
            return false;
        bool vendorOk = false;
        bool productOk = false;
        const uint vendor = parts[0].toUInt(&vendorOk, 16);
        const uint product = parts[1].toUInt(&productOk, 16);
        // toUInt accepts more than 16 bits, so "12345" has to be refused here or the cast would
        // cut it to 0x2345. The caller's variables are set only once both ids are good.
        if (!vendorOk || !productOk || vendor > 0xFFFF || product > 0xFFFF)
            return false;
        vendorId = quint16(vendor);
        productId = quint16(product);
        return true;
    }

    bool readOutputReportLength(quint16 &length) override
    {
        const std::optional<QByteArray> descriptor
            = readFile(m_folder + QStringLiteral("/report_descriptor"));
        if (!descriptor)
            return false;
        const std::optional<quint16> parsed = hidOutputReportLength(*descriptor);
        if (!parsed)
            return false;
        length = *parsed;
        return true;
    }

    // The output file is opened at the first write and then held, like a device
    // handle: a device folder removed afterwards swallows the reports.
    bool writeReport(const QByteArray &report) override
    {
        // After a failed open the file stays closed, so the next report tries again.
        if (!m_output.isOpen()) {
            m_output.setFileName(m_folder + QStringLiteral("/output"));
            if (!m_output.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                return false;
        }
        // A partly written report counts as a failure.
        return m_output.write(report) == report.size();
    }

private:
    QString m_folder;
    QFile m_output;
};
} // namespace

QList<QString> FileHidAccess::listDevices()
{
    QList<QString> paths;
    const QDir root(m_root);
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString folder = root.filePath(name);
        if (QFile::exists(folder + QStringLiteral("/id")))
            paths.append(folder);
    }
    return paths;
}

std::unique_ptr<HidDevice> FileHidAccess::open(const QString &path)
{
    if (!QFile::exists(path + QStringLiteral("/id")))
        return nullptr;
    return std::make_unique<FileHidDevice>(path);
}
