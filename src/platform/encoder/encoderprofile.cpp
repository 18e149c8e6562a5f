/*
 * Supplies the encoding profiles to choose from: a fixed table, followed by those read from a
 * folder. available() starts with builtIn() and appends what readProfileFile() accepts, leaving
 * out the rest without a message. encoderName() turns a profile's codec into the name by which
 * FFmpeg finds the encoder.
 */
#include "platform/encoder/encoderprofile.h"

#include "platform/inifile.h"

#include <QDir>

const char *EncoderProfile::encoderName() const
{
    return codec == Codec::Mp3 ? "libmp3lame" : "wmav2";
}

namespace encoderprofiles
{

QList<EncoderProfile> builtIn()
{
    // wmav2 stands in for the WMA 8 and 9 codecs; rates and channels follow the names.
    using C = EncoderProfile::Codec;
    const QString wma8 = QStringLiteral("Windows Media Audio 8 for ");
    const QString wma9 = QStringLiteral("Windows Media Audio 9 ");
    // The values follow the member order of EncoderProfile: name, codec, bits per second, sample
    // rate, channels. "28.8 Kbps" is therefore 28800.
    return {
        { wma8 + QStringLiteral("Dial-up Modem (Mono, 28.8 Kbps)"), C::Wma, 28800, 22050, 1 },
        { wma8 + QStringLiteral("Dial-up Modem (FM Radio Stereo, 28.8 Kbps)"), C::Wma, 28800, 22050,
            2 },
        { wma8 + QStringLiteral("Dial-up Modem (32 Kbps)"), C::Wma, 32000, 22050, 2 },
        { wma8 + QStringLiteral("Dial-up Modem (Near CD quality, 48 Kbps)"), C::Wma, 48000, 32000,
            2 },
        { wma8 + QStringLiteral("Dial-up Modem (CD quality, 64 Kbps)"), C::Wma, 64000, 44100, 2 },
        { wma8 + QStringLiteral("ISDN (Better than CD quality, 96 Kbps)"), C::Wma, 96000, 44100,
            2 },
        { wma8 + QStringLiteral("ISDN (Better than CD quality, 128 Kbps)"), C::Wma, 128000, 44100,
            2 },
        { wma9 + QStringLiteral("(128kbps)"), C::Wma, 128000, 44100, 2 },
        { wma9 + QStringLiteral("(192kbps)"), C::Wma, 192000, 44100, 2 },
        { wma9 + QStringLiteral("(32kbps)"), C::Wma, 32000, 44100, 2 },
        { wma9 + QStringLiteral("(64kbps)"), C::Wma, 64000, 44100, 2 },
        { wma9 + QStringLiteral("(96kbps)"), C::Wma, 96000, 44100, 2 },
    };
}

std::optional<EncoderProfile> readProfileFile(const QString &path)
{
    IniFile file(path);
    const QString section = QStringLiteral("Profile");
    EncoderProfile p;
    p.name = file.value(section, QStringLiteral("Name"));
    const QString codec = file.value(section, QStringLiteral("Codec")).toLower();
    // Text that is not a whole number, such as "44.1k", leaves its flag false, and the file is
    // refused below.
    bool okRate = false, okSample = false, okChannels = false;
    p.bitRate = file.value(section, QStringLiteral("BitRate")).toInt(&okRate);
    p.sampleRate = file.value(section, QStringLiteral("SampleRate")).toInt(&okSample);
    p.channels = file.value(section, QStringLiteral("Channels")).toInt(&okChannels);
    // The text was lower-cased, so "MP3" counts too. An unknown codec refuses the file instead of
    // falling back to the struct's default, Wma.
    if (codec == QLatin1String("mp3"))
        p.codec = EncoderProfile::Codec::Mp3;
    else if (codec == QLatin1String("wma"))
        p.codec = EncoderProfile::Codec::Wma;
    else
        return std::nullopt;
    // 44100 Hz with 2 channels passes, 96000 Hz does not. The bit rate has no upper bound here, so
    // a rate the codec cannot take shows only when the encoder is opened.
    if (p.name.isEmpty() || !okRate || !okSample || !okChannels || p.bitRate <= 0
        || p.sampleRate < 8000 || p.sampleRate > 48000 || p.channels < 1 || p.channels > 2)
        return std::nullopt;
    return p;
}

QList<EncoderProfile> available(const QString &profileFolder)
{
    QList<EncoderProfile> profiles = builtIn();
    const QStringList files
        = QDir(profileFolder).entryList({ QLatin1Char('*') + FileSuffix }, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        // A file named "a.PRX" gets through the filter but is left out here.
        if (!name.endsWith(FileSuffix))
            continue; // the name filter ignores case
        // Names are not compared, so a file may add a profile with the same name as a built-in
        // one.
        if (auto p = readProfileFile(QDir(profileFolder).filePath(name)))
            profiles.append(*p);
    }
    return profiles;
}

} // namespace encoderprofiles
