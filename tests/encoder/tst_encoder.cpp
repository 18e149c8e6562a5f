// The encoder stand-in end to end: every quality streams and archives, refusals, lost devices,
// an archive that cannot be written, the device a stored name stands for.
#include "platform/encoder/audiocapture.h"
#include "platform/encoder/encodingengine.h"
#include "platform/encoder/wmencoder.h"
#include "support/fakes.h"
#include "support/mediaprobe.h"
#include "support/smalldisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <optional>

using namespace wmencregistry;

namespace
{

// The quality used where a test is not about qualities. encoder() looks for it inside the profile
// names, and the table below expects 44100 Hz stereo from it.
const QString Wma64
    = QStringLiteral("Windows Media Audio 8 for Dial-up Modem (CD quality, 64 Kbps)");

// One row of the table below. The name is searched for in the profile names and doubles as the
// failure message; the other three are compared with what the probe reads from the stream.
struct Quality {
    const char *name;
    const char *codec;
    int sampleRate;
    int channels;
};

// The 21 qualities that the settings window offers, and what each must produce.
const Quality Qualities[] = {
    { "Windows Media Audio 8 for Dial-up Modem (Mono, 28.8 Kbps)", "wmav2", 22050, 1 },
    { "Windows Media Audio 8 for Dial-up Modem (FM Radio Stereo, 28.8 Kbps)", "wmav2", 22050, 2 },
    { "Windows Media Audio 8 for Dial-up Modem (32 Kbps)", "wmav2", 22050, 2 },
    { "Windows Media Audio 8 for Dial-up Modem (Near CD quality, 48 Kbps)", "wmav2", 32000, 2 },
    { "Windows Media Audio 8 for Dial-up Modem (CD quality, 64 Kbps)", "wmav2", 44100, 2 },
    { "Windows Media Audio 8 for ISDN (Better than CD quality, 96 Kbps)", "wmav2", 44100, 2 },
    { "Windows Media Audio 8 for ISDN (Better than CD quality, 128 Kbps)", "wmav2", 44100, 2 },
    { "Windows Media Audio 9 (128kbps)", "wmav2", 44100, 2 },
    { "Windows Media Audio 9 (192kbps)", "wmav2", 44100, 2 },
    { "Windows Media Audio 9 (32kbps)", "wmav2", 44100, 2 },
    { "Windows Media Audio 9 (64kbps)", "wmav2", 44100, 2 },
    { "Windows Media Audio 9 (96kbps)", "wmav2", 44100, 2 },
    { "MP3 32Kbps (22,050Hz Stereo)", "mp3", 22050, 2 },
    { "MP3 56Kbps (22,050Hz Stereo)", "mp3", 22050, 2 },
    { "MP3 64Kbps (22,050Hz Stereo)", "mp3", 22050, 2 },
    { "MP3 96Kbps (44,100Hz Stereo)", "mp3", 44100, 2 },
    { "MP3 128Kbps (44,100Hz Stereo)", "mp3", 44100, 2 },
    { "MP3 160Kbps (44,100Hz Stereo)", "mp3", 44100, 2 },
    { "MP3 192Kbps (44,100Hz Stereo)", "mp3", 44100, 2 },
    { "MP3 224Kbps (44,100Hz Stereo)", "mp3", 44100, 2 },
    { "MP3 256Kbps (44,100Hz Stereo)", "mp3", 44100, 2 },
};

// A program folder whose encoder profile folder holds the shipped profiles.
class EncoderProgram : public TestProgram
{
public:
    // The profiles have to be in place before encoder() runs, because a WMEncoder takes its
    // profile list when it is constructed; profileManagerGivesProfileFolder checks that. A profile
    // that did not get copied shows up later as a Start refused for want of a profile.
    EncoderProgram()
    {
        const QString folder = WMEncProfileManager::profileFolderOf(dir.path());
        QDir().mkpath(folder);
        const QDir dist(QStringLiteral(VANTOLO_SOURCE_DIR "/dist"));
        for (const QString &name : dist.entryList({ QStringLiteral("*.prx") }, QDir::Files))
            QFile::copy(dist.filePath(name), folder + QLatin1Char('/') + name);
    }
    // Handed to each encoder made here. The tests declare the program before their encoders, so
    // the encoders are destroyed first.
    FfmpegEncodingEngine ffmpeg;

    // An encoder set up as a run sets it up: group "SG_1", an audio source,
    // the first profile containing the quality, the HTTP port.
    std::unique_ptr<WMEncoder> encoder(
        const QString &quality, quint16 port, const QString &device = audiocapture::TestToneDevice)
    {
        auto e = std::make_unique<WMEncoder>(dir.path(), context->registryStore, ffmpeg);
        WMEncSourceGroup *group = e->SourceGroupCollection().Add(QStringLiteral("SG_1"));
        group->AddSource(WMENC_AUDIO)->SetInput(QStringLiteral("Device://") + device);
        const WMEncProfileCollection &profiles = e->ProfileCollection();
        // A part of the name is enough, so "MP3 56Kbps" finds "MP3 56Kbps (22,050Hz Stereo)". With
        // no match the group keeps no profile and the encoder is still returned: the "no profile"
        // row of startRefusals relies on this to see Start refuse.
        for (int i = 0; i < profiles.Count(); ++i) {
            if (profiles.Item(i)->Name().contains(quality)) {
                group->setProfile(profiles.Item(i));
                break;
            }
        }
        e->Broadcast().setPortNumber(WMENC_PROTOCOL_HTTP, port);
        // A title outside ASCII, so that the tests comparing it also check that its encoding
        // survives the way through the ASF header.
        e->DisplayInfo().Title = QStringLiteral("ラジオ");
        e->DisplayInfo().Author = QStringLiteral("Vantolo");
        return e;
    }

    // Writes the value that enables MP3, and the codec registration only if one is given. An empty
    // argument leaves the codec key untouched, which gives the "enabled" rows of
    // mp3NeedsRegistryValues a machine without a registration.
    void enableMp3(const QString &codecRegistration)
    {
        context->reg.RegWriteString(
            RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue, QString());
        if (!codecRegistration.isEmpty())
            context->reg.RegWriteString(
                RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue, codecRegistration);
    }

    QString file(const QString &name) const { return dir.filePath(name); }
};

// Puts received bytes into a file so that they can be probed like an archive. An existing file at
// the path is overwritten.
MediaProbe probeBytes(const QByteArray &bytes, const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    // Closing flushes QFile's buffer; without it the probe could miss the last bytes.
    f.close();
    return probeMedia(path);
}

// The file properties object of an ASF header, as players read it.
struct FileProperties {
    // Stays false when the object is missing or cut short; the other fields are then just their
    // zero defaults, so callers that expect zeros must check this first.
    bool found = false;
    quint64 playDuration = 0; // 100 ns units
    quint64 sendDuration = 0;
    quint64 prerollMs = 0;
    quint32 flags = 0; // 1: broadcast, 2: seekable
};

// Finds the object by its identifier and reads fields at fixed offsets from there. It works on a
// part of a file too, as long as the whole object is in it.
FileProperties filePropertiesOf(const QByteArray &asf)
{
    FileProperties p;
    const qsizetype at = asf.indexOf(QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365"));
    // The object is 104 bytes long, so this one check covers the reads below, the last of which
    // ends at offset 92.
    if (at < 0 || asf.size() < at + 104)
        return p;
    // Reads a little-endian number by starting at its last byte. The bytes 10 27 give 0x27 first,
    // then 0x2710, which is 10000, or one millisecond in 100 ns units. The cast to quint8 keeps
    // bytes from 0x80 up from being sign-extended.
    const auto field = [&](qsizetype offset, int size) {
        quint64 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | quint8(asf[at + offset + i]);
        return value;
    };
    p.found = true;
    p.playDuration = field(64, 8);
    p.sendDuration = field(72, 8);
    p.prerollMs = field(80, 8);
    p.flags = quint32(field(88, 4));
    return p;
}

// Tries to listen on the port and lets go of it again on return, so the answer holds only for that
// moment. Listening on any address also collides with a listener bound to a single one.
bool portFree(quint16 port)
{
    QTcpServer s;
    return s.listen(QHostAddress::Any, port);
}

// Files this process writes may grow to bytes at most; a write past that fails
// with EFBIG (the signal the kernel sends for it is ignored) while it lives.
class FileSizeLimit
{
public:
    // The limit applies to the whole process, not just to the archive, so an object of this class
    // should live no longer than the test that needs it.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Ignored before the limit is lowered: the default action of this signal ends the process,
        // and the test would die instead of seeing a failed write.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor may raise
        // the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The reverse of the constructor's order: the limit goes first, so that no write can meet
        // it once the signal has its old handler back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// Where an ASF file's data packets begin: after the data object's own header.
qsizetype dataPacketsAt(const QByteArray &asf)
{
    // The 50 bytes are the object's identifier (16), its size (8), the file identifier (16), the
    // packet count (8) and two reserved bytes. Without a data object the result is -1, so callers
    // test for a positive value.
    const qsizetype data = asf.indexOf(QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c"));
    return data < 0 ? -1 : data + 50;
}

} // namespace

// Qt Test calls the private slots in the order declared here. A slot ending in _data supplies the
// rows for the test of the same name, and init() runs again before each row.
class TestEncoder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyQualityStartsAndStreams();
    void lateJoinerDecodes();
    void twoBroadcastsInARowOnOnePort();
    void clientLimitFromRegistry_data();
    void clientLimitFromRegistry();
    void archiveOfFiveSecondRun();
    void mp3NeedsRegistryValues_data();
    void mp3NeedsRegistryValues();
    void startRefusals_data();
    void startRefusals();
    void deviceThatDisappears_data();
    void deviceThatDisappears();
    void archiveThatCannotBeWritten_data();
    void archiveThatCannotBeWritten();
    void storedNameFindsDevice_data();
    void storedNameFindsDevice();
    void pluginInfoListsCaptureDevices();
    void profileManagerGivesProfileFolder();
};

void TestEncoder::init()
{
    // Environment variables belong to the process and outlast a test. deviceThatDisappears limits
    // the tone to a second, and without this reset the tests after it would lose their sound too.
    qputenv(audiocapture::TestAudioVariable, "");
    qunsetenv(audiocapture::TestAudioSecondsVariable);
}

// Starts an encoder with its own listener for each row of the table, waits for enough data, then
// compares what arrives with the row. The three lists share one index.
void TestEncoder::everyQualityStartsAndStreams()
{
    EncoderProgram program;
    // The table goes up to 256 Kbps, and MP3 from 64 Kbps up is refused unless the full codec is
    // registered.
    program.enableMp3(QStringLiteral("/usr/lib/l3codecp.acm"));
    // All at once, each on its own port, so the slow rates do not add up.
    std::vector<std::unique_ptr<WMEncoder>> encoders;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const Quality &q : Qualities) {
        // The encoder starts within the same pass, so it already holds this port when the next
        // pass looks for a free one.
        const quint16 port = freeLoopbackPort();
        encoders.push_back(program.encoder(QString::fromUtf8(q.name), port));
        // The inner parentheses are needed: two plain C strings cannot be added, so the colon has
        // to join the QString first.
        QVERIFY2(
            encoders.back()->Start(), qPrintable(q.name + (": " + encoders.back()->ErrorText())));
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        // The connection need not be up yet. QTcpSocket buffers the request and sends it from the
        // event loop, which runs during the waits below.
        clients.back()->write("GET / HTTP/1.1\r\n\r\n");
    }
    // Until each listener has its header and four packets (half a second of
    // sound at the highest rate, several at the lowest), however loaded the machine.
    for (const auto &client : clients)
        QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() >= 2000 + 4 * 3200, 30000);
    for (size_t i = 0; i < std::size(Qualities); ++i) {
        const Quality &q = Qualities[i];
        QCOMPARE(encoders[i]->Statistics().NetConnectionStats().ClientCount(), 1);
        // The HTTP header has to come off first, since the probe expects a bare ASF stream.
        // Numbering the files keeps one quality's data apart from the next.
        const MediaProbe probe = probeBytes(
            httpBody(clients[i]->readAll()), program.file(QStringLiteral("q%1.asf").arg(i)));
        QVERIFY2(probe.opened, q.name);
        QCOMPARE(probe.codec, QString::fromLatin1(q.codec));
        QCOMPARE(probe.sampleRate, q.sampleRate);
        QCOMPARE(probe.channels, q.channels);
        // Four packets of 3200 bytes are 102400 bits, about 0.4 s at 256 Kbps, so even the fastest
        // quality can pass this bound.
        QVERIFY2(probe.decodedSeconds > 0.3, q.name);
        encoders[i]->Stop();
    }
}

// A listener that connects in the middle of a broadcast must still get a complete header and sound
// that decodes from there on.
void TestEncoder::lateJoinerDecodes()
{
    EncoderProgram program;
    const quint16 port = freeLoopbackPort();
    auto encoder = program.encoder(Wma64, port);
    QVERIFY2(encoder->Start(), qPrintable(encoder->ErrorText()));
    QCOMPARE(encoder->RunState(), WMENC_ENCODER_RUNNING);
    // Lets the broadcast get well under way, so that the probe really joins late.
    QTest::qWait(1500);
    // Read as players read it: FFmpeg's own HTTP client and ASF demuxer.
    const MediaProbe probe
        = probeMedia(QStringLiteral("http://127.0.0.1:%1/default.asf").arg(port), 2.5);
    QCOMPARE(probe.codec, QStringLiteral("wmav2"));
    QCOMPARE(probe.sampleRate, 44100);
    QCOMPARE(probe.channels, 2);
    QVERIFY2(probe.decodedSeconds >= 2.5, qPrintable(QString::number(probe.decodedSeconds)));
    QCOMPARE(probe.title, QStringLiteral("ラジオ"));

    // The header says live broadcast: no duration, no seeking (players that
    // believe a duration stop there).
    QTcpSocket listener;
    listener.connectToHost(QStringLiteral("127.0.0.1"), port);
    listener.write("GET / HTTP/1.0\r\n\r\n");
    QByteArray answer;
    // readAll() empties the socket, so the pieces are gathered in answer. More than 2000 bytes are
    // awaited to have the HTTP header and the file properties object together.
    QVERIFY(QTest::qWaitFor([&] { return (answer += listener.readAll()).size() > 2000; }, 5000));
    const FileProperties live = filePropertiesOf(httpBody(answer));
    QVERIFY(live.found);
    QCOMPARE(live.flags, 1u);
    QCOMPARE(live.playDuration, 0u);
    QCOMPARE(live.sendDuration, 0u);
    QVERIFY(live.prerollMs > 0); // the packets' times count from the preroll

    encoder->Stop();
    QCOMPARE(encoder->RunState(), WMENC_ENCODER_STOPPED);
    // The listener above has not hung up itself, so a count of zero means that Stop dropped it.
    QCOMPARE(encoder->Statistics().NetConnectionStats().ClientCount(), 0);
}

// The second pass must be able to start on the port that the first has just given up, although a
// listener was still connected at Stop. The encoder is local to the pass, so the first is
// destroyed before the second is made.
void TestEncoder::twoBroadcastsInARowOnOnePort()
{
    EncoderProgram program;
    const quint16 port = freeLoopbackPort();
    for (int run = 0; run < 2; ++run) {
        auto encoder = program.encoder(Wma64, port);
        QVERIFY2(encoder->Start(), qPrintable(encoder->ErrorText()));
        QTcpSocket listener; // still connected when Stop comes
        listener.connectToHost(QStringLiteral("127.0.0.1"), port);
        listener.write("GET / HTTP/1.1\r\n\r\n");
        QTest::qWait(1200);
        const MediaProbe probe = probeBytes(
            httpBody(listener.readAll()), program.file(QStringLiteral("run%1.asf").arg(run)));
        QCOMPARE(probe.codec, QStringLiteral("wmav2"));
        encoder->Stop();
        // The state is checked first because waitForDisconnected() returns false for a socket that
        // is already disconnected.
        QVERIFY(listener.state() == QAbstractSocket::UnconnectedState
            || listener.waitForDisconnected(2000));
    }
}

// The limit falls back to 5 when the value is missing or is no number. The dash marks the row in
// which nothing is written to the registry at all.
void TestEncoder::clientLimitFromRegistry_data()
{
    QTest::addColumn<QString>("registryValue"); // "-": no value
    QTest::addColumn<int>("limit");
    QTest::newRow("2") << QStringLiteral("2") << 2;
    QTest::newRow("no value") << QStringLiteral("-") << 5;
    QTest::newRow("not a number") << QStringLiteral("many") << 5;
}

// Connects one client more than the limit and expects that last one to be turned away.
void TestEncoder::clientLimitFromRegistry()
{
    QFETCH(QString, registryValue);
    QFETCH(int, limit);
    EncoderProgram program;
    if (registryValue != QLatin1String("-"))
        program.context->reg.RegWriteString(
            RegistryStore::HKEY_CLASSES_ROOT, MaxClientConnectionsKey, QString(), registryValue);
    const quint16 port = freeLoopbackPort();
    auto encoder = program.encoder(Wma64, port);
    QVERIFY2(encoder->Start(), qPrintable(encoder->ErrorText()));
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // With a limit of 2 the passes expect counts of 1, 2 and 2. Waiting for the count before the
    // next client connects fixes the order of admission, so the refused client is surely the last
    // in the list.
    for (int i = 0; i <= limit; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(clients.back()->waitForConnected(1000));
        clients.back()->write("GET / HTTP/1.1\r\n\r\n");
        QVERIFY(clients.back()->waitForBytesWritten(1000));
        QTRY_COMPARE(
            encoder->Statistics().NetConnectionStats().ClientCount(), std::min(i + 1, limit));
    }
    // The count was already at the limit before the last client came, so it cannot show a refusal;
    // only this 503 answer does.
    QTRY_VERIFY(clients.back()->bytesAvailable() > 0);
    QVERIFY(clients.back()->readAll().startsWith("HTTP/1.0 503"));
    for (int i = 0; i < limit; ++i) {
        QTRY_VERIFY(clients[i]->bytesAvailable() > 0);
        QVERIFY(clients[i]->readAll().startsWith("HTTP/1.0 200 OK"));
    }
}

// Checks an archive at three points: copied while it is being written, after a normal Stop, and
// with archiving left off.
void TestEncoder::archiveOfFiveSecondRun()
{
    EncoderProgram program;
    const QString path = program.file(QStringLiteral("2016-02-09_07h30m__FM1.wma"));
    auto encoder = program.encoder(Wma64, freeLoopbackPort());
    encoder->File().LocalFileName = path;
    encoder->EnableAutoArchive = true;
    // Started before Start and read after Stop, so the measured run includes the time both take.
    // The half second of tolerance below has to cover that.
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(encoder->Start(), qPrintable(encoder->ErrorText()));

    // A copy taken mid-run stands for a file cut off by a crash.
    QTest::qWait(2500);
    QVERIFY(QFile::copy(path, program.file(QStringLiteral("cut.wma"))));
    const MediaProbe cut = probeMedia(program.file(QStringLiteral("cut.wma")));
    QCOMPARE(cut.codec, QStringLiteral("wmav2"));
    // Well below the 2.5 s that have passed, since the newest sound may not have reached the file
    // yet.
    QVERIFY2(cut.decodedSeconds > 1.0, qPrintable(QString::number(cut.decodedSeconds)));

    // Waits only for what is left of the five seconds. If the copy and the probe brought the clock
    // to 2700 ms, this waits 2300 ms.
    QTest::qWait(5000 - int(timer.elapsed()));
    encoder->Stop();
    const double ranSeconds = timer.elapsed() / 1000.0;
    const MediaProbe archive = probeMedia(path);
    QCOMPARE(archive.codec, QStringLiteral("wmav2"));
    // The header's duration and the sound that really decodes are checked separately: a correct
    // header could hide lost packets, and good packets a wrong header.
    QVERIFY2(qAbs(archive.headerSeconds - ranSeconds) < 0.5,
        qPrintable(QStringLiteral("%1 vs %2").arg(archive.headerSeconds).arg(ranSeconds)));
    QVERIFY2(qAbs(archive.decodedSeconds - ranSeconds) < 0.5,
        qPrintable(QStringLiteral("%1 vs %2").arg(archive.decodedSeconds).arg(ranSeconds)));
    QCOMPARE(archive.title, QStringLiteral("ラジオ"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const FileProperties stored = filePropertiesOf(file.read(4096));
    QCOMPARE(stored.flags, 2u); // a file is seekable, not a broadcast
    QVERIFY(stored.playDuration > 0);

    // Without the archive switch the output file is not written.
    const QString unused = program.file(QStringLiteral("unused.wma"));
    // EnableAutoArchive is left at its default here, so this also checks that archiving is off
    // unless asked for.
    auto plain = program.encoder(Wma64, freeLoopbackPort());
    plain->File().LocalFileName = unused;
    QVERIFY(plain->Start());
    plain->Stop();
    QVERIFY(!QFile::exists(unused));
}

void TestEncoder::mp3NeedsRegistryValues_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("codec"); // registration of msacm.l3acm; empty: none
    QTest::addColumn<QString>("quality");
    QTest::addColumn<bool>("starts");

    // These are neighbours among the MP3 qualities, on either side of the border: 56 Kbps needs
    // only the enabling value, 64 Kbps the full codec as well.
    const QString low = QStringLiteral("MP3 56Kbps");
    const QString high = QStringLiteral("MP3 64Kbps");
    // The full codec is given with its path and the limited one as a bare file name, so both forms
    // of registration occur in the rows.
    const QString full = QStringLiteral("C:\\WINDOWS\\system32\\l3codecp.acm");
    const QString limited = QStringLiteral("l3codeca.acm");
    QTest::newRow("nothing, 56") << false << QString() << low << false;
    QTest::newRow("codec only, 56") << false << full << low << false;
    QTest::newRow("enabled, 56") << true << QString() << low << true;
    QTest::newRow("enabled, 64") << true << QString() << high << false;
    QTest::newRow("limited codec, 64") << true << limited << high << false;
    QTest::newRow("full codec, 64") << true << full << high << true;
    QTest::newRow("full codec, 256") << true << full << QStringLiteral("MP3 256Kbps") << true;
}

void TestEncoder::mp3NeedsRegistryValues()
{
    QFETCH(bool, enabled);
    QFETCH(QString, codec);
    QFETCH(QString, quality);
    QFETCH(bool, starts);
    EncoderProgram program;
    // enableMp3() always writes the enabling value, so the row with a codec alone has to write its
    // registration directly.
    if (enabled)
        program.enableMp3(codec);
    else if (!codec.isEmpty())
        program.context->reg.RegWriteString(
            RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue, codec);
    auto encoder = program.encoder(quality, freeLoopbackPort());
    QCOMPARE(encoder->Start(), starts);
    QCOMPARE(encoder->RunState(), starts ? WMENC_ENCODER_RUNNING : WMENC_ENCODER_STOPPED);
    QCOMPARE(encoder->ErrorText().isEmpty(), starts);
    // Also reached when Start was refused, so Stop must put up with an encoder that never ran.
    encoder->Stop();
}

// The reason is a piece of text that the error message must contain, so that a refusal for some
// other cause does not pass. Each row spoils one thing and leaves the rest in order.
void TestEncoder::startRefusals_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<QString>("reason");
    const QString tone = audiocapture::TestToneDevice;
    QTest::newRow("no profile") << tone << QStringLiteral("Windows Media Audio 10") << false
                                << QStringLiteral("profile");
    QTest::newRow("no such device")
        << QStringLiteral("No Such Card") << Wma64 << false << QStringLiteral("No Such Card");
    QTest::newRow("port in use") << tone << Wma64 << true << QStringLiteral("port");
}

void TestEncoder::startRefusals()
{
    QFETCH(QString, device);
    QFETCH(QString, quality);
    QFETCH(bool, portTaken);
    QFETCH(QString, reason);
    EncoderProgram program;
    // Declared outside the if block so that it keeps the port occupied until the test ends.
    QTcpServer other;
    quint16 port = freeLoopbackPort();
    if (portTaken) {
        // Port 0 lets the system choose a free port, which is then given to the encoder as its
        // own.
        QVERIFY(other.listen(QHostAddress::Any, 0));
        port = other.serverPort();
    }
    auto encoder = program.encoder(quality, port, device);
    QVERIFY(!encoder->Start());
    QVERIFY2(encoder->ErrorText().contains(reason), qPrintable(encoder->ErrorText()));
    QCOMPARE(encoder->RunState(), WMENC_ENCODER_STOPPED);
    // Not checked when the port is taken, as the other server is still listening on it.
    if (!portTaken)
        QVERIFY(portFree(port)); // nothing held after a refusal
}

void TestEncoder::deviceThatDisappears_data()
{
    QTest::addColumn<bool>("autoStop");
    QTest::newRow("AutoStop") << true;
    QTest::newRow("no AutoStop") << false;
}

// When the sound ends, AutoStop decides whether the broadcast ends with it or stays up without
// sound. The archive and the error text must come out the same in both cases.
void TestEncoder::deviceThatDisappears()
{
    QFETCH(bool, autoStop);
    qputenv(audiocapture::TestAudioSecondsVariable, "1"); // the tone ends after a second
    EncoderProgram program;
    const quint16 port = freeLoopbackPort();
    const QString path = program.file(QStringLiteral("gone.wma"));
    auto encoder = program.encoder(Wma64, port);
    encoder->AutoStop = autoStop;
    encoder->EnableAutoArchive = true;
    encoder->File().LocalFileName = path;
    QVERIFY(encoder->Start());
    QTcpSocket listener;
    listener.connectToHost(QStringLiteral("127.0.0.1"), port);
    listener.write("GET / HTTP/1.1\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(encoder->ErrorText().contains(QStringLiteral("ended")), 4000);
    QCOMPARE(encoder->RunState(), autoStop ? WMENC_ENCODER_STOPPED : WMENC_ENCODER_RUNNING);
    // The archive is finished either way.
    const MediaProbe archive = probeMedia(path);
    // The tone lasts one second. The file is probed before the Stop below, so without AutoStop the
    // archive must have been completed by the loss of the device itself.
    QVERIFY(archive.headerSeconds > 0.5 && archive.headerSeconds < 1.5);
    if (autoStop) {
        QVERIFY(portFree(port));
        QCOMPARE(encoder->Statistics().NetConnectionStats().ClientCount(), 0);
    } else {
        // Without AutoStop the encoder still counts as running and keeps its port until Stop is
        // called.
        QVERIFY(!portFree(port));
        encoder->Stop();
        QVERIFY(portFree(port));
    }
    // Stop must not wipe the error text, or the reason for the lost sound would be gone.
    QVERIFY(!encoder->ErrorText().isEmpty());
}

void TestEncoder::archiveThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("fullDisk"); // false: a file size limit
    QTest::newRow("file size limit") << false;
    QTest::newRow("full disk") << true;
}

// Lets the archive run out of room during a broadcast, then checks that listeners notice nothing
// and that the file left behind is still playable.
void TestEncoder::archiveThatCannotBeWritten()
{
    QFETCH(bool, fullDisk);
    constexpr qint64 Room = 48 * 1024; // about two seconds at 192 Kbps
    EncoderProgram program;
    // A folder of its own, so that the small disk can be mounted over it without hiding the
    // profiles.
    const QString folder = program.file(QStringLiteral("rec"));
    QVERIFY(QDir().mkpath(folder));
    // Only one of the two is filled in per row. Both are declared before the encoder and the file,
    // so they are still in place when those are closed and destroyed.
    std::optional<SmallDisk> disk;
    std::optional<FileSizeLimit> limit;
    if (fullDisk) {
        disk.emplace(folder, Room);
        if (!disk->mounted())
            QSKIP("a full disk needs a tmpfs in a mount namespace of the test's own (root only)");
    } else {
        limit.emplace(Room);
    }
    const QString path = folder + QStringLiteral("/2016-02-09_07h30m__FM1.wma");
    const quint16 port = freeLoopbackPort();
    auto encoder = program.encoder(QStringLiteral("Windows Media Audio 9 (192kbps)"), port);
    encoder->File().LocalFileName = path;
    encoder->EnableAutoArchive = true;
    // Switched on to show that it does not apply here: a lost device ends the broadcast with
    // AutoStop, a failed archive does not.
    encoder->AutoStop = true;
    QVERIFY2(encoder->Start(), qPrintable(encoder->ErrorText()));
    QCOMPARE(encoder->ArchiveState(WMENC_ARCHIVE_LOCAL), WMENC_ARCHIVE_RUNNING);
    QTcpSocket listener;
    listener.connectToHost(QStringLiteral("127.0.0.1"), port);
    listener.write("GET / HTTP/1.1\r\n\r\n");

    QTRY_COMPARE_WITH_TIMEOUT(
        encoder->ArchiveState(WMENC_ARCHIVE_LOCAL), WMENC_ARCHIVE_STOPPED, 20000);
    QVERIFY2(
        encoder->ErrorText().contains(QStringLiteral("archive")), qPrintable(encoder->ErrorText()));
    // The broadcast goes on.
    QCOMPARE(encoder->RunState(), WMENC_ENCODER_RUNNING);
    QTRY_VERIFY(listener.bytesAvailable() > 0);
    // Throws away what had arrived so far, so that the two packets awaited next are newly
    // received. At 192 Kbps those 6400 bytes are about 0.27 s of sound.
    listener.readAll();
    QTRY_VERIFY_WITH_TIMEOUT(listener.bytesAvailable() >= 2 * 3200, 5000);
    QCOMPARE(encoder->Statistics().NetConnectionStats().ClientCount(), 1);
    encoder->Stop();

    // The file ends after its last whole packet, and its header tells how long
    // it plays.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype packets = dataPacketsAt(bytes);
    QVERIFY(packets > 0);
    // Room is 49152 bytes, enough for at most 15 packets of 3200 (48000 bytes) beside the header.
    // A packet that was only partly written must not remain at the end, or the remainder would not
    // be zero.
    QVERIFY2(bytes.size() > packets && (bytes.size() - packets) % 3200 == 0,
        qPrintable(QString::number(bytes.size())));
    const MediaProbe archive = probeMedia(path);
    QCOMPARE(archive.codec, QStringLiteral("wmav2"));
    QVERIFY2(archive.decodedSeconds > 0.5, qPrintable(QString::number(archive.decodedSeconds)));
    // The header must state the length of the sound that got into the file, not that of the
    // broadcast, which went on for longer.
    QVERIFY2(qAbs(archive.headerSeconds - archive.decodedSeconds) < 0.2,
        qPrintable(
            QStringLiteral("%1 vs %2").arg(archive.headerSeconds).arg(archive.decodedSeconds)));
    QCOMPARE(archive.title, QStringLiteral("ラジオ"));
}

// The rows set an order of preference: an exact name, then names containing the stored one in the
// same case, then in any case. Only the first kind that matches counts, and its devices keep their
// order in the list.
void TestEncoder::storedNameFindsDevice_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<qsizetype>>("opened"); // tried in this order

    const QString pulse = QStringLiteral("radioSHARK Analog Stereo");
    const QString alsa = QStringLiteral("RadioSHARK, USB Audio");
    const QString builtIn = QStringLiteral("Built-in Audio Analog Stereo");
    QTest::newRow("PulseAudio's name")
        << QStringList { builtIn, pulse } << QStringLiteral("radioSHARK") << QList<qsizetype> { 1 };
    QTest::newRow("ALSA's name") << QStringList { builtIn, alsa } << QStringLiteral("RadioSHARK")
                                 << QList<qsizetype> { 1 };
    // The first device contains the stored name as well, yet only index 2 is expected, because an
    // exact match shuts out the longer names.
    QTest::newRow("an exact name before a longer one")
        << QStringList { pulse, builtIn, QStringLiteral("radioSHARK") }
        << QStringLiteral("radioSHARK") << QList<qsizetype> { 2 };
    QTest::newRow("the same case before another") << QStringList { QStringLiteral("RADIOSHARK Mic"),
        pulse } << QStringLiteral("radioSHARK") << QList<qsizetype> { 1 };
    QTest::newRow("any case when no name has the same")
        << QStringList { builtIn, alsa } << QStringLiteral("radioSHARK") << QList<qsizetype> { 1 };
    // Both radios match equally well, so both indexes are given and the second can serve if the
    // first does not open.
    QTest::newRow("two radios, first first")
        << QStringList { pulse, builtIn, pulse + QStringLiteral(" #2") }
        << QStringLiteral("radioSHARK") << QList<qsizetype> { 0, 2 };
    QTest::newRow("no such device")
        << QStringList { builtIn } << QStringLiteral("radioSHARK") << QList<qsizetype> {};
    // Without a stored name nothing may be found, rather than every device.
    QTest::newRow("no name") << QStringList { builtIn, pulse } << QString() << QList<qsizetype> {};
}

void TestEncoder::storedNameFindsDevice()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, stored);
    QFETCH(QList<qsizetype>, opened);
    QCOMPARE(audiocapture::devicesNamed(devices, stored), opened);
}

// The devices between the first and the last name depend on the machine, so only the two fixed
// ends of the list are compared.
void TestEncoder::pluginInfoListsCaptureDevices()
{
    WMEncSourcePluginInfoManager manager;
    QCOMPARE(manager.Count(), 1);
    const WMEncPluginInfo *info = manager.Item(0);
    QCOMPARE(info->SchemeType(), QStringLiteral("DEVICE"));
    QVERIFY(info->Resources());
    QCOMPARE(info->MediaType(), int(WMENC_AUDIO));
    QStringList names;
    for (int i = 0; i < info->Count(); ++i)
        names << info->Item(i);
    QCOMPARE(names.first(), audiocapture::DefaultDevice);
    QCOMPARE(names.last(), audiocapture::TestToneDevice);
    // An index past the end gives a null pointer, so callers can test the result.
    QVERIFY(manager.Item(1) == nullptr);
}

void TestEncoder::profileManagerGivesProfileFolder()
{
    // A plain TestProgram, because EncoderProgram would already have filled the profile folder.
    // Here create() has to provide the folder itself.
    TestProgram program;
    auto manager = WMEncProfileManager::create(program.dir.path());
    QVERIFY(manager);
    QCOMPARE(manager->ProfileDirectory(), program.path(QStringLiteral("Encoder/Profiles")));
    QVERIFY(QFileInfo(manager->ProfileDirectory()).isDir());

    // A profile file placed there joins the built-in profiles.
    FfmpegEncodingEngine ffmpeg;
    // Built before the copy. Its count is read only afterwards and must still lack the new
    // profile, so the list has to be fixed at construction.
    WMEncoder before(program.dir.path(), program.context->registryStore, ffmpeg);
    QFile::copy(QStringLiteral(VANTOLO_SOURCE_DIR "/dist/MP3_128Kbps_44100Hz_Stereo.prx"),
        manager->ProfileDirectory() + QStringLiteral("/MP3_128Kbps_44100Hz_Stereo.prx"));
    WMEncoder after(program.dir.path(), program.context->registryStore, ffmpeg);
    // The new profile comes after the built-in ones, which is why it is looked up at the last
    // index.
    QCOMPARE(after.ProfileCollection().Count(), before.ProfileCollection().Count() + 1);
    QCOMPARE(after.ProfileCollection().Item(after.ProfileCollection().Count() - 1)->Name(),
        QStringLiteral("MP3 128Kbps (44,100Hz Stereo)"));
}

// Gives the tests a QCoreApplication, whose event loop the sockets need, without requiring a
// display. The moc file is included below because the Q_OBJECT class is defined in a source file
// rather than a header.
QTEST_GUILESS_MAIN(TestEncoder)
#include "tst_encoder.moc"
