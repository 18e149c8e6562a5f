// Tuning: the reports sent to the radio, the display steps and the preset clicks.
#include "radio/tunedisplay.h"
#include "support/fakehid.h"
#include "support/fakes.h"

#include <QtTest>

namespace
{
// Vendor and product ID of the fake device, in hexadecimal. Codes 1 and 2 are tested against this
// one, RM against the next.
const QString Shark = QStringLiteral("077d:627a");
const QString RadioMate = QStringLiteral("10c4:818a");
const QString NoModelKey = QStringLiteral("<missing>");

// fromHex() skips characters that are not hexadecimal digits, so the expected bytes can be spaced
// freely.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The Radio Mate's reports for one tune (report ID 0 and sixteen command bytes each).
QByteArray radioMateTune(bool am, const char *hiLo)
{
    const QByteArray frequency = hex(hiLo);
    QList<QByteArray> commands;
    if (am) {
        commands = { hex("00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 FF"),
            hex("50 03 00 00 01 41 05 00 00 00 00 00 00 00 00 66"),
            hex("50 06 00 00 12 00 31 02 00 03 00 00 00 00 00 62"),
            hex("50 06 00 00 40 00") + frequency + hex("00 00 00 00 00 00 00 00"),
            hex("50 01 00 00 14 00 00 00 00 00 00 00 00 00 00 9B"),
            hex("50 02 00 00 42 01 00 00 00 00 00 00 00 00 00 6B") };
    } else {
        commands = { hex("00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 FF"),
            hex("50 03 00 00 01 40 05 00 00 00 00 00 00 00 00 67"),
            hex("50 06 00 00 12 00 13 02 00 00 00 00 00 00 00 83"),
            hex("50 06 00 00 12 00 13 03 00 00 00 00 00 00 00 82"),
            hex("50 05 00 00 20 00") + frequency + hex("00 00 00 00 00 00 00 00"),
            hex("50 01 00 00 14 00 00 00 00 00 00 00 00 00 00 9B"),
            hex("50 02 00 00 22 01 00 00 00 00 00 00 00 00 00 8B") };
    }
    // The prefix makes each report 17 bytes long, the length the Radio Mate rows give their
    // device.
    for (QByteArray &command : commands)
        command.prepend('\0'); // report ID
    return commands.join();
}
} // namespace

// Follows a tune from the preset text in the settings to the bytes in the fake device and the
// calls on the fake display. The large table runs short scripts of actions and compares the whole
// output, so order, padding and leftover bytes count too. The later tests look at the display
// side: selecting a preset button raises a click, and a flag in the context tells the click
// handler that the program caused it. That flag has to be down again after every tune.
class TestRadioTuning : public QObject
{
    Q_OBJECT

    // A bench that takes a missing model key and runs actions:
    // "model X", "tune ID", "start", "stop".
    struct Fixture : RadioBench {
        void setModel(const QString &code)
        {
            if (code != NoModelKey)
                RadioBench::setModel(code);
        }
        void run(const QStringList &actions)
        {
            for (const QString &action : actions) {
                // Takes everything after the first space, so "model " gives an empty code and
                // "tune AM1 " keeps its trailing space.
                const QString arg = action.section(QLatin1Char(' '), 1);
                if (action.startsWith(QLatin1String("model ")))
                    setModel(arg);
                else if (action.startsWith(QLatin1String("tune ")))
                    radio.TuneToPreset(arg);
                else if (action == QLatin1String("start"))
                    radio.RadioStartCommand();
                else if (action == QLatin1String("stop"))
                    radio.RadioStopCommand();
                else
                    QFAIL(qPrintable(action));
            }
        }
    };

private slots:
    // The bytes that reach the device, for all three models: the worked examples,
    // the band limits, the carried-over buffer and a device without output report.
    void reportsOnTheWire_data()
    {
        QTest::addColumn<QString>("deviceId");
        // Counts the report ID as well: 7 is the ID and six command bytes, 8 the ID and seven, 17
        // the ID and sixteen.
        QTest::addColumn<int>("reportLength");
        QTest::addColumn<QString>("frequencyText"); // of the preset tuned
        QTest::addColumn<QStringList>("actions");
        // The reports of the whole script joined together, each cut or padded to the report
        // length.
        QTest::addColumn<QByteArray>("output");
        // AM1 to AM8 are 0 to 7 and FM1 to FM8 are 8 to 15; -1 means that no tune was accepted.
        QTest::addColumn<int>("curPreset");

        const QStringList white = { QStringLiteral("model 1") };
        const QStringList shark2 = { QStringLiteral("model 2") };
        const QStringList mate = { QStringLiteral("model RM") };
        // The model list is taken by value, so adding the tune action leaves the shared list as it
        // was for the next row.
        auto tune = [](QStringList model, const char *id) {
            return model << QStringLiteral("tune ") + QLatin1String(id);
        };

        // Worked examples.
        QTest::newRow("white AM 594")
            << Shark << 7 << "594" << tune(white, "AM1") << hex("00c012041400 00") << 0;
        // The frequency pair fits (83.6 + 10.7) * 80 = 7544, which is 1D78. In the AM row above it
        // fits 594 + 450 = 1044, which is 0414.
        QTest::newRow("white FM 83.6")
            << Shark << 7 << "83.6" << tune(white, "FM1") << hex("00c0021d780000") << 8;
        QTest::newRow("2 AM 594") << Shark << 8 << "594" << tune(shark2, "AM1")
                                  << hex("008148f4f3360024") << 0;
        // The two bytes after 81 fit 20 * 83.6 - 3 = 1669, which is 0685. The 76.0 and 108.0 rows
        // agree: 1517 is 05ED and 2157 is 086D.
        QTest::newRow("2 FM 83.6")
            << Shark << 8 << "83.6" << tune(shark2, "FM1") << hex("0081068533040028") << 8;
        QTest::newRow("2 FM 76.0")
            << Shark << 8 << "76.0" << tune(shark2, "FM3") << hex("008105ed33040028") << 10;
        QTest::newRow("RM AM 594")
            << RadioMate << 17 << "594" << tune(mate, "AM1") << radioMateTune(true, "0252") << 0;
        QTest::newRow("RM FM 83.6")
            << RadioMate << 17 << "83.6" << tune(mate, "FM1") << radioMateTune(false, "20a8") << 8;
        // The value sent is 7610, or 1DBA. 76.1 has no exact binary form, so cutting off the
        // product's fraction could give 7609, or 1DB9.
        QTest::newRow("RM FM 76.1 rounds to nearest")
            << RadioMate << 17 << "76.1" << tune(mate, "FM8") << radioMateTune(false, "1dba") << 15;

        // Model code read at every call; a missing key is the white model.
        QTest::newRow("no model key is white")
            << Shark << 7 << "594" << QStringList { QStringLiteral("tune AM2") }
            << hex("00c012041400 00") << 1;
        // The key exists here but holds empty text, unlike the row above, where it is absent; both
        // must act as code 1.
        QTest::newRow("empty model is white")
            << Shark << 7 << "83.6" << QStringList { "model ", "tune FM2" } << hex("00c0021d780000")
            << 9;
        // The number at the start of the text counts and the letters after it are ignored.
        QTest::newRow("trailing letters")
            << Shark << 7 << "83.6MHz" << tune(white, "FM1") << hex("00c0021d780000") << 8;

        // Band limits, the same AM limits for every model.
        QTest::newRow("white AM 1630")
            << Shark << 7 << "1630" << tune(white, "AM8") << hex("00c01208200000") << 7;
        // One step past the limit sends no bytes and leaves the current preset at -1; the limit
        // itself, 1630, is still accepted.
        QTest::newRow("white AM 1631")
            << Shark << 7 << "1631" << tune(white, "AM8") << hex("") << -1;
        // The lower limit is accepted as well: 530 + 450 = 980, which is 03D4.
        QTest::newRow("white AM 530")
            << Shark << 7 << "530" << tune(white, "AM1") << hex("00c01203d40000") << 0;
        // Rounding to a whole kHz before the check would let this through as 530, so the text's
        // own value has to be compared.
        QTest::newRow("white AM 529.9")
            << Shark << 7 << "529.9" << tune(white, "AM1") << hex("") << -1;
        QTest::newRow("2 AM 1631") << Shark << 8 << "1631" << tune(shark2, "AM1") << hex("") << -1;
        QTest::newRow("2 AM 529.9")
            << Shark << 8 << "529.9" << tune(shark2, "AM1") << hex("") << -1;
        QTest::newRow("RM AM 1630")
            << RadioMate << 17 << "1630" << tune(mate, "AM1") << radioMateTune(true, "065e") << 0;
        QTest::newRow("RM AM 1631")
            << RadioMate << 17 << "1631" << tune(mate, "AM1") << hex("") << -1;
        QTest::newRow("RM AM 529.9")
            << RadioMate << 17 << "529.9" << tune(mate, "AM1") << hex("") << -1;
        // The white model's FM band starts at 83.5, not at 76.0 as for the other two. The pair is
        // (83.5 + 10.7) * 80 = 7536, or 1D70.
        QTest::newRow("white FM 83.5")
            << Shark << 7 << "83.5" << tune(white, "FM1") << hex("00c0021d700000") << 8;
        QTest::newRow("white FM 83.4")
            << Shark << 7 << "83.4" << tune(white, "FM1") << hex("") << -1;
        // Inside the band of model 2 and the Radio Mate, but refused for the white model.
        QTest::newRow("white FM 76.0")
            << Shark << 7 << "76.0" << tune(white, "FM1") << hex("") << -1;
        QTest::newRow("2 FM 75.9") << Shark << 8 << "75.9" << tune(shark2, "FM1") << hex("") << -1;
        QTest::newRow("RM FM 76.0")
            << RadioMate << 17 << "76.0" << tune(mate, "FM1") << radioMateTune(false, "1db0") << 8;
        QTest::newRow("RM FM 75.9")
            << RadioMate << 17 << "75.9" << tune(mate, "FM1") << hex("") << -1;
        // The upper FM limit is shared by the three models and is itself accepted; the 108.1 rows
        // below are refused.
        QTest::newRow("white FM 108.0")
            << Shark << 7 << "108.0" << tune(white, "FM1") << hex("00c00225180000") << 8;
        QTest::newRow("2 FM 108.0")
            << Shark << 8 << "108.0" << tune(shark2, "FM1") << hex("0081086d33040028") << 8;
        QTest::newRow("RM FM 108.0")
            << RadioMate << 17 << "108.0" << tune(mate, "FM1") << radioMateTune(false, "2a30") << 8;
        QTest::newRow("white FM 108.1")
            << Shark << 7 << "108.1" << tune(white, "FM1") << hex("") << -1;
        QTest::newRow("2 FM 108.1")
            << Shark << 8 << "108.1" << tune(shark2, "FM1") << hex("") << -1;
        QTest::newRow("RM FM 108.1")
            << RadioMate << 17 << "108.1" << tune(mate, "FM1") << hex("") << -1;
        // Zero lies below the AM band, so the range check stops an empty preset without a rule of
        // its own.
        QTest::newRow("empty text reads 0")
            << Shark << 7 << "" << tune(white, "AM1") << hex("") << -1;
        QTest::newRow("text without number")
            << Shark << 7 << "MHz" << tune(white, "FM1") << hex("") << -1;

        // The command buffer persists: a shorter command leaves the longer one's tail.
        QTest::newRow("start 7 bytes then stop 6 bytes")
            << Shark << 8 << "" << QStringList { "model 2", "start", "model 1", "stop" }
            << hex("0083ff0040f31200"
                   "00a0000000000000")
            << -1;
        // In the row above, the leftover seventh byte is 00 and looks like padding. Here the tune
        // leaves 24 there, so the stop report shows that the old byte is really sent.
        QTest::newRow("nonzero seventh byte reappears")
            << Shark << 8 << "594" << QStringList { "model 2", "tune AM1", "model 1", "stop" }
            << hex("008148f4f3360024"
                   "00a0000000000024")
            << 0;
        // Four bytes hold the report ID and the first three command bytes. The rest is dropped,
        // but the command is still sent.
        QTest::newRow("report shorter than the command")
            << Shark << 4 << "594" << QStringList { "model 2", "tune AM1", "start" }
            << hex("008148f4"
                   "0083ff00")
            << 0;
        // The buffer gives 17 bytes for each report and the device wants 19, so two zero bytes
        // must follow each of the six reports.
        QTest::newRow("report longer than the buffer is padded")
            << RadioMate << 19 << "594" << QStringList { "model RM", "tune AM1" } <<
            [] {
                QByteArray expected;
                const QByteArray reports = radioMateTune(true, "0252");
                // Walks over the joined reports in steps of 17 to put the padding after each one
                // and not just at the end.
                for (int i = 0; i < reports.size(); i += 17)
                    expected += reports.mid(i, 17) + hex("0000");
                return expected;
            }()
            << 0;

        // Start and stop commands.
        QTest::newRow("white start stop") << Shark << 7 << "" << QStringList { "start", "stop" }
                                          << hex("00a0ff00000000"
                                                 "00a00000000000")
                                          << -1;
        // Start and stop differ in the second command byte alone: FF for start, 00 for stop.
        QTest::newRow("2 start stop")
            << Shark << 8 << "" << QStringList { "model 2", "start", "stop" }
            << hex("0083ff0040f31200"
                   "0083000040f31200")
            << -1;
        // A matching device is present, so the empty output means that no command was sent, not
        // that no radio was found.
        QTest::newRow("RM has no start or stop")
            << RadioMate << 17 << "" << QStringList { "model RM", "start", "stop" } << hex("")
            << -1;

        // A device without output report receives nothing, but the tune is shown.
        QTest::newRow("report length 0")
            << Shark << 0 << "594" << tune(white, "AM1") << hex("") << 0;

        // Not defined for the program: nothing is sent and nothing shown.
        QTest::newRow("unknown model code")
            << RadioMate << 17 << "594" << QStringList { "model 3", "tune AM1", "start" } << hex("")
            << -1;
        // The lower-case code still finds a Radio Mate by its identity, but it selects no command
        // set, so the tune is dropped.
        QTest::newRow("model code is case-sensitive")
            << RadioMate << 17 << "594" << QStringList { "model rm", "tune AM1" } << hex("") << -1;
        // One number too high, lower case, a trailing space and one number too low: an ID must
        // match exactly. The stored 594 is valid, so the frequency is not what stops these tunes.
        QTest::newRow("unknown preset id")
            << Shark << 7 << "594"
            << QStringList { "model 1", "tune AM9", "tune am1", "tune AM1 ", "tune FM0" } << hex("")
            << -1;
    }
    // Runs one row's script against a single device, then checks the bytes, the current preset and
    // the display together. The display's selection must equal the current preset even when
    // nothing was tuned, so both start at -1.
    void reportsOnTheWire()
    {
        QFETCH(QString, deviceId);
        QFETCH(int, reportLength);
        QFETCH(QString, frequencyText);
        QFETCH(QStringList, actions);
        QFETCH(QByteArray, output);
        QFETCH(int, curPreset);

        Fixture f;
        f.folder.addDevice(QStringLiteral("radio"), deviceId, reportLength);
        // Each preset used by a valid tune gets the same text, so the ID in the script decides the
        // index and the band, not the stored frequency.
        for (const char *id : { "AM1", "AM2", "AM8", "FM1", "FM2", "FM3", "FM8" })
            f.setPreset(QLatin1String(id), frequencyText);
        f.run(actions);

        // Compared as spaced hexadecimal text so that a failure prints readable bytes.
        QCOMPARE(f.folder.output(QStringLiteral("radio")).toHex(' '), output.toHex(' '));
        QCOMPARE(f.program.context->iCurPreset, curPreset);
        QCOMPARE(f.display.selected, curPreset);
        // A flag left set would make the handler take the user's next click for one made by the
        // program.
        QCOMPARE(f.program.context->bIgnorePresetClick, false);
        QVERIFY(f.program.messages.shown.isEmpty());
    }

    void displayStep_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("am");
        QTest::newRow("AM1") << "AM1"
                             << "594" << 0 << true;
        // The stored text goes to the label as it is, unit included, although the number alone is
        // used for tuning.
        QTest::newRow("AM8") << "AM8"
                             << "1008 kHz" << 7 << true;
        QTest::newRow("FM1") << "FM1"
                             << "83.6" << 8 << false;
        QTest::newRow("FM8") << "FM8"
                             << "90.5" << 15 << false;
    }
    // Checks one accepted tune on the display: the button is selected first, that selection raises
    // a single click which sees the flag set, and frequency and band are shown. The index is the
    // preset number less one for AM and plus seven for FM.
    void displayStep()
    {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(bool, am);

        Fixture f;
        f.setPreset(id, text);
        f.radio.TuneToPreset(id); // no radio: the display follows all the same

        QCOMPARE(f.display.calls.first(), QStringLiteral("select %1").arg(index));
        QCOMPARE(f.display.clickSawProgramSelection, QList<bool> { true });
        QCOMPARE(f.display.frequency, text);
        QCOMPARE(f.display.band,
            std::optional<TuneDisplay::Band>(am ? TuneDisplay::Band::AM : TuneDisplay::Band::FM));
        QCOMPARE(f.program.context->iCurPreset, index);
        QCOMPARE(f.program.context->bIgnorePresetClick, false);
    }

    // The click handler may run Apply, which rewrites the presets: the frequency
    // label shows the text stored after it.
    void frequencyReadAgainAfterTheClick()
    {
        Fixture f;
        // The text checked when the tune starts. If the label used this earlier copy, it would
        // show 90.0.
        f.setPreset(QStringLiteral("FM2"), QStringLiteral("90.0"));
        // 81.3 is below the white model's lower limit of 83.5 and still reaches the label, so the
        // new text is not checked against the band again.
        f.display.onClick
            = [&](int) { f.setPreset(QStringLiteral("FM2"), QStringLiteral("81.3")); };
        f.radio.TuneToPreset(QStringLiteral("FM2"));
        QCOMPARE(f.display.frequency, QStringLiteral("81.3"));
    }

    // Selecting the button that is already selected raises no second click, but the radio must be
    // tuned again all the same.
    void sameButtonTwiceRaisesOneClickAndStillSends()
    {
        Fixture f;
        f.folder.addDevice(QStringLiteral("radio"), Shark, 7);
        f.setPreset(QStringLiteral("AM1"), QStringLiteral("594"));
        f.radio.TuneToPreset(QStringLiteral("AM1"));
        // Clears the recorded calls but not the recorded clicks: the count of 1 below is the first
        // tune's click.
        f.display.calls.clear();
        f.radio.TuneToPreset(QStringLiteral("AM1"));
        QCOMPARE(f.display.clickSawProgramSelection.size(), 1);
        QCOMPARE(f.display.calls.size(), 3); // selection and the two display writes again
        QCOMPARE(f.folder.output(QStringLiteral("radio")), hex("00c01204140000 00c01204140000"));
        // No click handler ran to take the flag this time, so the tune itself has to lower it.
        QCOMPARE(f.program.context->bIgnorePresetClick, false);
    }

    // 120 is above the FM band. The refused tune must add no display call and leave FM1, index 8,
    // as the current preset.
    void outOfRangeKeepsTheDisplay()
    {
        Fixture f;
        f.setPreset(QStringLiteral("FM1"), QStringLiteral("83.6"));
        f.setPreset(QStringLiteral("FM2"), QStringLiteral("120"));
        f.radio.TuneToPreset(QStringLiteral("FM1"));
        const QStringList before = f.display.calls;
        f.radio.TuneToPreset(QStringLiteral("FM2"));
        QCOMPARE(f.display.calls, before);
        QCOMPARE(f.program.context->iCurPreset, 8);
    }

    // With no display there is no button to select and no click, so the tune has to set the
    // current preset itself: FM4 is 8 + 3 = 11.
    void withoutDisplayTheTuneSetsCurPreset()
    {
        RadioBench bench;
        bench.radio.setDisplay(nullptr);
        bench.setPreset(QStringLiteral("FM4"), QStringLiteral("90.0"));
        bench.radio.TuneToPreset(QStringLiteral("FM4"));
        QCOMPARE(bench.program.context->iCurPreset, 11);
        QCOMPARE(bench.program.context->bIgnorePresetClick, false);
        // The bench's own display still exists but is detached, so a call recorded here would mean
        // that the old pointer was kept.
        QVERIFY(bench.display.calls.isEmpty());
    }

    // Taking the click returns the flag and clears it in one step. One program selection therefore
    // excuses one click, and the next counts as the user's.
    void programSelectionClickIsTakenOnce()
    {
        TestProgram program;
        AppContext &context = *program.context;
        QVERIFY(!takeProgramPresetClick(context));
        context.bIgnorePresetClick = true;
        QVERIFY(takeProgramPresetClick(context));
        QVERIFY(!context.bIgnorePresetClick);
        QVERIFY(!takeProgramPresetClick(context));
    }
};

// The display is a fake object, so these tests run without a GUI application.
QTEST_GUILESS_MAIN(TestRadioTuning)
#include "tst_radiotuning.moc"
