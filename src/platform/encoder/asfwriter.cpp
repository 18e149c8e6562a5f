/*
 * Sends encoded packets through FFmpeg's ASF muxer into a file or, for a live stream, into a
 * callback. Both open methods create the muxer context and its output, then share setUp, which
 * writes the header. After that, write feeds packets and finish closes the output, at the latest
 * from the destructor. In live mode the muxer's bytes pass through writeLive, which sorts them by
 * m_headerDone into the stored header or into packets for the sink.
 */
#include "platform/encoder/asfwriter.h"

#include "platform/encoder/averror.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace
{

QString avError(const char *what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(text));
}

} // namespace

AsfWriter::~AsfWriter()
{
    finish();
}

bool AsfWriter::setUp(
    const AVCodecContext *encoder, const QMap<QByteArray, QString> &metadata, QString *error)
{
    AVStream *stream = avformat_new_stream(m_format, nullptr);
    int r = stream ? avcodec_parameters_from_context(stream->codecpar, encoder) : AVERROR(ENOMEM);
    if (r < 0) {
        *error = avError("cannot set up the ASF stream", r);
        return false;
    }
    stream->time_base = encoder->time_base;
    for (auto it = metadata.begin(); it != metadata.end(); ++it)
        if (!it.value().isEmpty())
            av_dict_set(
                &m_format->metadata, it.key().constData(), it.value().toUtf8().constData(), 0);
    AVDictionary *options = nullptr;
    // The muxer must use the size that writeLive slices by, or the sink's blocks would not line up
    // with ASF packets.
    av_dict_set_int(&options, "packet_size", PacketSize, 0);
    r = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (r < 0) {
        *error = avError("cannot write the ASF header", r);
        return false;
    }
    // Flushed before m_headerDone changes, so that header bytes still in the buffer reach
    // writeLive as header and not as packet data.
    avio_flush(m_format->pb);
    m_headerDone = true;
    return true;
}

bool AsfWriter::openFile(const QString &path, const AVCodecContext *encoder,
    const QMap<QByteArray, QString> &metadata, QString *error)
{
    m_path = path;
    const QByteArray file = path.toUtf8();
    int r = avformat_alloc_output_context2(&m_format, nullptr, "asf", file.constData());
    if (r >= 0)
        r = avio_open(&m_format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (r < 0) {
        *error = avError("cannot create the archive file", r);
        return false;
    }
    return setUp(encoder, metadata, error);
}

bool AsfWriter::openLive(const AVCodecContext *encoder, const QMap<QByteArray, QString> &metadata,
    PacketSink sink, QString *error)
{
    m_live = true;
    m_sink = std::move(sink);
    int r = avformat_alloc_output_context2(&m_format, nullptr, "asf", nullptr);
    if (r < 0) {
        *error = avError("cannot set up the stream", r);
        return false;
    }
    // A buffer of one packet: each finished packet leaves at once.
    auto *buffer = static_cast<unsigned char *>(av_malloc(PacketSize));
    m_format->pb
        = avio_alloc_context(buffer, PacketSize, 1, this, nullptr, &AsfWriter::writeLive, nullptr);
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (!setUp(encoder, metadata, error))
        return false;
    markAsBroadcast(m_header);
    return true;
}

int AsfWriter::writeLive(void *self, uint8_t *data, int size)
{
    auto *w = static_cast<AsfWriter *>(self);
    if (!w->m_headerDone) {
        w->m_header.append(reinterpret_cast<const char *>(data), size);
        return size;
    }
    if (!w->m_sink)
        return size;
    // Chunks need not end at packet borders: with 3000 bytes held, 400 more give one packet of
    // 3200 and leave 200.
    w->m_partial.append(reinterpret_cast<const char *>(data), size);
    while (w->m_partial.size() >= PacketSize) {
        w->m_sink(QByteArray(
            w->m_partial.constData(), PacketSize)); // its own copy: it goes to another thread
        w->m_partial.remove(0, PacketSize);
    }
    return size;
}

int AsfWriter::write(const AVPacket *packet, const AVCodecContext *encoder)
{
    if (!m_format)
        return AVERROR(EINVAL);
    if (m_error < 0)
        return m_error;
    // The clone takes the new stream index and times, so the caller's packet keeps its own. A time
    // of 24000 in units of 1/48000 becomes 500 in a stream that counts in 1/1000.
    AVPacket *copy = av_packet_clone(packet);
    if (!copy)
        return AVERROR(ENOMEM);
    copy->stream_index = 0;
    av_packet_rescale_ts(copy, encoder->time_base, m_format->streams[0]->time_base);
    int r = av_write_frame(m_format, copy);
    av_packet_free(&copy);
    avio_flush(m_format->pb);
    // The flush returns nothing, so its failure shows up here.
    if (r >= 0 && m_format->pb->error < 0)
        r = m_format->pb->error;
    // Kept for files, where it stops later writes and makes finish mend the file; a live stream
    // may go on after an error.
    if (r < 0 && !m_live)
        m_error = r;
    return r < 0 ? r : 0;
}

void AsfWriter::finish()
{
    // The destructor's call after an explicit finish ends here.
    if (!m_format)
        return;
    if (m_live)
        m_sink = nullptr; // the trailer (index objects) has no place in a live stream
    // After a failed write the trailer has no room: the file is mended below.
    if (m_headerDone && m_error == 0)
        av_write_trailer(m_format);
    if (m_live) {
        // avio_context_free leaves the buffer alone, so it is released first, through pb because
        // FFmpeg may have replaced the one from openLive.
        av_freep(&m_format->pb->buffer);
        avio_context_free(&m_format->pb);
    } else if (m_format->pb) {
        avio_closep(&m_format->pb);
    }
    avformat_free_context(m_format);
    m_format = nullptr;
    // Has to follow the close, since it reopens the file by its path.
    if (m_error < 0)
        endAtLastWholePacket(m_path);
}
