#pragma once

#include <QList>
#include <QString>

#include <optional>

// One encoding profile: which codec, at which bit rate, sample rate and channel
// count. The Windows Media Audio qualities are built in; other profiles come
// from ".prx" files in the profile folder.
struct EncoderProfile {
    enum class Codec { Wma, Mp3 };

    QString name;
    Codec codec = Codec::Wma;
    int bitRate = 0; // bits per second
    int sampleRate = 0;
    int channels = 0;

    bool isMp3() const { return codec == Codec::Mp3; }
    // FFmpeg's encoder name for the codec.
    const char *encoderName() const;
};

namespace encoderprofiles
{

// How a profile file's name ends.
inline const QString FileSuffix = QStringLiteral(".prx");

// The built-in Windows Media Audio profiles, in the order of the quality list.
QList<EncoderProfile> builtIn();

// Reads a profile file: an INI file (CP932, CR LF) with one section [Profile]
// and the keys Name, Codec ("mp3" or "wma"), BitRate (bit/s), SampleRate (Hz)
// and Channels (1 or 2). Nothing when a key is missing or out of range.
std::optional<EncoderProfile> readProfileFile(const QString &path);

// The built-in profiles followed by the ".prx" files of the folder, by file name.
QList<EncoderProfile> available(const QString &profileFolder);

} // namespace encoderprofiles
