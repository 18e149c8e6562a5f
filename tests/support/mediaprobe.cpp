// Decoding recorded and streamed media in tests, and small loopback helpers.
#include "mediaprobe.h"

#include <QCoreApplication>
#include <QTcpServer>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

MediaProbe probeMedia(const QString &path, double stopAfterSeconds)
{
    MediaProbe probe;
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext *format = nullptr;
    // On failure avformat_open_input frees the context itself, so this early return has nothing to
    // close.
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return probe;
    probe.opened = true;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVCodecParameters *par = format->streams[index]->codecpar;
        probe.codec = QString::fromLatin1(avcodec_get_name(par->codec_id));
        probe.sampleRate = par->sample_rate;
        probe.channels = par->ch_layout.nb_channels;
        // The duration counts in units of AV_TIME_BASE, a millionth of a second: 2500000 gives
        // 2.5. One guessed from the bit rate or timestamps is left out, and headerSeconds stays 0.
        if (format->duration > 0
            && format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM)
            probe.headerSeconds = double(format->duration) / AV_TIME_BASE;
        if (const AVDictionaryEntry *t = av_dict_get(format->metadata, "title", nullptr, 0))
            probe.title = QString::fromUtf8(t->value);
        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext *decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, par);
        if (avcodec_open2(decoder, codec, nullptr) >= 0) {
            AVPacket *packet = av_packet_alloc();
            AVFrame *frame = av_frame_alloc();
            qint64 samples = 0;
            // Two seconds at 44100 Hz make 88200 samples; 0 sets no limit.
            const qint64 stopAfterSamples = qint64(stopAfterSeconds * probe.sampleRate);
            // The limit is tested before reading, so a live stream is not waited on once enough
            // has decoded.
            while ((stopAfterSamples == 0 || samples < stopAfterSamples)
                && av_read_frame(format, packet) >= 0) {
                // A packet may yield no frame or several, hence the inner loop. nb_samples counts
                // per channel, so dividing by the rate gives seconds for stereo too.
                if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                    while (avcodec_receive_frame(decoder, frame) >= 0)
                        samples += frame->nb_samples;
                // av_read_frame hands over a new reference each time, also for packets of other
                // streams.
                av_packet_unref(packet);
            }
            if (probe.sampleRate > 0)
                probe.decodedSeconds = double(samples) / probe.sampleRate;
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&format);
    return probe;
}

QByteArray httpBody(const QByteArray &answer)
{
    // The first empty line ends the headers; later ones belong to the body.
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

quint16 freeLoopbackPort()
{
    // Each test process walks its own stretch of the ports below the kernel's
    // ephemeral range, which nothing hands out by itself, so tests running in
    // parallel do not pick the same port between the check and the server's bind.
    constexpr quint64 First = 20000, Span = 12000;
    // The multiplier spreads neighbouring process ids: 1 starts at offset 11761, 2 at 11522.
    static quint64 offset = quint64(QCoreApplication::applicationPid()) * 2654435761u % Span;
    for (quint64 tries = 0; tries < Span; ++tries) {
        const quint16 port = quint16(First + offset);
        // Advanced before the check, so the next call starts at the following port.
        offset = (offset + 1) % Span;
        QTcpServer server;
        // The listening server closes on return, which frees the port for the caller.
        if (server.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}
