#include "platform/encoder/asfwriter.h"

#include "platform/encoder/averror.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace
{

// The file properties object of an ASF header and the places of its fields.
const QByteArray FilePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
constexpr qsizetype PlayDurationAt = 64;
constexpr qsizetype SendDurationAt = 72;
constexpr qsizetype FlagsAt = 88;
constexpr qsizetype FilePropertiesSize = 104;
constexpr quint32 BroadcastFlag = 0x01;
constexpr qsizetype FileSizeAt = 40;
constexpr qsizetype PacketCountAt = 56;
constexpr qsizetype PrerollAt = 80;
constexpr qsizetype MinPacketSizeAt = 92;
// The data object and the place of its size.
const QByteArray DataObjectGuid = QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c");
constexpr qsizetype ObjectSizeAt = 16;
constexpr qsizetype DataPacketCountAt = 40;
constexpr qsizetype DataObjectHeaderSize = 50;
// The header's objects sit in the first bytes; this is plenty for ours.
constexpr qint64 HeaderReadSize = 64 * 1024;

void putLittleEndian(QByteArray &bytes, qsizetype at, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

quint64 readLittleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// Where a data packet's time fields start: after its error correction data and
// the length fields its flags announce.
qsizetype packetTimesAt(const QByteArray &packet)
{
    static constexpr int FieldSize[] = { 0, 1, 2, 4 };
    qsizetype at = 0;
    if (quint8 first = quint8(packet[0]); first & 0x80)
        at = 1 + (first & 0x0f);
    const quint8 lengthTypes = quint8(packet[at]);
    at += 2; // length type flags, property flags
    at += FieldSize[(lengthTypes >> 5) & 3] + FieldSize[(lengthTypes >> 1) & 3]
        + FieldSize[(lengthTypes >> 3) & 3];
    return at;
}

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
    av_dict_set_int(&options, "packet_size", PacketSize, 0);
    r = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (r < 0) {
        *error = avError("cannot write the ASF header", r);
        return false;
    }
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

bool AsfWriter::markAsBroadcast(QByteArray &header)
{
    // The muxer marks an output it cannot seek in as broadcast and seekable,
    // with a play duration of the preroll and a data object of 50 bytes:
    // players that trust these (VLC) end the stream at once. A live broadcast
    // has no duration, no seeking and a data object of no stated size.
    const qsizetype at = header.indexOf(FilePropertiesGuid);
    const qsizetype data = header.lastIndexOf(DataObjectGuid);
    if (at < 0 || header.size() < at + FilePropertiesSize || data < 0
        || header.size() < data + ObjectSizeAt + 8)
        return false;
    putLittleEndian(header, at + PlayDurationAt, 0, 8);
    putLittleEndian(header, at + SendDurationAt, 0, 8);
    putLittleEndian(header, at + FlagsAt, BroadcastFlag, 4);
    putLittleEndian(header, data + ObjectSizeAt, 0, 8);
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
    AVPacket *copy = av_packet_clone(packet);
    if (!copy)
        return AVERROR(ENOMEM);
    copy->stream_index = 0;
    av_packet_rescale_ts(copy, encoder->time_base, m_format->streams[0]->time_base);
    int r = av_write_frame(m_format, copy);
    av_packet_free(&copy);
    avio_flush(m_format->pb);
    if (r >= 0 && m_format->pb->error < 0)
        r = m_format->pb->error;
    if (r < 0 && !m_live)
        m_error = r;
    return r < 0 ? r : 0;
}

void AsfWriter::finish()
{
    if (!m_format)
        return;
    if (m_live)
        m_sink = nullptr; // the trailer (index objects) has no place in a live stream
    // After a failed write the trailer has no room: the file is mended below.
    if (m_headerDone && m_error == 0)
        av_write_trailer(m_format);
    if (m_live) {
        av_freep(&m_format->pb->buffer);
        avio_context_free(&m_format->pb);
    } else if (m_format->pb) {
        avio_closep(&m_format->pb);
    }
    avformat_free_context(m_format);
    m_format = nullptr;
    if (m_error < 0)
        endAtLastWholePacket(m_path);
}

bool AsfWriter::endAtLastWholePacket(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray header = file.read(HeaderReadSize);
    const qsizetype properties = header.indexOf(FilePropertiesGuid);
    const qsizetype data = header.indexOf(DataObjectGuid);
    if (properties < 0 || header.size() < properties + FilePropertiesSize || data < properties
        || header.size() < data + DataObjectHeaderSize)
        return false;
    const qint64 packetSize = qint64(readLittleEndian(header, properties + MinPacketSizeAt, 4));
    if (packetSize <= 0)
        return false;
    header.truncate(data + DataObjectHeaderSize);
    const qint64 packets = (file.size() - header.size()) / packetSize;
    const qint64 size = header.size() + packets * packetSize;
    if (!file.resize(size))
        return false;

    // The recording lasts until the end of its last packet's payloads.
    quint64 endMs = 0;
    if (packets > 0) {
        file.seek(size - packetSize);
        const QByteArray last = file.read(packetSize);
        const qsizetype at = packetTimesAt(last);
        if (last.size() == packetSize && at + 6 <= last.size())
            endMs = readLittleEndian(last, at, 4) + readLittleEndian(last, at + 4, 2);
    }
    const quint64 preroll = readLittleEndian(header, properties + PrerollAt, 8);
    putLittleEndian(header, properties + FileSizeAt, quint64(size), 8);
    putLittleEndian(header, properties + PacketCountAt, quint64(packets), 8);
    putLittleEndian(header, properties + PlayDurationAt, (endMs + preroll) * 10000, 8);
    putLittleEndian(header, properties + SendDurationAt, endMs * 10000, 8);
    putLittleEndian(
        header, data + ObjectSizeAt, quint64(DataObjectHeaderSize + packets * packetSize), 8);
    putLittleEndian(header, data + DataPacketCountAt, quint64(packets), 8);
    // Written over the old header in place: this needs no more room on the disk.
    return file.seek(0) && file.write(header) == header.size() && file.flush();
}
