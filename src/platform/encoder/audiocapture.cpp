/*
 * Finds audio sources and reads them as blocks of samples, either from a device through
 * libavdevice or from a generated test tone. The functions at the end list the names a user can
 * choose and turn a name back into candidate devices, of which the first that opens is returned.
 * The reader then calls read in a loop on its own thread, while interrupt may come from another.
 * An interruption is not reset, so a capture that was interrupted is finished and a new one has to
 * be opened.
 */
#include "platform/encoder/audiocapture.h"

#include "platform/encoder/averror.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace
{

struct SystemDevice {
    QString name;
    const char *format; // libavdevice input format
    QByteArray url;
};

void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

QList<SystemDevice> listSources(const char *formatName, bool pulse)
{
    QList<SystemDevice> result;
    // A missing input format or a failed query gives an empty list, which systemDevices takes as
    // the sign to try ALSA.
    const AVInputFormat *format = av_find_input_format(formatName);
    AVDeviceInfoList *list = nullptr;
    if (!format || avdevice_list_input_sources(format, nullptr, nullptr, &list) < 0 || !list)
        return result;
    for (int i = 0; i < list->nb_devices; ++i) {
        const AVDeviceInfo *d = list->devices[i];
        const QByteArray id = d->device_name;
        if (pulse ? id.endsWith(".monitor") : !id.startsWith("hw:"))
            continue; // monitors replay output; ALSA lists each card once as hw:
        QString name = audiocapture::nameFromDescription(QString::fromUtf8(d->device_description));
        if (name.isEmpty())
            name = QString::fromUtf8(id);
        // "hw:" becomes "plughw:", so that ALSA's plug layer converts when the card itself lacks
        // the rate or channel count that DeviceCapture::open asks for.
        result.append({ name, formatName, pulse ? id : "plug" + id });
    }
    avdevice_free_list_devices(&list);
    return result;
}

QList<SystemDevice> systemDevices()
{
    registerDevices();
    QList<SystemDevice> devices = listSources("pulse", true);
    // ALSA is asked when PulseAudio yields no source, which includes the case that it has monitors
    // alone. The two lists are not mixed, so a card does not show up through both.
    if (devices.isEmpty())
        devices = listSources("alsa", false);
    return devices;
}

bool testToneEnabled()
{
    return qEnvironmentVariableIsSet(audiocapture::TestAudioVariable);
}

// A 1 kHz tone, 48 kHz stereo, paced in real time like a sound card.
class ToneCapture : public AudioCapture
{
public:
    explicit ToneCapture(int secondsUntilGone)
        : m_samplesLeft(qint64(secondsUntilGone) * Rate)
    {
        // One cycle is 48 samples, with its peak of 16000 at i = 12, which leaves headroom below
        // the 16-bit limit of 32767.
        for (int i = 0; i < Period; ++i)
            m_period[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * i / Period)));
    }

    int read(AVFrame *frame) override
    {
        using namespace std::chrono;
        // The clock starts with the first read, so time between opening and reading does not count
        // as a backlog.
        if (m_next == steady_clock::time_point())
            m_next = steady_clock::now();
        // A start value of zero or less skips the countdown and the tone has no end. A positive
        // one shrinks by 2400 with each read until the source reports an I/O error like a lost
        // device.
        if (m_samplesLeft > 0 && (m_samplesLeft -= BlockSamples) <= 0)
            return AVERROR(EIO);
        // Advances from the previous deadline by 2400 * 1000000 / 48000 = 50000 microseconds, not
        // from the present time, so small delays do not add up. A reader that fell behind gets its
        // blocks without waiting until it has caught up.
        m_next += microseconds(qint64(BlockSamples) * 1000000 / Rate);
        {
            std::unique_lock lock(m_mutex);
            // The predicate is tested before waiting too, so an interrupt that came before this
            // read is not lost. Reaching the deadline without one is the normal case.
            if (m_wake.wait_until(lock, m_next, [this] { return m_interrupted; }))
                return AVERROR_EXIT;
        }
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = Rate;
        frame->nb_samples = BlockSamples;
        av_channel_layout_default(&frame->ch_layout, 2);
        if (int r = av_frame_get_buffer(frame, 0); r < 0)
            return r;
        auto *samples = reinterpret_cast<int16_t *>(frame->data[0]);
        // Left and right get the same sample. Continuing from m_position keeps the wave free of
        // jumps between blocks; 2400 samples are 50 full cycles, so with these constants it stays
        // at 0.
        for (int i = 0; i < BlockSamples; ++i)
            samples[2 * i] = samples[2 * i + 1] = m_period[(i + m_position) % Period];
        m_position = (m_position + BlockSamples) % Period;
        return 0;
    }
    void interrupt() override
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_wake.notify_all();
    }

private:
    static constexpr int Rate = 48000;
    static constexpr int Period = Rate / 1000; // one cycle of 1 kHz
    static constexpr int BlockSamples = 2400; // 50 ms
    int16_t m_period[Period];
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false;
    std::chrono::steady_clock::time_point m_next;
    int m_position = 0;
    qint64 m_samplesLeft; // 0: endless
};

// A sound-card or sound-server source read through libavdevice.
class DeviceCapture : public AudioCapture
{
public:
    // Also cleans up after an open that failed halfway: these FFmpeg functions accept pointers
    // that are still null.
    ~DeviceCapture() override
    {
        avcodec_free_context(&m_decoder);
        avformat_close_input(&m_input);
        av_packet_free(&m_packet);
    }

    bool open(const SystemDevice &device, QString *error)
    {
        // Allocated here rather than by avformat_open_input so that the interrupt callback is in
        // place while the device opens. The callback holds this object's address, so the object
        // must not move. If opening fails, FFmpeg frees the context and sets m_input to null.
        m_input = avformat_alloc_context();
        m_input->interrupt_callback = { &DeviceCapture::interrupted, this };
        AVDictionary *options = nullptr;
        av_dict_set(&options, "sample_rate", "48000", 0);
        av_dict_set(&options, "channels", "2", 0);
        int r = avformat_open_input(
            &m_input, device.url.constData(), av_find_input_format(device.format), &options);
        av_dict_free(&options);
        if (r < 0 || m_input->nb_streams < 1)
            return fail(error, r);
        const AVCodecParameters *par = m_input->streams[0]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        m_decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!m_decoder || avcodec_parameters_to_context(m_decoder, par) < 0
            || (r = avcodec_open2(m_decoder, codec, nullptr)) < 0)
            return fail(error, r);
        m_packet = av_packet_alloc();
        return true;
    }

    int read(AVFrame *frame) override
    {
        for (;;) {
            // The decoder is drained first, since one packet may hold several frames. EAGAIN means
            // it needs another packet; other errors, end of stream included, go to the caller.
            int r = avcodec_receive_frame(m_decoder, frame);
            if (r == 0) {
                // Some sources state a channel count without an order. The default layout for that
                // count is filled in, so 2 channels become stereo.
                if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    av_channel_layout_default(&frame->ch_layout, frame->ch_layout.nb_channels);
                return 0;
            }
            if (r != AVERROR(EAGAIN))
                return r;
            if (m_interrupted)
                return AVERROR_EXIT;
            if ((r = av_read_frame(m_input, m_packet)) < 0)
                return r;
            r = avcodec_send_packet(m_decoder, m_packet);
            // av_read_frame hands over a new reference each time, so it is dropped whether or not
            // the decoder took the packet.
            av_packet_unref(m_packet);
            if (r < 0)
                return r;
        }
    }
    void interrupt() override { m_interrupted = true; }

private:
    static int interrupted(void *self)
    {
        return static_cast<DeviceCapture *>(self)->m_interrupted ? 1 : 0;
    }
    static bool fail(QString *error, int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        if (error)
            *error
                = QStringLiteral("cannot open the audio device: %1").arg(QString::fromUtf8(text));
        return false;
    }

    AVFormatContext *m_input = nullptr;
    AVCodecContext *m_decoder = nullptr;
    AVPacket *m_packet = nullptr;
    // Atomic because interrupt sets it from another thread while FFmpeg polls it through the
    // callback during blocking calls.
    std::atomic<bool> m_interrupted { false };
};

} // namespace

namespace audiocapture
{

QString nameFromDescription(const QString &description)
{
    return description.section(QLatin1Char('\n'), 0, 0).trimmed();
}

QList<qsizetype> devicesNamed(const QStringList &names, const QString &deviceName)
{
    // An empty string is contained in every name and would otherwise match the whole list.
    if (deviceName.isEmpty())
        return {};
    const auto matching = [&](const auto &matches) {
        QList<qsizetype> found;
        for (qsizetype i = 0; i < names.size(); ++i)
            if (matches(names[i]))
                found.append(i);
        return found;
    };
    // Start-up stores the radio's name as a part of the system's device name.
    QList<qsizetype> found = matching([&](const QString &n) { return n == deviceName; });
    if (found.isEmpty())
        found = matching([&](const QString &n) { return n.contains(deviceName); });
    if (found.isEmpty())
        found = matching(
            [&](const QString &n) { return n.contains(deviceName, Qt::CaseInsensitive); });
    return found;
}

QStringList deviceNames()
{
    QStringList names { DefaultDevice };
    // Devices sharing a description appear once here, but open tries them in turn.
    for (const SystemDevice &d : systemDevices())
        if (!names.contains(d.name))
            names.append(d.name);
    if (testToneEnabled())
        names.append(TestToneDevice);
    return names;
}

std::unique_ptr<AudioCapture> open(const QString &deviceName, QString *error)
{
    if (deviceName == TestToneDevice && testToneEnabled())
        return std::make_unique<ToneCapture>(
            qEnvironmentVariableIntValue(TestAudioSecondsVariable));
    registerDevices();
    QList<SystemDevice> candidates;
    if (deviceName == DefaultDevice) {
        candidates = { { deviceName, "pulse", "default" }, { deviceName, "alsa", "default" } };
    } else {
        const QList<SystemDevice> devices = systemDevices();
        QStringList names;
        for (const SystemDevice &d : devices)
            names.append(d.name);
        for (qsizetype i : devicesNamed(names, deviceName))
            candidates.append(devices[i]);
    }
    if (candidates.isEmpty() && error)
        *error = QStringLiteral("no audio device named \"%1\"").arg(deviceName);
    for (const SystemDevice &d : candidates) {
        auto capture = std::make_unique<DeviceCapture>();
        // A failure leaves its reason in error and the next candidate is tried, so the text may be
        // set even when a later one opens. Success shows in the returned pointer, not in error.
        if (capture->open(d, error))
            return capture;
    }
    return nullptr;
}

} // namespace audiocapture
