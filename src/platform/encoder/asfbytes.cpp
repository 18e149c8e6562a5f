// The parts of AsfWriter that edit ASF bytes in place. They need no FFmpeg, so
// the fuzz target builds them alone.
#include "platform/encoder/asfwriter.h"

#include <QFile>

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
constexpr qsizetype MaxPacketSizeAt = 96;
// The data object and the place of its size.
const QByteArray DataObjectGuid = QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c");
constexpr qsizetype ObjectSizeAt = 16;
constexpr qsizetype DataPacketCountAt = 40;
constexpr qsizetype DataObjectHeaderSize = 50;
// A data packet's send time (4 bytes) and duration (2 bytes).
constexpr qsizetype PacketTimesSize = 6;
// The smallest data packet: its two flag bytes and its times.
constexpr qint64 SmallestPacket = 2 + PacketTimesSize;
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
// the length fields its flags announce. -1 when they run past the packet's end.
qsizetype packetTimesAt(const QByteArray &packet)
{
    static constexpr int FieldSize[] = { 0, 1, 2, 4 };
    if (packet.isEmpty())
        return -1;
    qsizetype at = 0;
    if (quint8 first = quint8(packet[0]); first & 0x80)
        at = 1 + (first & 0x0f);
    if (at + 2 > packet.size())
        return -1;
    const quint8 lengthTypes = quint8(packet[at]);
    at += 2; // length type flags, property flags
    at += FieldSize[(lengthTypes >> 5) & 3] + FieldSize[(lengthTypes >> 1) & 3]
        + FieldSize[(lengthTypes >> 3) & 3];
    return at + PacketTimesSize <= packet.size() ? at : -1;
}

} // namespace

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
    // Packets of one fixed size, as every file with a data object has; any other
    // size would cut the file at the wrong place.
    const qint64 packetSize = qint64(readLittleEndian(header, properties + MinPacketSizeAt, 4));
    if (packetSize < SmallestPacket
        || quint64(packetSize) != readLittleEndian(header, properties + MaxPacketSizeAt, 4))
        return false;
    header.truncate(data + DataObjectHeaderSize);
    const qint64 packets = qMax(file.size() - header.size(), qint64(0)) / packetSize;
    const qint64 size = header.size() + packets * packetSize;

    // The recording lasts until the end of its last packet's payloads. A last
    // packet that cannot be read leaves the file as it is.
    quint64 endMs = 0;
    if (packets > 0) {
        if (!file.seek(size - packetSize))
            return false;
        const QByteArray last = file.read(packetSize);
        if (last.size() != packetSize)
            return false;
        if (const qsizetype at = packetTimesAt(last); at >= 0)
            endMs = readLittleEndian(last, at, 4) + readLittleEndian(last, at + 4, 2);
    }
    if (!file.resize(size))
        return false;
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
