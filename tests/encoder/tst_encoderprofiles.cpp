// Encoder profile files: reading them, the built-in and folder profiles, capture device names.
#include "platform/encoder/audiocapture.h"
#include "platform/encoder/encoderprofile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Writes small profile files to temporary folders, reads them back through encoderprofiles and
// compares the result with expected values. Row functions ending in _data feed the function of the
// same name, once per row. One test merges a folder of profiles with the built-in list and checks
// order and count, another reads the real files in the source tree's dist folder, so a change
// there can fail it. The device name rows are plain string checks and touch no files.
class TestEncoderProfiles : public QObject
{
    Q_OBJECT

private slots:
    void readProfileFile_data();
    void readProfileFile();
    void folderProfilesFollowBuiltIns();
    void shippedProfilesAreValid();
    void deviceNameFromDescription_data();
    void deviceNameFromDescription();

private:
    QTemporaryDir m_dir;
    // Returns the full path of the written file. The QFile destructor flushes and closes on
    // return, so the reader sees complete text. Opening with WriteOnly truncates, which lets
    // successive rows reuse one name such as p.prx without leftovers from a longer text.
    QString write(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
};

void TestEncoderProfiles::readProfileFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("mp3");
    QTest::addColumn<int>("bitRate");

    // A valid text that the rejecting rows below alter in one place each. They copy it first
    // because QByteArray::replace changes its object in place.
    const QByteArray mp3 = "[Profile]\r\nName=MP3 X\r\nCodec=mp3\r\nBitRate=128000\r\n"
                           "SampleRate=44100\r\nChannels=2\r\n";
    QTest::newRow("mp3") << mp3 << true << true << 128000;
    // Section, keys and codec differ in case from the first row, yet the profile has to be
    // accepted and map to wmav2.
    QTest::newRow("wma, mixed case codec") << QByteArray(
        "[profile]\r\nname=W\r\ncodec=WMA\r\nbitrate=32000\r\nsamplerate=22050\r\n"
        "channels=1\r\n") << true << false << 32000;
    // The 0 in the rejecting rows is a filler: bitRate is compared for valid rows only.
    QTest::newRow("no name") << QByteArray(mp3).replace("Name=MP3 X", "Name=") << false << false
                             << 0;
    // The replacement is case-sensitive, so Codec=mp3 becomes Codec=aac while the name "MP3 X"
    // stays, and the codec alone causes the rejection.
    QTest::newRow("unknown codec") << QByteArray(mp3).replace("mp3", "aac") << false << false << 0;
    QTest::newRow("bit rate not a number")
        << QByteArray(mp3).replace("128000", "fast") << false << false << 0;
    QTest::newRow("three channels")
        << QByteArray(mp3).replace("Channels=2", "Channels=3") << false << false << 0;
    QTest::newRow("sample rate too high")
        << QByteArray(mp3).replace("44100", "96000") << false << false << 0;
}

void TestEncoderProfiles::readProfileFile()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(bool, mp3);
    QFETCH(int, bitRate);
    const auto profile = encoderprofiles::readProfileFile(write(QStringLiteral("p.prx"), text));
    QCOMPARE(profile.has_value(), valid);
    // A rejected file yields an empty optional, which must not be dereferenced.
    if (valid) {
        QCOMPARE(profile->isMp3(), mp3);
        QCOMPARE(profile->bitRate, bitRate);
        QCOMPARE(QByteArray(profile->encoderName()),
            mp3 ? QByteArray("libmp3lame") : QByteArray("wmav2"));
    }
}

void TestEncoderProfiles::folderProfilesFollowBuiltIns()
{
    QTemporaryDir folder;
    const QByteArray body = "\r\nCodec=mp3\r\nBitRate=64000\r\nSampleRate=22050\r\nChannels=2\r\n";
    // Joins the name to a body that starts with a line break, so an empty name gives "Name="
    // followed directly by the codec line, an invalid profile.
    auto put = [&](const QString &file, const QByteArray &name) {
        QFile f(folder.filePath(file));
        f.open(QIODevice::WriteOnly);
        f.write("[Profile]\r\nName=" + name + body);
    };
    // B is written before A, so the expected order A, B differs from the order of creation.
    put(QStringLiteral("b.prx"), "B");
    put(QStringLiteral("a.prx"), "A");
    put(QStringLiteral("C.PRX"), "C"); // only lower-case ".prx" counts
    put(QStringLiteral("broken.prx"), "");

    const QList<EncoderProfile> all = encoderprofiles::available(folder.path());
    const int builtIn = encoderprofiles::builtIn().size();
    QCOMPARE(builtIn, 12);
    // Four files are written and two count: C.PRX has the wrong case and broken.prx has no name. A
    // and B therefore sit at indexes 12 and 13, right after the built-ins.
    QCOMPARE(all.size(), builtIn + 2);
    QCOMPARE(all[builtIn].name, QStringLiteral("A"));
    QCOMPARE(all[builtIn + 1].name, QStringLiteral("B"));
    for (const EncoderProfile &p : encoderprofiles::builtIn())
        QVERIFY2(!p.isMp3() && p.bitRate >= 24000, qPrintable(p.name)); // wmav2's lower limit
}

void TestEncoderProfiles::shippedProfilesAreValid()
{
    const QDir dist(QStringLiteral(VANTOLO_SOURCE_DIR "/dist"));
    const QStringList files = dist.entryList({ QStringLiteral("*.prx") }, QDir::Files);
    // The fixed count also catches a wrong or empty folder, where the loop below would pass
    // without checking anything. Adding or removing a profile in dist means changing this number.
    QCOMPARE(files.size(), 9);
    for (const QString &file : files) {
        const auto p = encoderprofiles::readProfileFile(dist.filePath(file));
        // The optional is tested before its use, and a failed check returns from the function. In
        // the name built next, the remainder is padded to three digits: 22050 gives 22 and 050,
        // hence "22,050Hz".
        QVERIFY2(p && p->isMp3(), qPrintable(file));
        // The name states the rate: "MP3 128Kbps (44,100Hz Stereo)".
        QVERIFY2(p->name
                == QStringLiteral("MP3 %1Kbps (%2,%3Hz Stereo)")
                       .arg(p->bitRate / 1000)
                       .arg(p->sampleRate / 1000)
                       .arg(p->sampleRate % 1000, 3, 10, QLatin1Char('0')),
            qPrintable(p->name));
        QCOMPARE(p->channels, 2);
    }
}

void TestEncoderProfiles::deviceNameFromDescription_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("name");
    // The name is the text before the line break; a description without a break, as in the next
    // row, is kept whole.
    QTest::newRow("ALSA card") << QStringLiteral(
        "RadioSHARK, USB Audio\nDirect hardware device without any conversions")
                               << QStringLiteral("RadioSHARK, USB Audio");
    QTest::newRow("Pulse source") << QStringLiteral("radioSHARK Analog Stereo")
                                  << QStringLiteral("radioSHARK Analog Stereo");
    QTest::newRow("empty") << QString() << QString();
}

void TestEncoderProfiles::deviceNameFromDescription()
{
    QFETCH(QString, description);
    QFETCH(QString, name);
    QCOMPARE(audiocapture::nameFromDescription(description), name);
}

QTEST_GUILESS_MAIN(TestEncoderProfiles)
#include "tst_encoderprofiles.moc"
