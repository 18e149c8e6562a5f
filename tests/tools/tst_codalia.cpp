// The codalia tool: its command lines and registering MP3 support.
#include "encoder/mp3switches.h"
#include "platform/encoder/audiocapture.h"
#include "platform/encoder/wmencoder.h"
#include "platform/regrw.h"
#include "platform/systemfolder.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace wmencregistry;

namespace
{

// A program folder holding a copy of Codalia (it finds the registry store
// beside itself) and a system folder with or without the full codec.
class CodaliaFolder
{
public:
    explicit CodaliaFolder(bool codecFile = true)
    {
        QFile::copy(QStringLiteral(VANTOLO_PROGRAM_DIR "/Codalia"), program());
        QDir().mkpath(systemfolder::path(dir.path()));
        if (codecFile) {
            QFile f(mp3switches::fullCodecPath(dir.path()));
            f.open(QIODevice::WriteOnly);
        }
    }
    QString program() const { return dir.filePath(QStringLiteral("Codalia")); }

    // Runs Codalia to its end; false unless it ended at once, silently, with 0.
    bool run(const QStringList &arguments)
    {
        QProcess p;
        p.start(program(), arguments);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0 && p.readAllStandardOutput().isEmpty()
            && p.readAllStandardError().isEmpty();
    }

    QString enabling() const
    {
        if (!store.keyExists(RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey))
            return QStringLiteral("-");
        return reg.RegReadStringOrNoEntry(
            RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue);
    }
    QString registration() const
    {
        return reg.RegReadStringOrNoEntry(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue);
    }

    QTemporaryDir dir;
    RegistryStore store { RegistryStore::fileIn(dir.path()) };
    RegRW reg { store };
};

// Starts an encoder over the folder's registry store with an MP3 quality, as
// an encoder run does, on an engine that only records the start. The reason
// for a refusal, or the empty text when the encoder started.
QString encoderStart(
    const CodaliaFolder &folder, const QString &quality, FakeEncodingEngine &engine)
{
    const QString profiles = WMEncProfileManager::profileFolderOf(folder.dir.path());
    QDir().mkpath(profiles);
    const QDir dist(QStringLiteral(VANTOLO_SOURCE_DIR "/dist"));
    for (const QString &name : dist.entryList({ QStringLiteral("*.prx") }, QDir::Files))
        QFile::copy(dist.filePath(name), profiles + QLatin1Char('/') + name);
    RegistryStore store(RegistryStore::fileIn(folder.dir.path()));
    WMEncoder encoder(folder.dir.path(), store, engine);
    WMEncSourceGroup *group = encoder.SourceGroupCollection().Add(QStringLiteral("SG_1"));
    group->AddSource(WMENC_AUDIO)
        ->SetInput(QStringLiteral("Device://") + audiocapture::TestToneDevice);
    for (int i = 0; i < encoder.ProfileCollection().Count(); ++i)
        if (encoder.ProfileCollection().Item(i)->Name().contains(quality))
            group->setProfile(encoder.ProfileCollection().Item(i));
    // The fake engine opens no port; the number is only passed on.
    encoder.Broadcast().setPortNumber(WMENC_PROTOCOL_HTTP, 8080);
    const bool started = encoder.Start();
    encoder.Stop();
    return started ? QString() : encoder.ErrorText();
}

} // namespace

class TestCodalia : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void expandWithoutCodecFileRegistersAllTheSame();
    void basicLetsTheEncoderTakeMp3();
};

void TestCodalia::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("enabled"); // "85" written
    QTest::addColumn<bool>("registered"); // "msacm.l3acm" written

    QTest::newRow("/Basic") << QStringList { QStringLiteral("/Basic") } << true << true;
    QTest::newRow("/Expand") << QStringList { QStringLiteral("/Expand") } << false << true;
    QTest::newRow("both") << QStringList { QStringLiteral("/Basic"), QStringLiteral("/Expand") }
                          << true << true;
    QTest::newRow("anywhere in a word")
        << QStringList { QStringLiteral("xBasicx") } << true << true;
    QTest::newRow("blanks around")
        << QStringList { QStringLiteral("  /Expand  ") } << false << true;
    QTest::newRow("lower case") << QStringList { QStringLiteral("/basic"),
        QStringLiteral("/expand") }
                                << false << false;
    QTest::newRow("upper case") << QStringList { QStringLiteral("/BASIC") } << false << false;
    QTest::newRow("no arguments") << QStringList {} << false << false;
    QTest::newRow("only blanks") << QStringList { QStringLiteral("   "), QString() } << false
                                 << false;
    QTest::newRow("other words") << QStringList { QStringLiteral("/Install") } << false << false;
}

void TestCodalia::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, enabled);
    QFETCH(bool, registered);
    CodaliaFolder folder;
    QVERIFY(folder.run(arguments));
    QCOMPARE(folder.enabling(), enabled ? QString() : QStringLiteral("-"));
    QCOMPARE(folder.registration(),
        registered ? mp3switches::fullCodecPath(folder.dir.path()) : QString());
    // Nothing else is touched: no settings file, nothing but the store.
    QStringList expected { QStringLiteral("Codalia"), QStringLiteral("system") };
    if (enabled || registered)
        expected.append(QStringLiteral("registry.dat"));
    expected.sort();
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
        expected);
}

void TestCodalia::expandWithoutCodecFileRegistersAllTheSame()
{
    CodaliaFolder folder(false);
    // A limited codec registered before is replaced.
    folder.reg.RegWriteString(
        RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue, QStringLiteral("l3codeca.acm"));
    QVERIFY(folder.run({ QStringLiteral(" /Expand") }));
    QCOMPARE(folder.registration(), mp3switches::fullCodecPath(folder.dir.path()));
    QCOMPARE(folder.enabling(), QStringLiteral("-"));
}

void TestCodalia::basicLetsTheEncoderTakeMp3()
{
    CodaliaFolder folder;
    FakeEncodingEngine engine;
    const QString quality = QStringLiteral("MP3 128Kbps (44,100Hz Stereo)");
    QVERIFY(encoderStart(folder, quality, engine).contains(QLatin1String("MP3")));
    QVERIFY(engine.starts.isEmpty());
    QVERIFY(folder.run({ QStringLiteral("/Basic") }));
    QCOMPARE(encoderStart(folder, quality, engine), QString());
    QCOMPARE(engine.starts.size(), 1);
    QVERIFY(engine.starts[0].profile.isMp3());
    QCOMPARE(engine.starts[0].profile.bitRate, 128000);
}

QTEST_GUILESS_MAIN(TestCodalia)
#include "tst_codalia.moc"
