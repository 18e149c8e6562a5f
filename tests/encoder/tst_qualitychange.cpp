// Choosing a quality in the settings window's quality box, with and without MP3 support.
#include "core/settings.h"
#include "encoder/mp3capability.h"
#include "encoder/mp3switches.h"
#include "encoder/qualitychange.h"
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

// A bare file name, unlike the full codec, which is registered by its whole path. The same text
// sets up the Limited and Limited_NoFile rows and is what the registry must still hold where a row
// expects "limited".
const QString Limited = QStringLiteral("l3codeca.acm");
// Expected in the box after a revert when Audio/Quality is empty. Only the two Not Capable, high
// rows with an empty stored quality reach it.
const QString Default64
    = QStringLiteral("Windows Media Audio 8 for Dial-up Modem (CD quality, 64 Kbps)");
// A WMA text that no row chooses, so a revert that returned the chosen quality instead of the
// stored one would fail.
const QString Stored = QStringLiteral("Windows Media Audio 9 (64kbps)");
// The border between low and high runs between 56 and 64 Kbps: with a limited codec Low56 is
// accepted silently, while High128 raises a message.
const QString Low32 = QStringLiteral("MP3 32Kbps (22,050Hz Stereo)");
const QString Low56 = QStringLiteral("MP3 56Kbps (22,050Hz Stereo)");
const QString High64 = QStringLiteral("MP3 64Kbps (22,050Hz Stereo)");
const QString High128 = QStringLiteral("MP3 128Kbps (44,100Hz Stereo)");

// Asked when MP3 is not enabled at all, for low and high bit rates alike.
const MessageRequest M1 {
    QStringLiteral("このコンピュータにはMP3のコーデックを利用するための設定がなされていません。\r\n"
                   "設定を変更し、利用可能にしますか？"),
    QStringLiteral("Vantolo"), MessageRequest::Question, MessageRequest::YesNo
};
// Only informs, with a single Ok button, so it uses up no scripted answer: the Limited_NoFile,
// high row shows it with no replies at all.
const MessageRequest M2 { QStringLiteral("このコンピュータには56Kbpsより高いビットレートでMP3のエン"
                                         "コードをするためのコーデックがありません。\r\n"
                                         "高ビットレートのMP3エンコードを行うには、Windows Media "
                                         "Player 10以降をインストールしてください。"),
    QStringLiteral("Vantolo"), MessageRequest::Information, MessageRequest::Ok };
// Asked when MP3 works but only the limited codec is registered and the full one is on disk.
const MessageRequest M3 { QStringLiteral("このコンピュータには56Kbpsより高いビットレートのMP3コーデ"
                                         "ックを利用するための設定がなされていません。\r\n"
                                         "設定を変更し、利用可能にしますか？"),
    QStringLiteral("Vantolo"), MessageRequest::Question, MessageRequest::YesNo };

// Any id other than M1 and M2 yields M3, so a mistyped id in a row is compared with M3. The
// reference is to a constant of this file and stays valid for the whole run.
const MessageRequest &message(const QString &id)
{
    return id == QLatin1String("M1") ? M1 : id == QLatin1String("M2") ? M2 : M3;
}

} // namespace

// Each row sets up a registry, a codec file and an OS version, makes one choice through
// qualityChosen, and then checks everything that choice may touch: messages, decision, registry,
// started programs, ended processes and the ini. The fakes record calls instead of acting, so
// nothing outside the test's own folder and registry store changes.
class TestQualityChange : public QObject
{
    Q_OBJECT

private slots:
    void qualityBox_data();
    void qualityBox();
};

// The answer and file columns must agree, because the test builds the registry from them and then
// checks that Mp3Capability reports that answer. Limited needs the file and Limited_NoFile needs
// it missing; the registry is the same for both.
void TestQualityChange::qualityBox_data()
{
    QTest::addColumn<QString>("osVersion");
    QTest::addColumn<QString>("answer"); // what MP3Capability reports before the choice
    QTest::addColumn<bool>("file"); // the full codec in the system folder
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("stored"); // Audio/Quality
    QTest::addColumn<QStringList>("replies"); // scripted answers, "Yes" or "No"
    QTest::addColumn<QStringList>("messages"); // shown: "M1", "M2", "M3"
    QTest::addColumn<bool>("reverts"); // false: Apply is armed
    QTest::addColumn<bool>("enabledAfter"); // "85" present
    QTest::addColumn<QString>("codecAfter"); // "-": none, "limited", "full"
    QTest::addColumn<QStringList>("started"); // Codalia's parameters

    const QString none;
    const QString vista = QStringLiteral("VISTA");
    const QString cap = Mp3Capability::Capable, notCap = Mp3Capability::NotCapable,
                  lim = Mp3Capability::Limited, noFile = Mp3Capability::LimitedNoFile;
    // The empty list serves three columns: no replies scripted, no messages expected, no program
    // started.
    const QStringList yes { QStringLiteral("Yes") }, no { QStringLiteral("No") }, nothing;
    const QStringList m1 { QStringLiteral("M1") }, m3 { QStringLiteral("M3") },
        m2 { QStringLiteral("M2") }, m1m2 { QStringLiteral("M1"), QStringLiteral("M2") };
    const QString absent = QStringLiteral("-"), limited = QStringLiteral("limited"),
                  full = QStringLiteral("full");
    const QStringList basic { QStringLiteral(" /Basic") }, expand { QStringLiteral(" /Expand") };

    // MP3 is not enabled here and the codec file is at hand, yet a WMA choice must neither ask nor
    // write to the registry.
    QTest::newRow("WMA asks nothing")
        << none << notCap << true << QStringLiteral("Windows Media Audio 9 (128kbps)") << Stored
        << nothing << nothing << false << false << absent << nothing;
    QTest::newRow("Capable, low") << none << cap << true << Low56 << Stored << nothing << nothing
                                  << false << true << full << nothing;
    // The file is missing, but the registered path already names the full codec, and that alone
    // counts as Capable.
    QTest::newRow("Capable, high") << none << cap << false << High128 << Stored << nothing
                                   << nothing << false << true << full << nothing;
    QTest::newRow("Not Capable, low, No") << none << notCap << true << Low32 << Stored << no << m1
                                          << true << false << absent << nothing;
    // A low bit rate needs only the enabling entry, so the codec value stays absent even though
    // the full codec is on disk.
    QTest::newRow("Not Capable, low, Yes") << none << notCap << true << Low56 << Stored << yes << m1
                                           << false << true << absent << nothing;
    // One Yes covers both steps: MP3 is enabled and the full codec is registered, without M3 being
    // asked as well.
    QTest::newRow("Not Capable, high, Yes") << none << notCap << true << High64 << Stored << yes
                                            << m1 << false << true << full << nothing;
    // The Yes to M1 has already enabled MP3 when the missing codec is noticed. M2 follows and the
    // box reverts, but the enabling entry stays, hence true for both flags.
    QTest::newRow("Not Capable, high, Yes, no file")
        << none << notCap << false << High128 << QString() << yes << m1m2 << true << true << absent
        << nothing;
    QTest::newRow("Not Capable, high, No") << none << notCap << true << High128 << QString() << no
                                           << m1 << true << false << absent << nothing;
    QTest::newRow("Limited, low") << none << lim << true << Low56 << Stored << nothing << nothing
                                  << false << true << limited << nothing;
    // The codec value goes from the bare limited name to the full path.
    QTest::newRow("Limited, high, Yes") << none << lim << true << High128 << Stored << yes << m3
                                        << false << true << full << nothing;
    // Refusing costs only the choice: MP3 stays enabled with the limited codec.
    QTest::newRow("Limited, high, No") << none << lim << true << High128 << Stored << no << m3
                                       << true << true << limited << nothing;
    QTest::newRow("Limited_NoFile, low") << none << noFile << false << Low32 << Stored << nothing
                                         << nothing << false << true << limited << nothing;
    // With no full codec to switch to there is nothing to ask, so M2 replaces M3 and the box
    // reverts without a reply.
    QTest::newRow("Limited_NoFile, high") << none << noFile << false << High128 << Stored << nothing
                                          << m2 << true << true << limited << nothing;
    // On VISTA the change is handed to Codalia and not written here. The launcher is a fake, so
    // the registry stays as it was, and Apply is armed all the same. The leading space belongs to
    // the parameter text.
    QTest::newRow("VISTA Not Capable, low, Yes") << vista << notCap << true << Low56 << Stored
                                                 << yes << m1 << false << false << absent << basic;
    // Both parameters are expected, /Basic before /Expand, since the list is compared in order.
    QTest::newRow("VISTA Not Capable, high, Yes")
        << vista << notCap << true << High128 << Stored << yes << m1 << false << false << absent
        << basic + expand;
    QTest::newRow("VISTA Not Capable, high, No") << vista << notCap << true << High128 << Stored
                                                 << no << m1 << true << false << absent << nothing;
    // MP3 is already enabled, so /Expand alone is started; the codec stays limited because the
    // fake launcher changes nothing.
    QTest::newRow("VISTA Limited, high, Yes") << vista << lim << true << High128 << Stored << yes
                                              << m3 << false << true << limited << expand;
    // Without the file, Codalia is not started either: the outcome is the same as on other
    // systems.
    QTest::newRow("VISTA Limited_NoFile, high")
        << vista << noFile << false << High128 << Stored << nothing << m2 << true << true << limited
        << nothing;
}

// The order matters: registry and file first, then the check of the starting state, then the
// scripted answers and windows, and only then the one call under test. The checks after it read
// what the fakes and the registry recorded.
void TestQualityChange::qualityBox()
{
    QFETCH(QString, osVersion);
    QFETCH(QString, answer);
    QFETCH(bool, file);
    QFETCH(QString, quality);
    QFETCH(QString, stored);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, messages);
    QFETCH(bool, reverts);
    QFETCH(bool, enabledAfter);
    QFETCH(QString, codecAfter);
    QFETCH(QStringList, started);

    TestProgram program;
    AppContext &ctx = *program.context;
    ctx.strOSVersion = osVersion;
    ctx.ini.put(settings::Quality, stored);
    const QString fullPath = mp3switches::fullCodecPath(program.dir.path());
    // Made for every row, since opening the codec file for writing fails when its folder does not
    // exist.
    QDir().mkpath(systemfolder::path(program.dir.path()));
    if (file)
        QVERIFY(QFile(fullPath).open(QIODevice::WriteOnly));
    // Not Capable is the state with neither entry written. Limited and Limited_NoFile both get the
    // limited name, so only the file on disk tells them apart.
    if (answer != Mp3Capability::NotCapable) {
        mp3switches::writeMp3Enable(ctx.reg);
        ctx.reg.RegWriteString(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue,
            answer == Mp3Capability::Capable ? fullPath : Limited);
    }
    FakeLauncher launcher;
    Mp3Capability mp3(ctx, launcher);
    // Confirms that the setup gives the state the row names, so a later failure points to the
    // choice and not to the fixture.
    QCOMPARE(mp3.MP3Capability(), answer);
    for (const QString &r : replies)
        program.messages.answers.append(
            r == QLatin1String("Yes") ? MessageAnswer::Yes : MessageAnswer::No);
    // Added from the top of the Z order down. The first title does not match, the second matches
    // in another letter case, and the third would match too but lies lower. The ids fall, so
    // picking the lowest id would end 10 instead of 20.
    FakeProcessWindows windows;
    windows.add(30, QStringLiteral("vantolo"));
    windows.add(20, QStringLiteral("transcodo"));
    windows.add(10, QStringLiteral("Transcodo"));

    const QualityDecision d = qualityChosen(quality, program.messages, ctx.ini, mp3, windows);

    // Compared first because QCOMPARE leaves the function on failure, which keeps the index into
    // both lists in range below.
    QCOMPARE(program.messages.shown.size(), messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MessageRequest &want = message(messages[i]), &got = program.messages.shown[i];
        QCOMPARE(got.text, want.text);
        QCOMPARE(got.title, want.title);
        QCOMPARE(got.icon, want.icon);
        QCOMPARE(got.buttons, want.buttons);
    }
    // A leftover answer would mean that a question the row expects was never put.
    QVERIFY(program.messages.answers.isEmpty());
    if (reverts) {
        QCOMPARE(d.action, QualityDecision::Revert);
        QCOMPARE(d.revertText, stored.isEmpty() ? Default64 : stored);
    } else {
        QCOMPARE(d.action, QualityDecision::ArmApply);
    }
    // Enabled means two things at once: the value can be read and its key exists in the store.
    QCOMPARE(ctx.reg.RegReadStringOrNoEntry(
                 RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue)
                != QLatin1String("NoEntry")
            && ctx.registryStore.keyExists(RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey),
        enabledAfter);
    // An absent value reads as an empty text, which is what "-" rows compare with.
    const QString codec
        = ctx.reg.RegReadString(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue);
    QCOMPARE(codec,
        codecAfter == QLatin1String("full")          ? fullPath
            : codecAfter == QLatin1String("limited") ? Limited
                                                     : QString());
    QCOMPARE(launcher.parameters(), started);
    for (const FakeLauncher::Start &s : launcher.started)
        QCOMPARE(s.program, program.path(QStringLiteral("Codalia")));
    // Every choice ends the converter: the first one in Z order only.
    QCOMPARE(windows.ended, QList<qint64> { 20 });
    // Choosing alone does not save: the ini keeps the old quality even when Apply is armed.
    QCOMPARE(ctx.ini.GetIni(settings::Quality.section, settings::Quality.key), stored);
}

QTEST_GUILESS_MAIN(TestQualityChange)
#include "tst_qualitychange.moc"
