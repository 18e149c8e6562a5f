#pragma once

#include "platform/hid.h"

// HID devices as plain files, for tests and acceptance checks. Every subfolder
// of the root that holds a file `id` is one device, in ascending name order:
// `id` holds "vvvv:pppp" in hexadecimal, `report_descriptor` the raw HID report
// descriptor, and every report written is appended whole to `output`.
class FileHidAccess : public HidAccess
{
public:
    explicit FileHidAccess(QString root)
        : m_root(std::move(root))
    {
    }

    QList<QString> listDevices() override;
    std::unique_ptr<HidDevice> open(const QString &path) override;

private:
    QString m_root;
};
