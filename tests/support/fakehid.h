// Fake HID devices and tune display, and a radio bench built on them.
#pragma once

#include "core/appcontext.h"
#include "platform/hidfile.h"
#include "radio/radiocontrol.h"
#include "radio/tunedisplay.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <functional>
#include <optional>

// A folder of fake HID devices for the file backend (VANTOLO_HID_ROOT layout).
class HidFolder
{
public:
    explicit HidFolder(QString root)
        : m_root(std::move(root))
    {
        QDir().mkpath(m_root);
    }

    // A vendor-defined descriptor whose one output report is `outputLength` bytes
    // long with the report ID byte counted; 0 gives a device without output report.
    static QByteArray descriptorWithOutputLength(int outputLength)
    {
        // Usage Page (vendor), Usage, Collection (Application), Report Size 8,
        // Report Count 8, Usage, Input: an 8-byte input report.
        QByteArray d = QByteArray::fromHex("0600ff0901a101750895080901"
                                           "8102");
        if (outputLength > 0)
            d += QByteArray::fromHex("95") + char(outputLength - 1)
                + QByteArray::fromHex("09019102"); // Report Count, Usage, Output
        d += QByteArray::fromHex("c0");
        return d;
    }

    QString addDevice(const QString &name, const QString &id, int outputLength)
    {
        return addDevice(name, id, descriptorWithOutputLength(outputLength));
    }
    QString addDevice(const QString &name, const QString &id, const QByteArray &descriptor)
    {
        const QString folder = m_root + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        write(folder + QStringLiteral("/id"), id.toLatin1() + '\n');
        write(folder + QStringLiteral("/report_descriptor"), descriptor);
        return folder;
    }

    QByteArray output(const QString &name) const
    {
        QFile f(m_root + QLatin1Char('/') + name + QStringLiteral("/output"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool hasOutput(const QString &name) const
    {
        return QFile::exists(m_root + QLatin1Char('/') + name + QStringLiteral("/output"));
    }
    void clearOutput(const QString &name) const
    {
        QFile::remove(m_root + QLatin1Char('/') + name + QStringLiteral("/output"));
    }
    const QString &root() const { return m_root; }

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QString m_root;
};

// The player window's side of a tune: records what is written, and runs the
// preset click handler when a selection changes, as option buttons do.
class FakeTuneDisplay : public TuneDisplay
{
public:
    explicit FakeTuneDisplay(AppContext &context)
        : m_context(context)
    {
    }

    void selectPresetButton(int index) override
    {
        calls.append(QStringLiteral("select %1").arg(index));
        if (index == selected)
            return;
        selected = index;
        clickSawProgramSelection.append(m_context.bIgnorePresetClick);
        takeProgramPresetClick(m_context);
        if (onClick)
            onClick(index);
    }
    void setFrequencyText(const QString &text) override
    {
        calls.append(QStringLiteral("Label1 ") + text);
        frequency = text;
    }
    void showBand(Band shown) override
    {
        calls.append(shown == Band::AM ? QStringLiteral("band AM") : QStringLiteral("band FM"));
        band = shown;
    }

    int selected = -1;
    QString frequency;
    std::optional<Band> band;
    QStringList calls;
    QList<bool> clickSawProgramSelection;
    std::function<void(int)> onClick; // more of the click handler, e.g. a pending Apply

private:
    AppContext &m_context;
};

// Wraps an HID access and counts the radio's searches.
class CountingHid : public HidAccess
{
public:
    explicit CountingHid(HidAccess &inner)
        : m_inner(inner)
    {
    }
    QList<QString> listDevices() override
    {
        ++searches;
        return m_inner.listDevices();
    }
    std::unique_ptr<HidDevice> open(const QString &path) override { return m_inner.open(path); }
    int searches = 0;

private:
    HidAccess &m_inner;
};

// A program with a radio over a fake device folder and a fake player window.
struct RadioBench {
    TestProgram program;
    HidFolder folder { program.path(QStringLiteral("hid")) };
    FileHidAccess files { folder.root() };
    CountingHid hid { files };
    RadioControl radio { *program.context, hid };
    FakeTuneDisplay display { *program.context };

    RadioBench() { radio.setDisplay(&display); }
    void setModel(const QString &code)
    {
        program.context->ini.PutIni(QStringLiteral("Device"), QStringLiteral("Version"), code);
    }
    void setPreset(const QString &id, const QString &text)
    {
        program.context->ini.PutIni(QStringLiteral("Preset"), id, text);
    }
};
