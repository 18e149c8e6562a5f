/*
 * Carries live audio from a capture source through FFmpeg to a broadcast and, if wanted, an
 * archive file. start() opens the parts in order and launches the server and then the encoding
 * thread once all have succeeded. On that thread run() converts the captured audio and cuts it
 * into encoder frames, and encode() gives each resulting packet to both writers; the live writer's
 * callback passes its output to the server. stop() interrupts the capture, waits for the thread
 * and then closes the server. The failure text is shared between threads under m_mutex.
 */
#include "platform/encoder/encodingrun.h"

#include "platform/encoder/averror.h"

#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace
{

// Returns an opened context, which the caller must free, or nullptr with the reason in error.
AVCodecContext *openEncoder(const EncoderProfile &profile, QString *error)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(profile.encoderName());
    if (!codec) {
        *error = QStringLiteral("the %1 encoder is not available")
                     .arg(QString::fromLatin1(profile.encoderName()));
        return nullptr;
    }
    AVCodecContext *c = avcodec_alloc_context3(codec);
    // The codec's first sample format is taken whatever the source delivers, since run() converts
    // to it.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->sample_rate = profile.sampleRate;
    av_channel_layout_default(&c->ch_layout, profile.channels);
    c->bit_rate = profile.bitRate;
    // One tick is one sample, so run() can count timestamps in samples.
    c->time_base = { 1, profile.sampleRate };
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // ASF keeps the codec data in its header
    if (profile.isMp3())
        c->compression_level = 5; // LAME's "good speed": a fifth less CPU, no audible loss on radio
    if (int r = avcodec_open2(c, codec, nullptr); r < 0) {
        *error = QStringLiteral("cannot open the encoder for \"%1\": %2")
                     .arg(profile.name, avErrorText(r));
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

} // namespace

std::unique_ptr<EncodingRun> EncodingRun::start(
    const EncodingSettings &settings, EncodingStartError *error)
{
    // Returning early destroys the half-built run, whose destructor stops and frees what was
    // already opened. The failed step has filled in the text; only the cause is added here.
    const auto refused = [error](EncodingStartError::Cause cause) {
        error->cause = cause;
        return nullptr;
    };
    std::unique_ptr<EncodingRun> run(new EncodingRun);
    run->m_settings = settings;
    run->m_capture = audiocapture::open(settings.deviceName, &error->text);
    if (!run->m_capture)
        return refused(EncodingStartError::Device);
    run->m_encoder = openEncoder(settings.profile, &error->text);
    if (!run->m_encoder)
        return refused(EncodingStartError::Other);
    bool portInUse = false;
    if (!run->m_server.listen(settings.port, &error->text, &portInUse))
        return refused(portInUse ? EncodingStartError::PortInUse : EncodingStartError::Other);
    // The callback keeps a plain pointer. The server is a member of the heap object, so its
    // address stays the same when the unique_ptr is moved.
    BroadcastServer *server = &run->m_server;
    if (!run->m_live.openLive(
            run->m_encoder, settings.metadata,
            [server](const QByteArray &packet) { server->publish(packet); }, &error->text))
        return refused(EncodingStartError::Other);
    if (!settings.archivePath.isEmpty()) {
        run->m_archive = std::make_unique<AsfWriter>();
        if (!run->m_archive->openFile(
                settings.archivePath, run->m_encoder, settings.metadata, &error->text))
            return refused(EncodingStartError::ArchiveFile);
    }
    // The header can be fetched only after openLive(). The server starts before the encoding
    // thread because publish() discards packets while nothing is serving.
    run->m_server.start(run->m_live.header(), settings.limits);
    run->m_thread = std::thread([r = run.get()] { r->run(); });
    return run;
}

EncodingRun::~EncodingRun()
{
    // Must come before the encoder is freed, as the thread uses it until it is joined.
    stop();
    avcodec_free_context(&m_encoder);
}

void EncodingRun::stop()
{
    // Set before the interrupt, so that run() does not report the broken-off read as a failure of
    // the source. m_capture is null when start() could not open the device.
    m_stopping = true;
    if (m_capture)
        m_capture->interrupt();
    if (m_thread.joinable())
        m_thread.join();
    // Closed after the join, so that the packets of the final flush can still be published.
    m_server.close();
}

QString EncodingRun::failure() const
{
    QMutexLocker lock(&m_mutex);
    return m_failure;
}

void EncodingRun::fail(const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    // The first reason stays: if the archive fails and later the source ends, failure() still
    // tells of the archive.
    if (m_failure.isEmpty())
        m_failure = reason;
}

void EncodingRun::endArchive(int error)
{
    // The file is closed where its writing stopped; the broadcast goes on.
    m_archive->finish();
    // With the pointer null, encode() writes no more to the archive and run() does not finish it
    // twice.
    m_archive.reset();
    fail(QStringLiteral("cannot write the archive file: %1").arg(avErrorText(error)));
    m_archiveEnded = true;
}

bool EncodingRun::encode(AVFrame *frame, QString *problem)
{
    int r = avcodec_send_frame(m_encoder, frame);
    AVPacket *packet = av_packet_alloc();
    // One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF
    // that a flush (frame null) is complete; both are normal ends.
    while (r >= 0) {
        r = avcodec_receive_packet(m_encoder, packet);
        if (r < 0)
            break;
        m_live.write(packet, m_encoder);
        if (m_archive) {
            if (const int w = m_archive->write(packet, m_encoder); w < 0)
                endArchive(w);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return true;
    *problem = QStringLiteral("encoding failed: %1").arg(avErrorText(r));
    return false;
}

void EncodingRun::run()
{
    const int frameSize = m_encoder->frame_size;
    AVFrame *input = av_frame_alloc();
    AVFrame *converted = av_frame_alloc();
    AVFrame *frame = av_frame_alloc();
    // Room for four frames to begin with; av_audio_fifo_write() enlarges the FIFO when more
    // arrives.
    AVAudioFifo *fifo = av_audio_fifo_alloc(
        m_encoder->sample_fmt, m_encoder->ch_layout.nb_channels, frameSize * 4);
    SwrContext *resampler = nullptr;
    int64_t pts = 0;
    QString endReason; // why the run ends by itself

    // Takes frameSize samples from the FIFO (the last frame padded with silence:
    // wmav2 takes whole frames only) and encodes them.
    auto encodeFromFifo = [&](int available) {
        // Each frame gets a new buffer, because the encoder may still hold a reference to the
        // previous one.
        av_frame_unref(frame);
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = m_encoder->sample_rate;
        frame->nb_samples = frameSize;
        av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            endReason = QStringLiteral("out of memory");
            return false;
        }
        // Filled before the read, so the remainder stays silent: with a frame size of 2048 and 500
        // samples left, the last 1548 are silence.
        av_samples_set_silence(
            frame->data, 0, frameSize, frame->ch_layout.nb_channels, AVSampleFormat(frame->format));
        av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), available);
        frame->pts = pts;
        pts += frameSize;
        return encode(frame, &endReason);
    };

    bool ok = true;
    while (ok && !m_stopping) {
        int r = m_capture->read(input);
        if (r < 0) {
            if (!m_stopping)
                endReason = QStringLiteral("the audio source ended: %1").arg(avErrorText(r));
            break;
        }
        // Created on the first frame, which alone tells the source's format. If a later frame has
        // another format, swr_convert_frame() returns an error and the run ends.
        if (!resampler) {
            r = swr_alloc_set_opts2(&resampler, &m_encoder->ch_layout, m_encoder->sample_fmt,
                m_encoder->sample_rate, &input->ch_layout, AVSampleFormat(input->format),
                input->sample_rate, 0, nullptr);
            if (r >= 0)
                r = swr_init(resampler);
        }
        // The frame has no buffer here; swr_convert_frame() allocates one of the right size.
        av_frame_unref(converted);
        converted->format = m_encoder->sample_fmt;
        converted->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&converted->ch_layout, &m_encoder->ch_layout);
        if (r >= 0)
            r = swr_convert_frame(resampler, converted, input);
        av_frame_unref(input);
        if (r < 0) {
            endReason = QStringLiteral("cannot convert the audio: %1").arg(avErrorText(r));
            break;
        }
        av_audio_fifo_write(
            fifo, reinterpret_cast<void **>(converted->data), converted->nb_samples);
        // Captured blocks need not match the frame size: 5000 samples at 2048 per frame give two
        // frames and leave 904 for the next pass.
        while (ok && av_audio_fifo_size(fifo) >= frameSize)
            ok = encodeFromFifo(frameSize);
    }
    if (ok && av_audio_fifo_size(fifo) > 0)
        encodeFromFifo(av_audio_fifo_size(fifo));
    // Kept apart from endReason, so that a problem in the flush does not make a requested stop
    // look like a source that ended.
    QString flushProblem;
    encode(nullptr, &flushProblem);
    m_live.finish();
    if (m_archive)
        m_archive->finish();
    // Empty when stop() ended the loop. stop() closes the server only after joining this thread,
    // so the two calls of close() cannot overlap.
    if (!endReason.isEmpty()) {
        if (m_settings.closeBroadcastWhenSourceEnds)
            m_server.close();
        // Only now, with the archive finished and the port released, is the end seen.
        m_sourceEnded = true;
        fail(endReason);
    }

    // Still null if no frame ever arrived, which swr_free() accepts.
    swr_free(&resampler);
    av_audio_fifo_free(fifo);
    av_frame_free(&input);
    av_frame_free(&converted);
    av_frame_free(&frame);
}

std::unique_ptr<EncodingSession> FfmpegEncodingEngine::start(
    const EncodingSettings &settings, EncodingStartError *error)
{
    return EncodingRun::start(settings, error);
}
