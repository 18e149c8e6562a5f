// Finding the radio by model code, searching again while it is missing, and losing it.
#include "support/fakehid.h"
#include "support/fakes.h"

#include <QtTest>

namespace
{
// Vendor and product ID in hexadecimal, in the form the fake device's id file holds them.
const QString Shark = QStringLiteral("077d:627a");
const QString RadioMate = QStringLiteral("10c4:818a");
// The start command as the white model's radio receives it: report ID 0, then six command bytes.
const QByteArray WhiteStart = QByteArray::fromHex("00a0ff00000000");

} // namespace

// Checks which fake device folder a command ends up in and how many searches it took to get there.
// A test adds folders with an ID and a report length, sets a model code or presets in the
// settings, and sends commands through the bench's radio. It then reads back the bytes written to
// a folder and the search counter. The order of adding devices and sending commands matters,
// because the first successful search fixes the device for the rest of the test.
class TestRadioDevice : public QObject
{
    Q_OBJECT

    using Fixture = RadioBench;

private slots:
    // An empty code, 1 and 2 look for the Shark; the other codes tried, in either letter case,
    // look for the Radio Mate.
    void identityByModelCode_data()
    {
        QTest::addColumn<QString>("modelCode");
        QTest::addColumn<QString>("found");
        QTest::newRow("empty") << ""
                               << "shark";
        QTest::newRow("1") << "1"
                           << "shark";
        QTest::newRow("2") << "2"
                           << "shark";
        QTest::newRow("RM") << "RM"
                            << "mate";
        QTest::newRow("rm") << "rm"
                            << "mate";
        QTest::newRow("3") << "3"
                           << "mate";
    }
    void identityByModelCode()
    {
        QFETCH(QString, modelCode);
        QFETCH(QString, found);
        Fixture f;
        // "mate" sorts before "shark", so taking the first folder without comparing IDs would fail
        // the Shark rows.
        f.folder.addDevice(QStringLiteral("mate"), RadioMate, 17);
        f.folder.addDevice(QStringLiteral("shark"), Shark, 8);
        f.setModel(modelCode);
        // The white model's stop command: the model code picks the command set,
        // the identity alone picks the device (codes other than 1/2 send no stop).
        RadioDevice device(*f.program.context, f.hid);
        device.SendCommand6({ 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00 });
        const QString other
            = found == QLatin1String("shark") ? QStringLiteral("mate") : QStringLiteral("shark");
        QVERIFY(f.folder.hasOutput(found));
        QVERIFY(!f.folder.hasOutput(other));
    }

    // Two starts without a device cost two searches; the tune between them adds none, since its
    // preset is empty and no command is built. The third start finds the new device, and the
    // fourth reuses it, which leaves the count at 3.
    void missingRadioIsSearchedForAtEveryCommand()
    {
        Fixture f;
        f.radio.RadioStartCommand();
        f.radio.TuneToPreset(QStringLiteral("AM1")); // default preset empty: nothing sent
        f.radio.RadioStartCommand();
        QCOMPARE(f.hid.searches, 2);
        // A missing radio is silent: the user sees no message.
        QVERIFY(f.program.messages.shown.isEmpty());

        f.folder.addDevice(QStringLiteral("radio"), Shark, 7);
        f.radio.RadioStartCommand();
        f.radio.RadioStartCommand();
        QCOMPARE(f.hid.searches, 3);
        QCOMPARE(f.folder.output(QStringLiteral("radio")), WhiteStart + WhiteStart);
    }

    // Without a radio every command searches on its own: a Radio Mate tune
    // searches once per command.
    void searchPerCommandWhileNoRadio_data()
    {
        // The expected number is the number of commands in the tune: one for codes 1 and 2, six
        // for a Radio Mate AM tune and seven for FM.
        QTest::addColumn<QString>("modelCode");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("searches");
        QTest::newRow("white") << "1"
                               << "AM1" << 1;
        QTest::newRow("2") << "2"
                           << "FM1" << 1;
        QTest::newRow("RM AM") << "RM"
                               << "AM1" << 6;
        QTest::newRow("RM FM") << "RM"
                               << "FM1" << 7;
    }
    void searchPerCommandWhileNoRadio()
    {
        QFETCH(QString, modelCode);
        QFETCH(QString, preset);
        QFETCH(int, searches);
        Fixture f;
        f.setModel(modelCode);
        // Both frequencies lie inside the bands of the models used; one out of range would send no
        // command and cause no search.
        f.setPreset(QStringLiteral("AM1"), QStringLiteral("594"));
        f.setPreset(QStringLiteral("FM1"), QStringLiteral("83.6"));
        f.radio.TuneToPreset(preset);
        QCOMPARE(f.hid.searches, searches);
    }

    // A command dropped for want of a radio still leaves its bytes in the
    // buffer: a later, shorter command carries them.
    void droppedCommandStaysInTheBuffer()
    {
        Fixture f;
        f.setModel(QStringLiteral("2"));
        f.setPreset(QStringLiteral("AM1"), QStringLiteral("594"));
        f.radio.TuneToPreset(QStringLiteral("AM1")); // 81 48 F4 F3 36 00 24, lost
        // Added after the tune, so that the first command is lost and the stop command is the one
        // that finds the device.
        f.folder.addDevice(QStringLiteral("radio"), Shark, 8);
        f.setModel(QStringLiteral("1"));
        f.radio.RadioStopCommand();
        // The stop command fills six bytes, A0 and five zeros. The report of length 8 also carries
        // the seventh, still 24 from the lost tune.
        QCOMPARE(f.folder.output(QStringLiteral("radio")).toHex(' '),
            QByteArray::fromHex("00a0000000000024").toHex(' '));
    }

    // The folders are created in reverse order, so creation order cannot produce the right answer.
    // "a" comes earlier but has the wrong ID, which leaves "b" ahead of "c".
    void firstMatchInNameOrderWins()
    {
        Fixture f;
        f.folder.addDevice(QStringLiteral("c"), Shark, 7);
        f.folder.addDevice(QStringLiteral("b"), Shark, 7);
        f.folder.addDevice(QStringLiteral("a"), RadioMate, 17);
        // Sorts before the others and has no id file; the search must step over it and go on.
        QDir().mkpath(f.folder.root() + QStringLiteral("/0-no-id"));
        f.radio.RadioStartCommand();
        QVERIFY(!f.folder.hasOutput(QStringLiteral("a")));
        QCOMPARE(f.folder.output(QStringLiteral("b")), WhiteStart);
        QVERIFY(!f.folder.hasOutput(QStringLiteral("c")));
    }

    void unreadableDevicesDoNotMatch_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("bad id text") << QByteArray("077d-627a");
        QTest::newRow("not hexadecimal") << QByteArray("077d:62zz");
        // Cut down to sixteen bits, 1077d would become 077d and match, so the value has to be
        // refused rather than shortened.
        QTest::newRow("too large") << QByteArray("1077d:627a");
        QTest::newRow("empty") << QByteArray("");
    }
    void unreadableDevicesDoNotMatch()
    {
        QFETCH(QByteArray, id);
        Fixture f;
        // Created as a valid device that would win by name; its id file is then overwritten, so
        // the ID text is the sole reason to pass it over.
        const QString bad = f.folder.addDevice(QStringLiteral("a"), Shark, 7);
        QFile file(bad + QStringLiteral("/id"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(id);
        file.close();
        f.folder.addDevice(QStringLiteral("b"), Shark, 7);
        f.radio.RadioStartCommand();
        QVERIFY(!f.folder.hasOutput(QStringLiteral("a")));
        QCOMPARE(f.folder.output(QStringLiteral("b")), WhiteStart);
    }

    // Once open, the radio is never searched for again: not after a device
    // without output report, nor after a model change.
    void openRadioIsKept()
    {
        Fixture f;
        // Report length 0 means the device can be opened but has no output report to write.
        f.folder.addDevice(QStringLiteral("a"), Shark, 0);
        f.radio.RadioStartCommand();
        // This folder and "00" sort before "a" and could take output. A new search under either
        // model would prefer one of them, so silence from both shows that none took place.
        f.folder.addDevice(QStringLiteral("0"), Shark, 7);
        f.setModel(QStringLiteral("RM"));
        f.folder.addDevice(QStringLiteral("00"), RadioMate, 17);
        f.program.context->ini.PutIni(
            QStringLiteral("Preset"), QStringLiteral("AM1"), QStringLiteral("594"));
        f.radio.TuneToPreset(QStringLiteral("AM1"));
        QCOMPARE(f.hid.searches, 1);
        QVERIFY(!f.folder.hasOutput(QStringLiteral("a")));
        QVERIFY(!f.folder.hasOutput(QStringLiteral("0")));
        QVERIFY(!f.folder.hasOutput(QStringLiteral("00")));
    }

    // The device still counts as open without its descriptor: the second command does not search
    // again, and no bytes are written.
    void missingReportDescriptorSendsNothing()
    {
        Fixture f;
        const QString folder = f.folder.addDevice(QStringLiteral("a"), Shark, 7);
        QFile::remove(folder + QStringLiteral("/report_descriptor"));
        f.radio.RadioStartCommand();
        f.radio.RadioStopCommand();
        QCOMPARE(f.hid.searches, 1);
        QVERIFY(!f.folder.hasOutput(QStringLiteral("a")));
    }

    // Unplugged after it was opened: commands are lost, nothing blocks or
    // crashes, and the same radio plugged in again stays unused until restart.
    void radioDisappears()
    {
        Fixture f;
        const QString folder = f.folder.addDevice(QStringLiteral("radio"), Shark, 7);
        f.radio.RadioStartCommand();
        // Takes the device away while the radio still holds it open.
        QVERIFY(QDir(folder).removeRecursively());
        f.program.context->ini.PutIni(
            QStringLiteral("Preset"), QStringLiteral("FM1"), QStringLiteral("83.6"));
        f.radio.TuneToPreset(QStringLiteral("FM1"));
        f.radio.RadioStopCommand();
        // FM presets follow the eight AM ones, so FM1 has index 8. A lost command does not undo
        // the tune.
        QCOMPARE(f.program.context->iCurPreset, 8); // still shown as tuned
        f.folder.addDevice(QStringLiteral("radio"), Shark, 7);
        f.radio.RadioStopCommand();
        QCOMPARE(f.hid.searches, 1);
        // The first start's output went with the removed folder, so bytes found here would have
        // come from a write after the radio was plugged in again.
        QVERIFY(!f.folder.hasOutput(QStringLiteral("radio")));
        QVERIFY(f.program.messages.shown.isEmpty());
        // Closing must also work when the device behind it has gone.
        f.radio.CloseDevice();
    }

    // Closing is final: the stop command after it neither writes nor searches, although the device
    // is still there. The second close checks that closing can be repeated.
    void closedDeviceSendsNothing()
    {
        Fixture f;
        f.folder.addDevice(QStringLiteral("radio"), Shark, 7);
        f.radio.RadioStartCommand();
        f.radio.CloseDevice();
        f.radio.RadioStopCommand();
        f.radio.CloseDevice();
        QCOMPARE(f.folder.output(QStringLiteral("radio")), WhiteStart);
        QCOMPARE(f.hid.searches, 1);
    }
};

// No window is used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestRadioDevice)
#include "tst_radiodevice.moc"
