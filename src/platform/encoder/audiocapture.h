#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct AVFrame;

// A live audio source that the encoder reads from its own thread.
class AudioCapture
{
public:
    virtual ~AudioCapture() = default;
    // Blocks until the next block of audio and puts it into frame (any sample
    // format, rate and channel layout). Returns 0, or a negative FFmpeg error
    // when the source ended or failed.
    virtual int read(AVFrame *frame) = 0;
    // Makes a blocked or later read return at once; may be called from any thread.
    virtual void interrupt() = 0;
};

namespace audiocapture
{

inline const QString DefaultDevice = QStringLiteral("Default_Audio_Device");
inline const QString TestToneDevice = QStringLiteral("Test_Tone");
// Set (to any value), it adds the generated test tone to the device list.
inline constexpr char TestAudioVariable[] = "VANTOLO_TEST_AUDIO";
// A whole number N > 0 makes the test tone end after N seconds, as an unplugged
// device does.
inline constexpr char TestAudioSecondsVariable[] = "VANTOLO_TEST_AUDIO_SECONDS";

// The capture devices as the system names them: the default device, each
// PulseAudio source (or, without a sound server, each ALSA card's capture
// device) by its description, and the test tone when enabled.
QStringList deviceNames();

// Opens a device by one of those names, or by a part of one; nothing, with the
// reason, when it cannot.
std::unique_ptr<AudioCapture> open(const QString &deviceName, QString *error);

// The devices of names (their places in it, in list order) that a stored device
// name stands for: those of exactly that name; when there is none, those whose
// name contains it in the same case ("radioSHARK" stands for "radioSHARK Analog
// Stereo"); when there is none either, those that contain it in any case.
// Nothing for an empty name.
QList<qsizetype> devicesNamed(const QStringList &names, const QString &deviceName);

// The name a sound card's capture device is listed under: the first line of
// the system's description ("RadioSHARK, USB Audio" gives "RadioSHARK, USB Audio").
QString nameFromDescription(const QString &description);

} // namespace audiocapture
