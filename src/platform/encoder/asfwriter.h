#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

// One ASF output of the encoded stream, through the plain "asf" muxer: either a
// file (whose header gets its duration and size when finished) or a live
// stream handed out as its header and then whole data packets.
class AsfWriter
{
public:
    using PacketSink = std::function<void(const QByteArray &)>;
    static constexpr int PacketSize = 3200;

    ~AsfWriter();

    // Metadata keys: "title", "author", "copyright", "comment", "rating".
    bool openFile(const QString &path, const AVCodecContext *encoder,
        const QMap<QByteArray, QString> &metadata, QString *error);
    bool openLive(const AVCodecContext *encoder, const QMap<QByteArray, QString> &metadata,
        PacketSink sink, QString *error);

    // The live stream's header (everything before the first data packet).
    const QByteArray &header() const { return m_header; }

    // Marks an ASF header as a live broadcast: broadcast flag set, not
    // seekable, no play or send duration, no data size. False when it holds
    // no file properties or no data object.
    static bool markAsBroadcast(QByteArray &header);

    bool write(const AVPacket *packet, const AVCodecContext *encoder);
    // Writes the trailer (file: index, final header) and closes the output.
    void finish();

private:
    bool setUp(
        const AVCodecContext *encoder, const QMap<QByteArray, QString> &metadata, QString *error);
    static int writeLive(void *self, uint8_t *data, int size);

    AVFormatContext *m_format = nullptr;
    bool m_live = false;
    bool m_headerDone = false;
    QByteArray m_header;
    QByteArray m_partial;
    PacketSink m_sink;
};
