// Whether MP3 qualities are offered, adding them through Codalia, and the bit-rate expansion.
#include "encoder/mp3capability.h"
#include "encoder/mp3switches.h"
#include "platform/encoder/wmencregistry.h"
#include "platform/systemfolder.h"
#include "support/fakeprocesses.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace wmencregistry;

namespace
{

// These state words differ from the registry texts used in the rows, which leaves an empty string
// free to mean a value that is present but empty.
const QString Absent = QStringLiteral("-"); // no key
const QString KeyOnly = QStringLiteral("key"); // the key without the value
// The registration that counts as the limited codec; the rows below set it against the full
// codec's path.
const QString LimitedCodec = QStringLiteral("C:\\WINDOWS\\system32\\l3codeca.acm");

// A program folder with the MP3 switches in a chosen state.
class Mp3Program : public TestProgram
{
public:
    // Hands mp3 a reference to launcher, which therefore has to be declared before it.
    Mp3Program()
        : mp3(*context, launcher)
    {
    }

    // Works inside the program's temporary folder, so the real system folder is not touched. The
    // file stays empty, as its existence is what the rows vary. A failed QVERIFY leaves this
    // helper only; the calling test continues.
    void setCodecFile(bool present)
    {
        QDir().mkpath(systemfolder::path(dir.path()));
        QFile f(mp3switches::fullCodecPath(dir.path()));
        if (present)
            QVERIFY(f.open(QIODevice::WriteOnly));
        else
            f.remove();
    }
    // enable: Absent, KeyOnly or "85"; codec: Absent, KeyOnly or the registration.
    void setSwitches(const QString &enable, const QString &codec)
    {
        set(RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue, enable, QString());
        set(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue, codec, codec);
    }
    QString registration() const
    {
        return context->reg.RegReadStringOrNoEntry(
            RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue);
    }
    QString enabling() const
    {
        return context->reg.RegReadStringOrNoEntry(
            RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue);
    }
    QString fullCodec() const { return mp3switches::fullCodecPath(dir.path()); }

    FakeLauncher launcher;
    Mp3Capability mp3;

private:
    // The state decides how far to go: nothing for Absent, the bare key for KeyOnly, otherwise key
    // and value. Enabling stores an empty text, so the presence of the value is what matters,
    // while a codec passes its registration both as the state and as the value.
    void set(RegistryStore::Root root, const QString &key, const QString &name,
        const QString &state, const QString &value)
    {
        if (state == Absent)
            return;
        context->registryStore.createKey(root, key);
        if (state != KeyOnly)
            context->reg.RegWriteString(root, key, name, value);
    }
};

} // namespace

// Puts the registry switches and the codec file into a chosen state, calls one Mp3Capability
// method and checks its answer, the registry afterwards and the processes it asked for. The
// launcher is a fake that records starts without running anything, so registry changes seen here
// come from the class itself and not from the tool. The row functions use "<full>" for a path that
// is known only once a test has built its own program folder.
class TestMp3Capability : public QObject
{
    Q_OBJECT

private slots:
    void capability_data();
    void capability();
    void addCapability_data();
    void addCapability();
    void expandBitRate_data();
    void expandBitRate();
    void expandTwiceOnVersion6StartsToolTwice();
};

void TestMp3Capability::capability_data()
{
    QTest::addColumn<QString>("enable");
    QTest::addColumn<QString>("codec"); // "<full>": the full codec's path in the system folder
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("expected");

    const QString on = QStringLiteral("85");
    const QString full = QStringLiteral("<full>");
    // The enabling value is looked at first: without it neither the full codec nor the file helps.
    QTest::newRow("empty registry") << Absent << Absent << true << Mp3Capability::NotCapable;
    QTest::newRow("key without 85, full codec")
        << KeyOnly << full << true << Mp3Capability::NotCapable;
    // With MP3 enabled and the limited codec registered, the file separates the two limited
    // answers.
    QTest::newRow("limited codec, file") << on << LimitedCodec << true << Mp3Capability::Limited;
    QTest::newRow("limited codec, no file")
        << on << LimitedCodec << false << Mp3Capability::LimitedNoFile;
    // A missing value, a missing key and an empty text each count as the limited codec.
    QTest::newRow("no registration value") << on << KeyOnly << true << Mp3Capability::Limited;
    QTest::newRow("no registration value, no file")
        << on << KeyOnly << false << Mp3Capability::LimitedNoFile;
    QTest::newRow("no Drivers32 key") << on << Absent << true << Mp3Capability::Limited;
    QTest::newRow("empty registration") << on << QString() << false << Mp3Capability::LimitedNoFile;
    QTest::newRow("full codec") << on << full << false << Mp3Capability::Capable;
    // Any other registration tried here counts as capable, even though the codec file is absent.
    QTest::newRow("another codec")
        << on << QStringLiteral("/opt/lame.acm") << false << Mp3Capability::Capable;
    // The upper-case name is not recognised as the limited codec, so it falls under the same rule
    // as other codecs.
    QTest::newRow("limited name in other case")
        << on << QStringLiteral("L3CODECA.ACM") << false << Mp3Capability::Capable;
}

void TestMp3Capability::capability()
{
    QFETCH(QString, enable);
    QFETCH(QString, codec);
    QFETCH(bool, file);
    QFETCH(QString, expected);
    Mp3Program program;
    program.setCodecFile(file);
    // The state must be complete before the query. Here "<full>" turns into the path inside this
    // program's folder.
    program.setSwitches(enable, codec == QLatin1String("<full>") ? program.fullCodec() : codec);
    QCOMPARE(program.mp3.MP3Capability(), expected);
    // Asking for the capability must not start the tool.
    QVERIFY(program.launcher.started.isEmpty());
}

void TestMp3Capability::addCapability_data()
{
    QTest::addColumn<QString>("osVersion");
    QTest::addColumn<QStringList>("started");
    QTest::newRow("this system") << QString() << QStringList();
    // XP and an empty version write the registry directly. On VISTA the tool is started instead;
    // the leading space in " /Basic" is part of the expected parameter.
    QTest::newRow("XP") << QStringLiteral("XP") << QStringList();
    QTest::newRow("VISTA: the tool writes")
        << QStringLiteral("VISTA") << QStringList { QStringLiteral(" /Basic") };
}

void TestMp3Capability::addCapability()
{
    QFETCH(QString, osVersion);
    QFETCH(QStringList, started);
    Mp3Program program;
    program.context->strOSVersion = osVersion;
    program.mp3.AddMP3Capability();
    QCOMPARE(program.launcher.parameters(), started);
    if (started.isEmpty()) {
        QCOMPARE(program.enabling(), QString()); // present, empty text
        // An absent key reads as empty text too, so the comparison above cannot prove the write;
        // this check does.
        QVERIFY(program.context->registryStore.keyExists(
            RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey));
        // MP3 is now enabled, but no codec is registered and no codec file was made, which gives
        // the limited answer without a file.
        QCOMPARE(program.mp3.MP3Capability(), Mp3Capability::LimitedNoFile);
    } else {
        QCOMPARE(program.launcher.started[0].program, program.path(QStringLiteral("Codalia")));
        // The recorded tool never ran, so the registry is unchanged and MP3 remains unavailable.
        QCOMPARE(program.mp3.MP3Capability(), Mp3Capability::NotCapable);
    }
    // The codec registration is not its business.
    QVERIFY(!program.context->registryStore.keyExists(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey));
}

void TestMp3Capability::expandBitRate_data()
{
    QTest::addColumn<QString>("osVersion");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("before"); // registration; "<full>": the full codec's path
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("started");

    const QString full = QStringLiteral("<full>");
    const QStringList none;
    const QStringList expand { QStringLiteral(" /Expand") };
    // On XP and on an empty version the codec file decides: with it the full codec is registered,
    // without it the call returns false and leaves the registration alone.
    QTest::newRow("XP, file") << QStringLiteral("XP") << true << Absent << true << full << none;
    QTest::newRow("XP, no file: nothing written")
        << QStringLiteral("XP") << false << LimitedCodec << false << LimitedCodec << none;
    QTest::newRow("this system, limited codec replaced")
        << QString() << true << LimitedCodec << true << full << none;
    // On VISTA success means that the tool was started. The registration stays as before because
    // the fake launcher writes nothing.
    QTest::newRow("VISTA, limited codec")
        << QStringLiteral("VISTA") << true << LimitedCodec << true << LimitedCodec << expand;
    // The file is not required on this road; the tool is started without it.
    QTest::newRow("VISTA, nothing registered, no file")
        << QStringLiteral("VISTA") << false << Absent << true << Absent << expand;
    // With the full codec registered there is nothing to expand, so the call returns false and
    // starts nothing.
    QTest::newRow("VISTA, full codec registered")
        << QStringLiteral("VISTA") << true << full << false << full << none;
}

void TestMp3Capability::expandBitRate()
{
    QFETCH(QString, osVersion);
    QFETCH(bool, file);
    QFETCH(QString, before);
    QFETCH(bool, result);
    QFETCH(QString, after);
    QFETCH(QStringList, started);
    Mp3Program program;
    // Both the state before and the one expected after may contain "<full>", so they go through
    // the same replacement.
    const auto path
        = [&](const QString &v) { return v == QLatin1String("<full>") ? program.fullCodec() : v; };
    program.context->strOSVersion = osVersion;
    program.setCodecFile(file);
    program.setSwitches(QStringLiteral("85"), path(before));
    QCOMPARE(program.mp3.ExpandMP3BitRate(), result);
    QCOMPARE(program.launcher.parameters(), started);
    // A missing registration reads back as empty text, so Absent is translated before the
    // comparison.
    QCOMPARE(program.registration(), after == Absent ? QString() : path(after));
}

void TestMp3Capability::expandTwiceOnVersion6StartsToolTwice()
{
    Mp3Program program;
    program.context->strOSVersion = QStringLiteral("VISTA");
    // The first call changes no registration here, so the second finds the same state and starts
    // the tool again; no memory of an earlier start holds it back.
    QVERIFY(program.mp3.ExpandMP3BitRate());
    QVERIFY(program.mp3.ExpandMP3BitRate());
    QCOMPARE(program.launcher.parameters(),
        QStringList({ QStringLiteral(" /Expand"), QStringLiteral(" /Expand") }));
}

QTEST_GUILESS_MAIN(TestMp3Capability)
#include "tst_mp3capability.moc"
