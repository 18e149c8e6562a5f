// One encoder run: archive names, quality and device lists, broadcast, refused starts, listeners.
#include "encoder/encoderdevices.h"
#include "encoder/encoderrun.h"
#include "encoder/encoderview.h"
#include "platform/encoder/wmencoder.h"
#include "platform/hidfile.h"
#include "radio/radiocontrol.h"
#include "recording/denysleep.h"
#include "recording/manualrecorder.h"
#include "recording/recordinglamps.h"
#include "recording/recordnames.h"
#include "support/fakes.h"
#include "support/mediaprobe.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace
{

// Counts the calls as well as setting the flag, so a test can tell a balanced start and stop from
// a sleep block that was never requested.
class FakeDenySleep : public DenySleep
{
public:
    void StartDenySleep() override
    {
        bDenySleep = true;
        ++starts;
    }
    void StopDenySleep() override
    {
        bDenySleep = false;
        ++stops;
    }
    int starts = 0, stops = 0;
};

// The settings window's side of a run: its state label, count, buttons and box.
class FakeEncoderView : public EncoderView
{
public:
    void showEncoderState(bool on) override { onAir = on; }
    void showClientCount(int count) override { clients = count; }
    void setStartEnabled(bool enabled) override { startEnabled = enabled; }
    void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
    bool denySleepTicked() const override { return denySleep; }
    bool onAir = false;
    // Starts at -1, a value no real count has, so a reported 0 can be told from no report.
    int clients = -1;
    // The two button fields begin as in an idle window: Start can be pressed, Stop cannot.
    bool startEnabled = true;
    bool stopEnabled = false;
    bool denySleep = false;
};

class FakeLamps : public RecordingLamps
{
public:
    void setRecordingLamps(bool on) override { lit = on; }
    bool lit = false;
};

// Creates an empty file, or empties an existing one; the destructor closes it.
void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// The encoder and radio of one program over a test folder, with fake views.
struct Rig {
    // Wires the real run, radio and recorder to the fakes. Ending the program becomes a counter
    // here, so a test continues after a fatal refusal and can inspect what was left behind. The
    // settings are written after the objects exist and some tests overwrite them later, so a start
    // has to use the values current at that moment.
    explicit Rig(TestProgram &p, quint16 streamingPort = 3032)
        : program(p)
        , hid(p.path("hid"))
        , radio(*p.context, hid)
        , run(*p.context, view, radio, denySleep, recordnames::archiveName,
              [this] { ++programEnds; })
        , recorder(*p.context, run, radio, lamps)
    {
        IniEdit &ini = p.context->ini;
        ini.PutIni("Device", "Audio", "Test_Tone");
        ini.PutIni("Streaming", "Port", QString::number(streamingPort));
        ini.PutIni("Files", "Location", p.dir.filePath("rec"));
        ini.PutIni("Station", "Current", "FM3");
        QDir(p.dir.path()).mkdir("rec");
        // A fixed time makes archive names predictable: 07:30:12 on this day with station FM3
        // gives 2016-02-09_07h30m__FM3, the seconds being dropped.
        p.clock.time = QDateTime(QDate(2016, 2, 9), QTime(7, 30, 12));
    }
    // Starts the encoder as a road does: "record" a manual recording, "idle" a
    // page's start of an idle encoder, anything else the Start button.
    void start(const QString &how)
    {
        // An unknown word falls through to the Start button, so a misspelt row would silently test
        // that road.
        if (how == "record")
            recorder.ManualRecording();
        else if (how == "idle")
            run.startIdleEncoder();
        else
            run.Command2_Click();
    }
    // Reads the port from the settings, so the address follows the port given to the constructor.
    QString streamUrl() const
    {
        return "http://127.0.0.1:" + program.context->ini.GetIni("Streaming", "Port") + "/";
    }
    // The order of these members matters. C++ constructs them as declared, and run takes view,
    // radio and denySleep while recorder takes run, radio and lamps. Destruction goes the other
    // way, so recorder and run are gone before the fakes they refer to.
    TestProgram &program;
    FileHidAccess hid;
    FakeEncoderView view;
    FakeLamps lamps;
    RadioControl radio;
    FakeDenySleep denySleep;
    int programEnds = 0;
    EncoderRun run;
    ManualRecorder recorder;
};

// The program's MP3 profiles installed as start-up does, MP3 encoding enabled,
// and a converter on the search path that notes each start in a marker file.
struct Mp3Converter {
    // Changes PATH for the whole process as long as the object lives, so it must not outlive the
    // test that needs it.
    explicit Mp3Converter(TestProgram &p)
        : marker(p.dir.filePath("converted"))
        , oldPath(qgetenv("PATH"))
    {
        p.context->ini.PutIni("Audio", "Quality", "MP3 32Kbps (22,050Hz Stereo)");
        // The profiles are copied into the program folder first, because InstallProfiles takes
        // them from there.
        for (const QString &prx : QDir(VANTOLO_PROGRAM_DIR).entryList({ "*.prx" }))
            QFile::copy(QString(VANTOLO_PROGRAM_DIR "/") + prx, p.path(prx));
        encoderdevices::InstallProfiles(*p.context);
        // Without this entry an MP3 run is refused, as the "mp3 recording" row of
        // refusedStartEndsTheProgram shows.
        p.context->reg.RegWriteString(
            RegistryStore::HKEY_CLASSES_ROOT, "Windows Media\\WMSDK\\AudioEncode", "85", "");
        QDir(p.dir.path()).mkdir("bin");
        // A shell script stands in for the converter and leaves an empty marker file when run. It
        // needs the execute bit to be startable, and its text is complete on disk once the QFile
        // is destroyed at the end of this constructor.
        QFile script(p.dir.filePath("bin/Transcodo"));
        script.open(QIODevice::WriteOnly);
        script.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        // The test folder goes in front, so this script is found before any program of the same
        // name elsewhere on the path.
        qputenv("PATH", QFile::encodeName(p.dir.filePath("bin")) + ":" + oldPath);
    }
    // Puts the search path back, so later tests do not start this script.
    ~Mp3Converter() { qputenv("PATH", oldPath); }
    const QString marker;
    // Taken in the initializer list, before the constructor body changes PATH.
    const QByteArray oldPath;
};

} // namespace

// Drives whole encoder runs through Rig and checks the program flags, the fake window, the
// settings and the files that result. Tests that inspect sound or need a real port plug in
// FfmpegEncodingEngine; the others use the fake engine of TestProgram, whose fields they set to
// refuse a start, end an archive or report listeners. Each test builds its own TestProgram and
// Rig, so runs share no settings or folders.
class TestEncoderRun : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the test functions, so the variable is set before any device
    // is listed or run started.
    void initTestCase() { qputenv("VANTOLO_TEST_AUDIO", "1"); }

    void names()
    {
        // Seconds are cut, not rounded: 07:30:59 stays 07h30m, and the last second of the year
        // does not roll into January.
        QCOMPARE(recordnames::Fdate(QDateTime(QDate(2016, 2, 9), QTime(7, 30, 59))),
            QString("2016-02-09_07h30m_"));
        QCOMPARE(recordnames::Fdate(QDateTime(QDate(2016, 12, 31), QTime(23, 59, 59))),
            QString("2016-12-31_23h59m_"));
        QTemporaryDir dir;
        const QString base = "2016-02-09_07h30m__FM1";
        // A free name comes back unchanged, even when its "-2" variant exists. Once the plain name
        // is taken too, the count moves past the existing -2 to -3.
        QCOMPARE(recordnames::UniqueRecordName(dir.path(), base + ".wma"), base + ".wma");
        touch(dir.filePath(base + "-2.wma"));
        QCOMPARE(recordnames::UniqueRecordName(dir.path(), base + ".wma"), base + ".wma");
        touch(dir.filePath(base + ".wma"));
        QCOMPARE(recordnames::UniqueRecordName(dir.path(), base + ".wma"), base + "-3.wma");
        touch(dir.filePath(base + ".mp3.wma"));
        // The number goes before the double extension, giving "-2.mp3.wma", so the ending that
        // marks an MP3 archive stays intact.
        QCOMPARE(recordnames::UniqueRecordName(dir.path(), base + ".mp3.wma"), base + "-2.mp3.wma");
    }

    void qualityAndDeviceLists()
    {
        TestProgram p;
        encoderdevices::ChoiceList quality = encoderdevices::ListQualities(*p.context);
        QCOMPARE(quality.items.size(), 21);
        // With no quality saved, the fifth entry is the one shown.
        QCOMPARE(quality.shown, quality.items.at(4));
        p.context->ini.PutIni("Audio", "Quality", "Windows Media Audio 9");
        quality = encoderdevices::ListQualities(*p.context);
        QCOMPARE(quality.items.size(), 21);
        // A saved quality is shown as stored, and the list keeps its length.
        QCOMPARE(quality.shown, QString("Windows Media Audio 9"));
        encoderdevices::ChoiceList device = encoderdevices::EnumAudioDevices(*p.context);
        QVERIFY(device.items.contains("Test_Tone"));
        // Unlike the quality, an unsaved device has no default and shows as empty text. A saved
        // device that is not connected is still shown, so opening the settings does not lose the
        // choice.
        QCOMPARE(device.shown, QString());
        p.context->ini.PutIni("Device", "Audio", "Not There");
        device = encoderdevices::EnumAudioDevices(*p.context);
        QCOMPARE(device.shown, QString("Not There"));
    }

    void profilesInstalledOnce()
    {
        TestProgram p;
        // Three cases in one folder: A.prx is new and gets copied, B.PRX is passed over for its
        // upper-case ending, and C.prx already exists at the target with other content.
        touch(p.path("A.prx"));
        touch(p.path("B.PRX"));
        {
            // The inner scope closes the file, so its content is on disk before InstallProfiles
            // reads it.
            QFile kept(p.path("C.prx"));
            kept.open(QIODevice::WriteOnly);
            kept.write("new");
        }
        const QString folder = WMEncProfileManager::profileFolderOf(p.dir.path());
        QDir().mkpath(folder);
        {
            QFile old(folder + "/C.prx");
            old.open(QIODevice::WriteOnly);
            old.write("old");
        }
        encoderdevices::InstallProfiles(*p.context);
        QVERIFY(QFile::exists(folder + "/A.prx"));
        QVERIFY(!QFile::exists(folder + "/B.PRX"));
        QFile c(folder + "/C.prx");
        QVERIFY(c.open(QIODevice::ReadOnly));
        // The installed copy wins over the one in the program folder, so a profile already there
        // is not overwritten.
        QCOMPARE(c.readAll(), QByteArray("old"));
    }

    void broadcastAndArchive()
    {
        TestProgram p;
        FfmpegEncodingEngine ffmpeg;
        // The real engine replaces the fake one, so there is an actual stream to join and an
        // archive to decode.
        p.context->platform.encoding = &ffmpeg;
        Rig rig(p, freeLoopbackPort());
        // Gives station FM3 its name, so the index entry below reads "FM3(J-WAVE)"; the MP3 test
        // leaves the name unset and gets plain "FM3".
        p.context->ini.PutIni("Station-11", "Name", "J-WAVE");
        p.context->strRecTitle = "朝の番組";
        rig.view.denySleep = true;
        // The clock starts before the recording and is read after the stop, so it also covers the
        // time of the live probe in between.
        QElapsedTimer elapsed;
        elapsed.start();
        rig.recorder.ManualRecording();
        QVERIFY(p.context->bEncoding);
        QVERIFY(p.context->bRecording);
        QVERIFY(p.context->bManualRec);
        QVERIFY(rig.view.onAir);
        QCOMPARE(rig.denySleep.starts, 1);
        QVERIFY(!rig.view.startEnabled);
        QVERIFY(!rig.run.encoderIdle());
        QVERIFY(rig.lamps.lit);
        const QString name = "2016-02-09_07h30m__FM3.wma";
        QCOMPARE(rig.run.strArchivePath, p.dir.filePath("rec/" + name));
        // Index entries are keyed by file name, and the start time is stored to the minute.
        QCOMPARE(p.context->ini.GetRecordedIni(name, "Start"), QString("2016/02/09 07:30"));
        QCOMPARE(p.context->ini.GetRecordedIni(name, "Station"), QString("FM3(J-WAVE)"));
        QCOMPARE(p.context->ini.GetRecordedIni(name, "Title"), QString("朝の番組"));

        // A listener joining the running broadcast decodes it.
        QTest::qWait(1500);
        // Joins through the network address as a listener would, well after the start, so the
        // stream has to be decodable from the middle.
        const MediaProbe live = probeMedia(rig.streamUrl(), 1.0);
        QCOMPARE(live.codec, QString("wmav2"));
        QVERIFY(live.decodedSeconds >= 1.0);

        QTest::qWait(2000);
        rig.recorder.ManualRecordingStop();
        const double runSeconds = elapsed.elapsed() / 1000.0;
        QVERIFY(!p.context->bEncoding);
        QVERIFY(!p.context->bRecording);
        QVERIFY(p.context->bManualRec); // stays set until the next timed start
        QVERIFY(!rig.view.onAir);
        // Together with the single start above, this shows that the sleep block was released
        // exactly once.
        QCOMPARE(rig.denySleep.stops, 1);
        QVERIFY(rig.view.startEnabled);
        QVERIFY(rig.run.encoderIdle());
        QVERIFY(!rig.lamps.lit);
        // A WMA archive is finished as it is, so no file is queued for conversion.
        QCOMPARE(p.context->ini.GetIni("Convert", "File"), QString());

        const MediaProbe archive = probeMedia(rig.run.strArchivePath);
        QCOMPARE(archive.codec, QString("wmav2"));
        // The embedded title is the programme title, a colon and the file name. It is compared by
        // its beginning, which allows further text to follow.
        QVERIFY(archive.title.startsWith("朝の番組:" + name));
        // The run lasted from its start to the stop: about 3.5 s with the waits above.
        QVERIFY2(std::abs(archive.decodedSeconds - runSeconds) < 1.0,
            qPrintable(QString("%1 vs %2").arg(archive.decodedSeconds).arg(runSeconds)));
        QCOMPARE(rig.programEnds, 0);
    }

    void mp3ArchiveGoesToConverter()
    {
        TestProgram p;
        FfmpegEncodingEngine ffmpeg;
        p.context->platform.encoding = &ffmpeg;
        Rig rig(p, freeLoopbackPort());
        Mp3Converter converter(p);
        const QString &marker = converter.marker;
        // Occupies the name of this minute, so the new archive has to take "-2".
        touch(p.dir.filePath("rec/2016-02-09_07h30m__FM3.mp3.wma"));
        rig.recorder.ManualRecording();
        const QString name = "2016-02-09_07h30m__FM3-2.mp3.wma";
        QCOMPARE(rig.run.strArchivePath, p.dir.filePath("rec/" + name));
        // For an MP3 recording the index key is the archive name without ".wma", whereas a WMA
        // recording keeps its full name as the key.
        QCOMPARE(p.context->ini.GetRecordedIni("2016-02-09_07h30m__FM3-2.mp3", "Station"),
            QString("FM3"));
        QTest::qWait(1500);
        rig.recorder.ManualRecordingStop();
        // The setting is written by the time the stop returns, but the converter is a separate
        // process, so its marker is polled for up to five seconds.
        QCOMPARE(p.context->ini.GetIni("Convert", "File"), rig.run.strArchivePath);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
        QCOMPARE(probeMedia(rig.run.strArchivePath).codec, QString("mp3"));

        // A later Stop of a run without archive hands nothing over again.
        QFile::remove(marker);
        // Clearing the entry and the marker makes a second handover visible.
        p.context->ini.PutIni("Convert", "File", "");
        // Starts a plain broadcast with no recording, then stops it again.
        rig.run.Command2_Click();
        rig.run.Command3_Click();
        // Gives a wrongly started converter time to write its marker; without the wait the next
        // check could pass too early.
        QTest::qWait(500);
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(p.context->ini.GetIni("Convert", "File"), QString());
        QCOMPARE(rig.programEnds, 0);
    }

    // An MP3 recording whose file can no longer be written goes to the converter
    // when the file ends, not again when the broadcast stops later.
    void mp3ArchiveThatEndsGoesToConverterAtOnce()
    {
        TestProgram p;
        // The fake engine stays in place here because a test can make its archive end at will,
        // while the broadcast goes on.
        Rig rig(p);
        Mp3Converter converter(p);
        int told = 0;
        rig.run.setArchiveEndedHandler([&] { ++told; });
        rig.recorder.ManualRecording();
        const QString archive = p.dir.filePath("rec/2016-02-09_07h30m__FM3.mp3.wma");
        QCOMPARE(rig.run.runArchive(), archive);
        p.encoding.archiveEnded = true;
        // The run learns of the ended archive from a periodic watch, not from a call, so the test
        // has to let the event loop turn until the handler fires.
        QTRY_COMPARE(told, 1);
        QCOMPARE(p.context->ini.GetIni("Convert", "File"), archive);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(converter.marker), 5000);
        QVERIFY(rig.run.runArchive().isEmpty()); // no longer written: the file list may delete it

        QFile::remove(converter.marker);
        p.context->ini.PutIni("Convert", "File", "");
        QTest::qWait(1500); // the watch reports an ended file once
        QCOMPARE(told, 1);
        // The broadcast was still running after its archive ended; stopping it now must not queue
        // the same file a second time.
        rig.run.Command3_Click();
        QTest::qWait(500);
        QVERIFY(!QFile::exists(converter.marker));
        QCOMPARE(p.context->ini.GetIni("Convert", "File"), QString());
    }

    void refusedStartEndsTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("quality");
        QTest::newRow("broadcast") << "start" << QString();
        QTest::newRow("broadcast for a listener") << "idle" << QString();
        // This row needs a recording because the quality selects an MP3 archive.
        QTest::newRow("mp3 recording") << "record" << QString("MP3 32Kbps (22,050Hz Stereo)");
    }
    void refusedStartEndsTheProgram()
    {
        QFETCH(QString, how);
        QFETCH(QString, quality);
        TestProgram p;
        p.encoding.refuse = how != "record"; // the MP3 run is refused before: MP3 is not enabled
        Rig rig(p);
        // Replaces the test tone that Rig chose. The broadcast rows are also refused by the fake
        // engine, yet the three rows expect the same message.
        p.context->ini.PutIni("Device", "Audio", "No Such Device");
        p.context->ini.PutIni("Audio", "Quality", quality);
        rig.start(how);
        // The callback merely counts and returns, so the code after it in the start really gets
        // the chance to run; the checks below show that it does not.
        QCOMPARE(rig.programEnds, 1);
        // Here the message is present as soon as the start returns, unlike the refusals that leave
        // the program up, whose message comes later.
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(p.messages.shown[0].text, QString("デバイスがありません。"));
        QCOMPARE(p.messages.shown[0].icon, MessageRequest::Critical);
        QVERIFY(!rig.view.onAir);
        // The program ends here: the caller's later steps do not run.
        QVERIFY(!rig.view.stopEnabled);
        QVERIFY(!rig.run.timClientCount.isActive());
        QVERIFY(!p.context->bRecording);
        QVERIFY(!rig.lamps.lit);
        // The exit stops the run; an archive that never started is not handed over.
        rig.run.Command3_Click();
        QCOMPARE(p.context->ini.GetIni("Convert", "File"), QString());
    }

    // A recording folder that went away, or a streaming port that another
    // program holds, leaves the encoder idle and the program up, and says what
    // to do; once the cause is gone the same start runs.
    void refusedStartLeavesTheProgramUp_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("how");
        QTest::newRow("folder removed, record now") << "folder"
                                                    << "record";
        QTest::newRow("port held, record now") << "port"
                                               << "record";
        QTest::newRow("port held, broadcast for a listener") << "port"
                                                             << "idle";
        QTest::newRow("port held, Start button") << "port"
                                                 << "start";
    }
    void refusedStartLeavesTheProgramUp()
    {
        QFETCH(QString, cause);
        QFETCH(QString, how);
        TestProgram p;
        FfmpegEncodingEngine ffmpeg;
        p.context->platform.encoding = &ffmpeg;
        // A port that was free a moment ago, so in the port rows the listener opened below is what
        // blocks it.
        const quint16 port = freeLoopbackPort();
        Rig rig(p, port);
        rig.view.denySleep = true;
        const QString folder = p.dir.filePath("rec");
        QTcpServer other;
        if (cause == "port")
            QVERIFY(other.listen(QHostAddress::LocalHost, port));
        else
            QVERIFY(QDir(folder).removeRecursively());
        // In each row the same start is repeated at the end, once the cause has been removed.
        rig.start(how);

        QCOMPARE(rig.programEnds, 0);
        QVERIFY(!p.context->bEncoding);
        QVERIFY(!rig.view.onAir);
        QVERIFY(rig.view.startEnabled);
        QVERIFY(!rig.view.stopEnabled);
        QVERIFY(rig.run.encoderIdle());
        QVERIFY(!rig.run.timClientCount.isActive());
        QVERIFY(!p.context->bRecording);
        QVERIFY(!rig.lamps.lit);
        // A start may block sleep before it is refused, or fail earlier; either way the two counts
        // have to match and the flag must be off.
        QCOMPARE(rig.denySleep.stops, rig.denySleep.starts);
        QVERIFY(!rig.denySleep.bDenySleep);
        // No index entry for a file that was never made.
        const QString name = "2016-02-09_07h30m__FM3.wma";
        // The name is the one a WMA recording would get at the fixed time, so an empty entry shows
        // that nothing was indexed.
        QCOMPARE(p.context->ini.GetRecordedIni(name, "Start"), QString());
        QVERIFY(!QFile::exists(folder + "/" + name));
        if (cause == "port") // the other program's listener is left alone
            QVERIFY(other.isListening());

        // Told after the caller has finished, so that an open box holds up no page.
        QVERIFY(p.messages.shown.isEmpty());
        // Waiting turns the event loop, which is what lets the postponed message through.
        QTRY_COMPARE(p.messages.shown.size(), 1);
        // The folder message names the folder, the port message the number. The latter speaks of a
        // recording (録音) for "record" and of a broadcast (放送) for the other two roads.
        const QString expected = cause == "folder" ? "録音ファイルの保存場所「" + folder
                + "」に書き込めないため、録音を開始できませんでした。\r\n"
                  "録音ファイルの保存場所を確認してください。"
                                                   : "ストリーミングのポート番号 "
                + QString::number(port) + " はほかのアプリケーションが使用中で開けないため、"
                + (how == "record" ? "録音" : "放送")
                + "を開始できませんでした。\r\n設定画面で空きポート番号から新しいポート番号を"
                  "選択してください。";
        QCOMPARE(p.messages.shown[0].text, expected);
        // A refusal that leaves the program running uses the milder icon; those that end it use
        // Critical.
        QCOMPARE(p.messages.shown[0].icon, MessageRequest::Exclamation);

        if (cause == "port")
            other.close();
        else
            QVERIFY(QDir().mkdir(folder));
        // The retry uses the same Rig, so anything the refused start left behind would show up
        // here.
        rig.start(how);
        QVERIFY(p.context->bEncoding);
        QVERIFY(rig.view.onAir);
        QCOMPARE(p.context->bRecording, how == "record");
        // Used for the broadcast rows too: it ends the run even when no recording was made.
        rig.recorder.ManualRecordingStop();
        QVERIFY(!p.context->bEncoding);
        // A short turn of the event loop would bring out a late second message.
        QTest::qWait(50);
        QCOMPARE(p.messages.shown.size(), 1);
        QCOMPARE(rig.programEnds, 0);
    }

    void startWithoutStreamingPortGoesOn_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("not saved yet") << QString();
        // Text that is not a number is treated like a port that was never saved.
        QTest::newRow("not a number") << QString("web");
    }
    void startWithoutStreamingPortGoesOn()
    {
        QFETCH(QString, port);
        TestProgram p;
        Rig rig(p);
        // Overwrites the port that Rig has just stored.
        p.context->ini.PutIni("Streaming", "Port", port);
        rig.run.Command2_Click();
        QCOMPARE(rig.programEnds, 0);
        QVERIFY(p.messages.shown.isEmpty());
        QVERIFY(p.context->bEncoding);
        // The engine is not started without a usable port, yet the run counts as encoding and the
        // buttons show it as running, until Stop resets both.
        QVERIFY(p.encoding.starts.isEmpty());
        QVERIFY(!rig.view.startEnabled);
        QVERIFY(rig.view.stopEnabled);
        rig.run.Command3_Click();
        QVERIFY(!p.context->bEncoding);
        QVERIFY(rig.view.startEnabled);
        QVERIFY(!rig.view.onAir);
    }

    void listenerWatch()
    {
        TestProgram p;
        Rig rig(p);
        // The count is passed to the window as well as returned, which moves the view from -1 to 0
        // before anything runs.
        QCOMPARE(rig.run.ClientsCount(), 0);
        QCOMPARE(rig.view.clients, 0);
        rig.run.startIdleEncoder();
        QVERIFY(rig.run.timClientCount.isActive());
        QCOMPARE(p.encoding.starts.size(), 1);
        // 3032 is the default port of Rig. The empty archive path marks a broadcast without a
        // recording.
        QCOMPARE(p.encoding.starts[0].port, quint16(3032));
        QVERIFY(p.encoding.starts[0].archivePath.isEmpty());

        // A listener keeps the run through polling and grace.
        p.encoding.clients = 1;
        // The timer handlers are called directly, so the test steps through polling and grace
        // without waiting for real intervals.
        rig.run.timClientCount_Timer();
        QVERIFY(rig.run.timClientCount.isActive());
        QCOMPARE(rig.view.clients, 1);

        // Nobody listens: polling hands over to grace, and grace stops the run.
        p.encoding.clients = 0;
        // With nobody listening the polling timer stops and the grace timer takes over, so the two
        // do not run at once.
        rig.run.timClientCount_Timer();
        QVERIFY(!rig.run.timClientCount.isActive());
        QVERIFY(rig.run.timCloseEncode.isActive());
        // A recording that starts during grace keeps the encoder; polling resumes.
        p.context->bRecording = true;
        rig.run.timCloseEncode_Timer();
        QVERIFY(p.context->bEncoding);
        QVERIFY(rig.run.timClientCount.isActive());
        // While a recording is on, a poll that finds no listeners does not lead to grace.
        rig.run.timClientCount_Timer();
        QVERIFY(rig.run.timClientCount.isActive());
        p.context->bRecording = false;
        // With the recording over, the same two steps end the run: the poll starts grace, and
        // grace, still finding nobody, stops the encoder.
        rig.run.timClientCount_Timer();
        rig.run.timCloseEncode_Timer();
        QVERIFY(!p.context->bEncoding);
        QCOMPARE(p.encoding.stops, 1);
        QVERIFY(p.encoding.running == nullptr);
        QVERIFY(!rig.run.timClientCount.isActive());
        QVERIFY(!rig.run.timCloseEncode.isActive());
        QVERIFY(!rig.view.onAir);
        QVERIFY(rig.run.encoderIdle());
    }
};

// The application object made here supplies the event loop that the timers, sockets and qWait
// calls depend on.
QTEST_MAIN(TestEncoderRun)
#include "tst_encoderrun.moc"
