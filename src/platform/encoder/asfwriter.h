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

    // 0, or a negative FFmpeg error once the output cannot take the packet (a
    // full disk); nothing more is written after that.
    int write(const AVPacket *packet, const AVCodecContext *encoder);
    // Writes the trailer (file: index, final header) and closes the output. A
    // file whose writing failed ends at its last whole packet instead.
    void finish();

    // Makes an ASF file that was cut off while written (a full disk) playable:
    // cut after its last whole data packet, with the header's sizes, packet
    // counts and durations set to what is left. False when the file holds no
    // complete header.
    static bool endAtLastWholePacket(const QString &path);

private:
    bool setUp(
        const AVCodecContext *encoder, const QMap<QByteArray, QString> &metadata, QString *error);
    static int writeLive(void *self, uint8_t *data, int size);

    AVFormatContext *m_format = nullptr;
    bool m_live = false;
    bool m_headerDone = false;
    int m_error = 0; // the first write error of a file
    QString m_path;
    QByteArray m_header;
    QByteArray m_partial;
    PacketSink m_sink;
};
