// Mending an ASF file that was cut off while written, over small crafted files:
// whole packets are kept and the header tells their count and duration; a bad
// header leaves the file as it is.
#include "platform/encoder/asfwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

const QByteArray FilePropertiesGuid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
const QByteArray DataObjectGuid = QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c");
constexpr qsizetype HeadSize = 30; // the header object's own fields, before its objects

void put(QByteArray &bytes, qsizetype at, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

quint64 get(const QByteArray &bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// A data packet as the muxer writes it: two bytes of error correction data, no
// length fields, then its send time and duration; padded to its size.
QByteArray packet(int size, quint32 sendMs, quint16 durationMs)
{
    QByteArray p(size, '\0');
    p[0] = char(0x82);
    p[4] = char(0x5d);
    put(p, 5, sendMs, 4);
    put(p, 9, durationMs, 2);
    return p;
}

// The header (a file properties object and the data object's own fields) with
// the given packet sizes and a preroll of 3100 ms.
QByteArray header(quint32 minPacketSize, quint32 maxPacketSize)
{
    QByteArray properties = FilePropertiesGuid + QByteArray(104 - 16, '\0');
    put(properties, 80, 3100, 8);
    put(properties, 92, minPacketSize, 4);
    put(properties, 96, maxPacketSize, 4);
    return QByteArray(HeadSize, 'h') + properties + DataObjectGuid + QByteArray(50 - 16, '\0');
}

constexpr qsizetype HeaderSize = HeadSize + 104 + 50;
constexpr qsizetype PropertiesAt = HeadSize;
constexpr qsizetype DataAt = HeadSize + 104;

} // namespace

class TestAsfWriter : public QObject
{
    Q_OBJECT

private slots:
    void endAtLastWholePacket_data();
    void endAtLastWholePacket();

private:
    QTemporaryDir m_dir;
};

void TestAsfWriter::endAtLastWholePacket_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("mended");
    QTest::addColumn<qint64>("packets"); // kept whole packets, when mended
    QTest::addColumn<quint64>("endMs"); // end of the last packet's payloads, when mended

    const QByteArray good = header(100, 100);
    const QByteArray three = packet(100, 0, 500) + packet(100, 500, 500) + packet(100, 1000, 600);
    QTest::newRow("cut inside a packet")
        << good + three + QByteArray(37, 'x') << true << qint64(3) << quint64(1600);
    QTest::newRow("ends after a whole packet")
        << good + three << true << qint64(3) << quint64(1600);
    QTest::newRow("no whole packet")
        << good + QByteArray(99, 'x') << true << qint64(0) << quint64(0);
    // A last packet whose flags announce more than it holds: its times are not
    // read, the packets are still kept.
    QByteArray odd = packet(100, 0, 500);
    odd[0] = char(0x8f);
    odd[15] = char(0xff);
    QTest::newRow("last packet's fields run past its end (size 16)")
        << header(16, 16) + odd.left(16) << true << qint64(1) << quint64(0);
    QTest::newRow("error correction past a small packet")
        << header(8, 8) + QByteArray(7, '\0') + char(0x8f) + QByteArray(8, char(0x8f)) << true
        << qint64(2) << quint64(0);

    // A bad header: nothing is cut or rewritten.
    QTest::newRow("packet size 0") << header(0, 0) + three << false << qint64(0) << quint64(0);
    QTest::newRow("packet size 1") << header(1, 1) + three << false << qint64(0) << quint64(0);
    QTest::newRow("packet size 7") << header(7, 7) + three << false << qint64(0) << quint64(0);
    QTest::newRow("packet sizes differ")
        << header(100, 200) + three << false << qint64(0) << quint64(0);
    QTest::newRow("no data object")
        << good.left(DataAt) + three << false << qint64(0) << quint64(0);
    QTest::newRow("data object cut short")
        << good.left(DataAt + 20) << false << qint64(0) << quint64(0);
    QTest::newRow("file properties cut short")
        << good.left(PropertiesAt + 60) << false << qint64(0) << quint64(0);
    QTest::newRow("empty file") << QByteArray() << false << qint64(0) << quint64(0);
}

void TestAsfWriter::endAtLastWholePacket()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, mended);
    QFETCH(qint64, packets);
    QFETCH(quint64, endMs);

    const QString path = m_dir.filePath(QStringLiteral("cut.wma"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(file), file.size());
    out.close();

    QCOMPARE(AsfWriter::endAtLastWholePacket(path), mended);
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray after = in.readAll();
    if (!mended) {
        QCOMPARE(after, file);
        return;
    }
    const qint64 packetSize = qint64(get(file, PropertiesAt + 92, 4));
    const qint64 size = HeaderSize + packets * packetSize;
    QCOMPARE(after, QByteArray(after.left(HeaderSize) + file.mid(HeaderSize, size - HeaderSize)));
    QCOMPARE(get(after, PropertiesAt + 40, 8), quint64(size)); // file size
    QCOMPARE(get(after, PropertiesAt + 56, 8), quint64(packets));
    QCOMPARE(get(after, PropertiesAt + 64, 8), (endMs + 3100) * 10000); // play duration
    QCOMPARE(get(after, PropertiesAt + 72, 8), endMs * 10000); // send duration
    QCOMPARE(get(after, DataAt + 16, 8), quint64(50 + packets * packetSize));
    QCOMPARE(get(after, DataAt + 40, 8), quint64(packets));
}

QTEST_GUILESS_MAIN(TestAsfWriter)
#include "tst_asfwriter.moc"
