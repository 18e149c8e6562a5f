// The tuning, preset and file-list pages, byte for byte, and what their forms change.
#include "pages/defaultpage.h"
#include "pages/fakepageservices.h"
#include "pages/filelistpage.h"
#include "pages/pagefixture.h"
#include "pages/pagetext.h"
#include "pages/presetpage.h"
#include "platform/codepage.h"
#include "platform/folderfiles.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

namespace
{

// Taken from DeleteButtonCaption instead of being typed again, so the deleting rows follow a
// change of the caption. The text must match exactly: a row below sends a caption ending in a
// blank and expects that nothing is deleted.
const QString Delete = QString::fromUtf16(DeleteButtonCaption);

// Makes the list of 16 button texts that DefaultPage receives, with an empty string for a button
// not pressed. Positions count from 1 and must stay within 1 to 16: { 11, "FM3" } lands at index
// 10. When a position is given twice, the later text wins.
QStringList buttonsWith(const QList<std::pair<int, QString>> &pressed)
{
    QStringList buttons(16);
    for (const auto &[position, text] : pressed)
        buttons[position - 1] = text;
    return buttons;
}

// Makes a file of one byte, cutting an existing one down to that. The file is closed when f goes
// out of scope, so it is complete on disk before a page is built. A failed open marks the test as
// failed but returns from this helper alone; the calling test runs on.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// Qt Test runs the private slots, and a slot ending in _data supplies the rows for the test of the
// same name, which fetches the columns by name and type. Each test makes its own TestProgram, so
// settings and files do not carry over from row to row. The page functions get their input as a
// dispatcher would pass it, and the tests look at the returned bytes, the settings, the folder and
// the calls noted in FakePageServices.
class TestPageBuilders : public QObject
{
    Q_OBJECT
private slots:
    // The first two rows share a fixture: the page must come out the same whether or not the host
    // carries a port. The third combines a host and names full of markup characters with
    // full-width text, and leaves the port setting out.
    void tuningPageWhole_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QStringList>("names"); // "n=name" pairs
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("no names, host with port")
            << "192.168.0.10:3031"
            << "3032" << QStringList() << "default_fm3_nonames.html";
        QTest::newRow("no names, host without port")
            << "192.168.0.10"
            << "3032" << QStringList() << "default_fm3_nonames.html";
        QTest::newRow("names and hostile host, no port stored")
            << "h'><b>:80"
            << "" << QStringList { "1=ＮＨＫ第１", "3=Rock & Roll <b>", "16=J-WAVE \"81.3\" 'x'" }
            << "default_am1_names.html";
    }
    void tuningPageWhole()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QStringList, names);
        QFETCH(QString, fixtureName);
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        // An empty port column means that the key is not written at all, which tests the page
        // without the setting and not with an empty one.
        if (!port.isEmpty())
            app.ini.PutIni("Streaming", "Port", port);
        // The first '=' ends the number and the rest is the name, so "3=Rock & Roll <b>" becomes
        // Name in section Station-3. A name may itself contain '='.
        for (const QString &pair : names)
            app.ini.PutIni("Station-" + pair.section('=', 0, 0), "Name", pair.section('=', 1));
        // The pressed button follows from the fixture's file name: a name containing "fm3" presses
        // FM3, any other presses AM1. A new fixture for another button needs a further case here
        // and in the position below.
        const QString id = fixtureName.contains("fm3") ? "FM3" : "AM1";
        // AM1 to AM8 are positions 1 to 8 and FM1 to FM8 are 9 to 16, so FM3 is 8 + 3 = 11.
        const int position = id == "FM3" ? 11 : 1;
        comparePageWithFixture(
            DefaultPage(app, services, buttonsWith({ { position, id } }), host), fixtureName);
        // This is reached even when the page differs, because a failure inside
        // comparePageWithFixture returns from that helper alone.
        QCOMPARE(services.tuned, QStringList { id });
    }

    // A button counts when its text is exactly the id belonging to its position. "AM2" at position
    // 1 and "am1" at position 1 are therefore ignored, and the stored station stays and keeps its
    // marker: AM5 is cell 4, FM8 is cell 15.
    void tuningPageApplies_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("storedBefore");
        QTest::addColumn<QStringList>("tuned");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("markerCell"); // index 0..15 of the marked cell, -1 for none
        QTest::newRow("FM3 pressed")
            << buttonsWith({ { 11, "FM3" } }) << "AM5" << QStringList { "FM3" } << "FM3" << 10;
        QTest::newRow("other id at a position")
            << buttonsWith({ { 1, "AM2" } }) << "AM5" << QStringList() << "AM5" << 4;
        QTest::newRow("lower case id")
            << buttonsWith({ { 1, "am1" } }) << "FM8" << QStringList() << "FM8" << 15;
        // Buttons are taken in order of position and both tune, so the later one remains stored:
        // FM1 at position 9 is marked in cell 8.
        QTest::newRow("two pressed, last stays")
            << buttonsWith({ { 1, "AM1" }, { 9, "FM1" } }) << "" << QStringList { "AM1", "FM1" }
            << "FM1" << 8;
        // An id that matches no button is left in the settings as it is, and no cell is marked.
        QTest::newRow("stored id unknown")
            << QStringList(16) << "XX" << QStringList() << "XX" << -1;
    }
    void tuningPageApplies()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QString, storedBefore);
        QFETCH(QStringList, tuned);
        QFETCH(QString, current);
        QFETCH(int, markerCell);
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        app.ini.PutIni("Station", "Current", storedBefore);
        const QString page = pageString(DefaultPage(app, services, buttons, "localhost"));
        QCOMPARE(services.tuned, tuned);
        // The fake reads Current at the moment of each tuning call. With AM1 and FM1 pressed it
        // must note "AM1", "FM1"; if the page stored each id after tuning, it would note "",
        // "AM1".
        QCOMPARE(services.currentWhenTuned, tuned); // stored before the radio is tuned
        QCOMPARE(app.ini.GetIni("Station", "Current"), current);
        // Counting over the whole page catches a marker outside the 16 cells, which the loop below
        // would not see.
        QCOMPARE(page.count(QStringLiteral("▲")), markerCell < 0 ? 0 : 1);
        // Marker cells follow their button row: the n-th cell line with "12.5%' ".
        const QStringList cells = page.split("\r\n").filter("<td width='12.5%' ");
        QCOMPARE(cells.size(), 16);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(cells.at(i).contains(QStringLiteral("▲")), i == markerCell);
        QVERIFY(page.endsWith("</html>\r\n"));
        // Looks for a line feed with some character other than a carriage return before it, so
        // that lines keep their CR LF ending throughout the page.
        QVERIFY(!page.contains(QRegularExpression("[^\r]\n")));
    }

    // An empty model and model "1" share a fixture because both stand for the white radio. Model
    // "7" has a fixture of its own, as its FM range is not known to the page.
    void presetPageWhole_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("white radio") << ""
                                     << "preset_white.html";
        QTest::newRow("model 1") << "1"
                                 << "preset_white.html";
        QTest::newRow("unlisted model") << "7"
                                        << "preset_unlisted.html";
    }
    void presetPageWhole()
    {
        QFETCH(QString, model);
        QFETCH(QString, fixtureName);
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        app.ini.PutIni("Device", "Version", model);
        // The boxes mix texts that are stored with one that is not: "594kHz" and "1629.9" are
        // within the AM range, "1630" is just outside it, and "108" in the last box is FM8, which
        // the white radio takes and an unlisted model does not.
        QStringList frequencies(16);
        frequencies[0] = "594kHz";
        frequencies[1] = "1629.9";
        frequencies[2] = "1630";
        frequencies[15] = "108";
        QStringList names(16);
        names[0] = "ＮＨＫ第１";
        names[9] = "it's";
        // The last argument is the text of the set button. As it is not empty, the names are
        // written too, which is why one stationNamesChanged call is expected below.
        comparePageWithFixture(PresetPage(app, services, frequencies, names, "設定"), fixtureName);
        QCOMPARE(services.namesChanged, 1);
    }

    // The note under the form depends on the model: "2" and "RM" print an FM range from 76.0, the
    // white radio one from 83.6. The AM line is the same for these three.
    void presetPageModelNote_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("note");
        QTest::newRow("SHARK 2") << "2"
                                 << "FM : 76.0～108.0MHｚ</font><BR><BR>\r\n";
        QTest::newRow("Radio Mate") << "RM"
                                    << "FM : 76.0～108.0MHｚ</font><BR><BR>\r\n";
        QTest::newRow("white") << ""
                               << "FM : 83.6～108.0MHｚ</font><BR><BR>\r\n";
    }
    void presetPageModelNote()
    {
        QFETCH(QString, model);
        QFETCH(QString, note);
        TestProgram p;
        FakePageServices services(*p.context);
        p.context->ini.PutIni("Device", "Version", model);
        // Empty lists stand for a request without form fields; the page has to be built from them
        // as well as from lists of 16.
        const QString page = pageString(PresetPage(*p.context, services, {}, {}, {}));
        // One FM line in the page means that the note of no other model is printed beside the
        // right one.
        QCOMPARE(page.count("FM : "), 1);
        QVERIFY(page.contains("<font size='2'>AM : 530～1629KHｚ<BR>\r\n" + note));
    }

    // A text is judged by the number it begins with, and what follows the number does not matter:
    // "594kHz" counts as 594, while "kHz594" has no number in front and is refused. AM takes 530
    // up to but not including 1630 whatever the model; the FM range depends on the model, and an
    // unlisted model takes no FM value.
    void presetPageRanges_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        QTest::newRow("AM 530") << "" << 0 << "530" << true;
        QTest::newRow("AM 1629.9") << "" << 3 << "1629.9" << true;
        QTest::newRow("AM 529.9") << "" << 0 << "529.9" << false;
        QTest::newRow("AM 1630") << "" << 7 << "1630" << false;
        QTest::newRow("AM with unit") << "" << 0 << "594kHz" << true;
        QTest::newRow("AM with markup") << "" << 0 << "600'><b>" << true;
        // Blanks are skipped while the number is read: " 5 94" must count as 594, since 5 alone
        // would be below 530. It is stored as "5 94", with just the outer blank removed.
        QTest::newRow("AM blanks inside") << "" << 0 << " 5 94" << true;
        QTest::newRow("AM no number") << "" << 0 << "kHz594" << false;
        // 400 nines are beyond what a double can hold. Such a number must be refused like any
        // other outside the range.
        QTest::newRow("AM huge") << "" << 0 << QString(400, '9') << false;
        QTest::newRow("AM unlisted model") << "7" << 1 << "600" << true;
        QTest::newRow("FM white 83.5") << "" << 8 << "83.5" << false;
        // The lower limit of the white radio is itself excluded, so 83.5 is refused and 83.51
        // stored. For model "2" the limit 76 is included, and so is the upper limit 108 for the
        // white radio.
        QTest::newRow("FM white 83.51") << "1" << 8 << "83.51" << true;
        QTest::newRow("FM white 108") << "" << 15 << "108" << true;
        QTest::newRow("FM white 108.1") << "1" << 15 << "108.1" << false;
        QTest::newRow("FM white 76") << "" << 9 << "76" << false;
        QTest::newRow("FM SHARK 2 75.9") << "2" << 8 << "75.9" << false;
        QTest::newRow("FM SHARK 2 76") << "2" << 8 << "76" << true;
        QTest::newRow("FM Radio Mate 76") << "RM" << 12 << "76" << true;
        // Model names are compared with regard to case: "rm" is an unlisted model and so has no FM
        // range, although 90 would suit "RM".
        QTest::newRow("FM Radio Mate lower case") << "rm" << 12 << "90" << false;
        QTest::newRow("FM unlisted model") << "3" << 10 << "90" << false;
        QTest::newRow("FM negative") << "" << 10 << "-90" << false;
    }
    void presetPageRanges()
    {
        QFETCH(QString, model);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(bool, stored);
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        app.ini.PutIni("Device", "Version", model);
        // Indexes 0 to 7 are AM1 to AM8 and 8 to 15 are FM1 to FM8: index 12 gives 12 % 8 + 1 = 5,
        // so FM5.
        const QString id = (index < 8 ? "AM" : "FM") + QString::number(index % 8 + 1);
        // With a value already present, a refused text can be told from one that clears the
        // setting: "old" has to survive.
        app.ini.PutIni("Preset", id, "old");
        QStringList frequencies(16);
        frequencies[index] = text;
        const QString page
            = pageString(PresetPage(app, services, frequencies, QStringList(16), QString()));
        QCOMPARE(app.ini.GetIni("Preset", id), stored ? text.trimmed() : QString("old"));
        // The box shows what is stored after the request, not what was sent, so a refused text
        // gives way to "old". The value is escaped for its attribute, and the next check makes
        // sure that the markup in "600'><b>" does not appear raw.
        QVERIFY(page.contains(" value='" + htmlEscape(app.ini.GetIni("Preset", id)) + "'"));
        QVERIFY(!page.contains("'><b>"));
        QCOMPARE(services.tuned, QStringList()); // storing never tunes
    }

    // Two requests with the same names, first without and then with the set button. Frequencies
    // are stored in both cases, names just in the second.
    void presetPageNames()
    {
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        app.ini.PutIni("Station-1", "Name", "old one");
        app.ini.PutIni("Station-16", "Name", "old sixteen");
        QStringList names(16);
        names[0] = "new one";
        // The tooltips show a name as sent, also where the settings file trims it.
        names[1] = " padded ";
        names[2] = "\"quoted\"";

        // Frequencies without the set button leave every name alone.
        QStringList frequencies(16);
        frequencies[0] = "954";
        // The empty last argument means that the set button was not pressed. The frequency is
        // stored nevertheless, while the names sent along are ignored and no name change is
        // reported.
        PresetPage(app, services, frequencies, names, QString());
        QCOMPARE(app.ini.GetIni("Preset", "AM1"), QString("954"));
        QCOMPARE(app.ini.GetIni("Station-1", "Name"), QString("old one"));
        QCOMPARE(services.namesChanged, 0);

        // With set, all 16 are written, an empty box clearing its name.
        const QString page = pageString(PresetPage(app, services, QStringList(16), names, "x"));
        QCOMPARE(app.ini.GetIni("Station-1", "Name"), QString("new one"));
        QCOMPARE(app.ini.GetIni("Station-16", "Name"), QString());
        QCOMPARE(services.namesChanged, 1);
        // The list is passed on whole, with the blanks around " padded " and the empty entries, so
        // that an index in it stays the station number less one.
        QCOMPARE(services.tooltips, names);
        // Boxes A1n to A8n and F1n to F8n belong to Station-1 to Station-16. An empty name still
        // has a value attribute, unlike an empty frequency box.
        QVERIFY(page.contains("name='A1n' size='7' value='new one'></td>"));
        QVERIFY(page.contains("name='F8n' size='7' value=''></tr>"));
        // A frequency box with nothing stored has no value attribute.
        QVERIFY(page.contains("name='A2' size='7'> KHz"));
    }

    // No folder set, a folder that does not exist and a folder without files must give the same
    // page: a missing folder is an empty list, not an error.
    void fileListWhole_data()
    {
        QTest::addColumn<QString>("location"); // "" none, "missing", "empty", "three"
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("no folder configured") << ""
                                              << "filelist_empty.html";
        QTest::newRow("folder missing") << "missing"
                                        << "filelist_empty.html";
        QTest::newRow("empty folder") << "empty"
                                      << "filelist_empty.html";
        QTest::newRow("three files") << "three"
                                     << "filelist_three.html";
    }
    void fileListWhole()
    {
        QFETCH(QString, location);
        QFETCH(QString, fixtureName);
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QString folder = p.path("rec");
        // The subfolder is there in the "empty" row as well, to show that a folder is not listed
        // as a file. In the "missing" row nothing is created, so the setting names a folder that
        // does not exist.
        if (location == "empty" || location == "three")
            QVERIFY(QDir().mkpath(folder + "/subfolder"));
        if (location == "three") {
            // The names cover a double extension, mixed case, a character that needs escaping and
            // a hidden file, which the list leaves out.
            for (const char *name : { "c.mp3.wma", "B_20261217.wma", "a&b.wma", ".hidden" })
                touch(folder + "/" + QString::fromUtf8(name));
            app.ini.PutRecordedIni("B_20261217.wma", "Start", "2026/12/17 10:00");
            app.ini.PutRecordedIni("B_20261217.wma", "Station", "ＮＨＫ第１");
            app.ini.PutRecordedIni("B_20261217.wma", "Title", "<script>");
            // The folder holds c.mp3.wma but no c.mp3, so this section belongs to a name that is
            // not listed.
            app.ini.PutRecordedIni("c.mp3", "Title", "shown only for c.mp3");
        }
        if (!location.isEmpty())
            app.ini.PutIni("Files", "Location", folder);
        comparePageWithFixture(FileListPage(app, services, QString(), {}), fixtureName);
    }

    // Ticked files are deleted in the order given, and the first one that is refused or fails ends
    // the deletion: those before it are gone, those after it stay. Many rows therefore put a.wma
    // behind a refused name and expect it to remain.
    void fileListDeletes_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("remaining");
        using L = QStringList;
        const L five { "1.wma", "2.wma", "3.wma", "4.wma", "5.wma" };
        QTest::newRow("nothing ticked") << five << Delete << L() << five;
        QTest::newRow("other button text")
            << five << "選択行を削除 " << L { "1.wma", "2.wma" } << five;
        QTest::newRow("no button") << five << "" << L { "1.wma" } << five;
        QTest::newRow("two ticked")
            << five << Delete << L { "1.wma", "4.wma" } << L { "2.wma", "3.wma", "5.wma" };
        // 3.wma is ticked but not in the folder. 1.wma and 2.wma are deleted, the missing file
        // ends the run, and 4.wma and 5.wma stay.
        QTest::newRow("third of five fails")
            << L { "1.wma", "2.wma", "4.wma", "5.wma" } << Delete << five << L { "4.wma", "5.wma" };
        QTest::newRow("one-letter name last goes")
            << L { "a.wma", "x" } << Delete << L { "a.wma", "x" } << L();
        QTest::newRow("one-letter name first goes")
            << L { "a.wma", "x" } << Delete << L { "x", "a.wma" } << L();
        // A ticked name stands for the one file it names, whatever it holds.
        QTest::newRow("comma in a name")
            << L { "monday.wma", "tuesday.wma", "monday.wma,tuesday.wma" } << Delete
            << L { "monday.wma,tuesday.wma" } << L { "monday.wma", "tuesday.wma" };
        QTest::newRow("name ending in a comma")
            << L { "a.wma", "a.wma," } << Delete << L { "a.wma," } << L { "a.wma" };
        QTest::newRow("parent folder")
            << L { "a.wma" } << Delete << L { "../outside.wma", "a.wma" } << L { "a.wma" };
        QTest::newRow("dot dot") << L { "a.wma" } << Delete << L { "..", "a.wma" } << L { "a.wma" };
        QTest::newRow("wildcard") << L { "a.wma" } << Delete << L { "*.wma", "a.wma" }
                                  << L { "a.wma" };
        QTest::newRow("subfolder")
            << L { "a.wma" } << Delete << L { "sub", "a.wma" } << L { "a.wma" };
        QTest::newRow("drive colon")
            << L { "a.wma" } << Delete << L { "c:a.wma", "a.wma" } << L { "a.wma" };
        QTest::newRow("hidden files")
            << L { ".bashrc", ".netrc", "a.wma" } << Delete << L { ".bashrc", ".netrc" }
            << L { ".bashrc", ".netrc", "a.wma" };
        QTest::newRow("hidden recording after a shown one")
            << L { "a.wma", ".hidden.wma" } << Delete << L { "a.wma", ".hidden.wma" }
            << L { ".hidden.wma" };
        // The file being recorded is refused like a bad name: a.wma before it is deleted, z.wma
        // after it is not reached.
        QTest::newRow("recording in progress")
            << L { "a.wma", "rec.wma", "z.wma" } << Delete << L { "a.wma", "rec.wma", "z.wma" }
            << L { "rec.wma", "z.wma" };
    }
    void fileListDeletes()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, button);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, remaining);
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QString folder = p.path("rec");
        // The subfolder, the file in it and the one beside the recording folder really exist. A
        // refusal of "sub" or "../outside.wma" thus comes from the name and not from a missing
        // target.
        QVERIFY(QDir().mkpath(folder + "/sub"));
        touch(folder + "/sub/a.wma");
        touch(p.path("outside.wma"));
        for (const QString &name : files) {
            touch(folder + "/" + name);
            app.ini.PutRecordedIni(name, "Start", "s");
        }
        // Set for all rows, but it matters just where a file named rec.wma is in the folder.
        services.runningArchive = folder + "/rec.wma";
        app.ini.PutIni("Files", "Location", folder);

        const QString page = pageString(FileListPage(app, services, button, ticked));
        // Hidden files are included here, since several rows expect them to be left in place; the
        // page's own list is compared without them further down.
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QStringList want = remaining;
        want.sort();
        QCOMPARE(left, want);
        // The section in recorded.ini goes together with its file: Start must be empty for a
        // deleted file and still be there for one that remains.
        for (const QString &name : files)
            QCOMPARE(app.ini.GetRecordedIni(name, "Start").isEmpty(), !remaining.contains(name));
        QVERIFY(QFile::exists(p.path("outside.wma")));
        QVERIFY(QFile::exists(folder + "/sub/a.wma"));
        // The page lists the folder as it is now (links percent-encoded), hidden files left out.
        const QStringList shown = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString &name : shown)
            QVERIFY(page.contains("<A HREF='/Files/" + QUrl::toPercentEncoding(name) + "'>"));
        // The loop proves that no shown file is missing; the equal count proves that there is no
        // link besides, such as one to a hidden file or the subfolder.
        QCOMPARE(page.count("<A HREF="), shown.size());
    }

    // The recording folder is the program folder: the program's own settings,
    // data and programs are neither listed nor deleted; recordings are.
    void fileListLeavesTheProgramFilesAlone()
    {
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QStringList own { "setting.ini", "defaults.ini", "reserve_day.dat", "registry.dat",
            "AddTask.bat", "jt.exe", "Startup", "Codalia", "vantolo", "Vantolo.html",
            "MP3_64Kbps_22050Hz_Stereo.prx" };
        for (const QString &name : own + QStringList { "a.wma", "b.wma" })
            touch(p.path(name));
        app.ini.PutIni("Files", "Location", p.dir.path());
        // Turns a page back into file names by going through the folder and keeping those whose
        // link is in the page. Any program file that gets a link would show up in the result.
        const auto listed = [&](const QString &page) {
            QStringList names;
            for (const QString &name : QDir(p.dir.path()).entryList(QDir::Files)) {
                if (page.contains("<A HREF='/Files/" + QUrl::toPercentEncoding(name) + "'>"))
                    names << name;
            }
            return names;
        };
        QCOMPARE(listed(pageString(FileListPage(app, services, QString(), {}))),
            (QStringList { "a.wma", "b.wma" }));

        for (const QString &name : own) {
            // One request per name, because a refused name ends its request: in a single list the
            // names after the first would never be tried.
            FileListPage(app, services, Delete, { name });
            QVERIFY2(QFile::exists(p.path(name)), qPrintable(name));
        }
        // A refused name ends the deletion there, as any refused name does.
        const QString page
            = pageString(FileListPage(app, services, Delete, { "a.wma", "setting.ini", "b.wma" }));
        QCOMPARE(listed(page), QStringList { "b.wma" });
        QVERIFY(QFile::exists(p.path("setting.ini")));
    }

    // The index section is found by the whole file name. Deleting c.mp3.wma must leave the section
    // of c.mp3 alone, and deleting c.mp3 itself then clears it.
    void fileListMp3IndexSection()
    {
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QString folder = p.path("rec/");
        QVERIFY(QDir().mkpath(folder));
        touch(folder + "c.mp3.wma");
        touch(folder + "c.mp3");
        app.ini.PutRecordedIni("c.mp3", "Title", "t");
        app.ini.PutIni("Files", "Location", folder); // a trailing separator is kept as is

        FileListPage(app, services, Delete, { "c.mp3.wma" });
        QVERIFY(!QFile::exists(folder + "c.mp3.wma"));
        QCOMPARE(app.ini.GetRecordedIni("c.mp3", "Title"), QString("t"));
        FileListPage(app, services, Delete, { "c.mp3" });
        QVERIFY(!QFile::exists(folder + "c.mp3"));
        QCOMPARE(app.ini.GetRecordedIni("c.mp3", "Title"), QString());
    }

    // Names that the page's code page cannot carry are written as character
    // references, which the browser shows as the names themselves; every other
    // name stays in its bytes. The index section of such a name cannot be spelled
    // in recorded.ini (CP932): its row shows no index values, not its look-alike's.
    void fileListWritesEveryNameExactly()
    {
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QString folder = p.path("rec");
        QVERIFY(QDir().mkpath(folder));
        // Two pairs that would look alike in CP932: the emoji would turn into '?', and the wave
        // dash U+301C into the bytes of U+FF5E.
        for (const QString &name :
            { QStringLiteral("song?.wma"), QStringLiteral("song\U0001F600.wma"),
                QStringLiteral("朝\u301C夜.wma"), QStringLiteral("朝\uFF5E夜.wma") })
            touch(folder + "/" + name);
        app.ini.PutRecordedIni(QStringLiteral("朝\uFF5E夜.wma"), "Title", "朝の番組");
        app.ini.PutIni("Files", "Location", folder);
        const QStringList rows = pageString(FileListPage(app, services, QString(), {}))
                                     .split("\r\n")
                                     .filter("<input type=\"checkbox\"");
        // The references are decimal code points: U+1F600 is 128512 and U+301C is 12316. A real
        // '?' and the full-width tilde are in the code page and stay as they are.
        QCOMPARE(rows,
            (QStringList {
                R"(  <td width="20"><input type="checkbox" name="C1" value="song?.wma"></td>)",
                R"(  <td width="20"><input type="checkbox" name="C2" value="song&#128512;.wma"></td>)",
                R"(  <td width="20"><input type="checkbox" name="C3" value="朝&#12316;夜.wma"></td>)",
                R"(  <td width="20"><input type="checkbox" name="C4" value="朝～夜.wma"></td>)" }));
        const QString page = pageString(FileListPage(app, services, QString(), {}));
        // The two links must differ too. The name that CP932 lacks is percent-encoded from UTF-8,
        // where the wave dash is E3 80 9C; the other from its CP932 bytes, where the tilde is 81
        // 60.
        QVERIFY(page.contains("%E6%9C%9D%E3%80%9C%E5%A4%9C.wma'>朝&#12316;夜.wma</a>"));
        QVERIFY(page.contains("%92%A9%81%60%96%E9.wma'>朝～夜.wma</a>"));
        // One title in the page, placed after the link of the tilde file: the row of the wave
        // dash, which comes first, must not borrow it.
        QCOMPARE(page.count("朝の番組"), 1);
        QVERIFY(page.indexOf("朝の番組") > page.indexOf("朝～夜.wma</a>"));
    }

    // A ticked row deletes its own file, never a look-alike: a value comes back as
    // the browser sends it (a character the page's code page lacks as a character
    // reference; ¥, ‾ and − best-fit), and where several names come back alike the
    // box's number tells which row it was; without one none of them goes.
    void fileListDeletesNoLookAlike_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QList<int>>("boxes");
        QTest::addColumn<QStringList>("remaining");
        using L = QStringList;
        const QString waveDash = QStringLiteral("朝\u301C夜.wma"); // what Linux input methods type
        const QString tilde
            = QStringLiteral("朝\uFF5E夜.wma"); // U+FF5E, which CP932 writes for both
        const QString emoji = QStringLiteral("song\U0001F600.wma");
        const L tildes { waveDash, tilde };
        const L songs { emoji, "song?.wma" };
        QTest::newRow("wave dash")
            << tildes << L { "朝&#12316;夜.wma" } << QList<int> { 1 } << L { tilde };
        QTest::newRow("full-width tilde")
            << tildes << L { tilde } << QList<int> { 2 } << L { waveDash };
        // The number is needed just where several names come back alike. This value fits the wave
        // dash file alone, so it is deleted even though box 2 is the row of the other file.
        QTest::newRow("wave dash, any box")
            << tildes << L { "朝&#12316;夜.wma" } << QList<int> { 2 } << L { tilde };
        QTest::newRow("emoji") << songs << L { "song&#128512;.wma" } << QList<int> { 2 }
                               << L { "song?.wma" };
        QTest::newRow("question mark")
            << songs << L { "song?.wma" } << QList<int> { 1 } << L { emoji };
        // A wave dash would come back as a reference, so a plain tilde names no file here. Nothing
        // is deleted, although box 1 points at an existing row.
        QTest::newRow("the wave dash's look-alike sent by hand")
            << L { waveDash } << L { tilde } << QList<int> { 1 } << L { waveDash };
        // A reference typed into a name comes back as the character it names does.
        const L typed { "朝&#12316;夜.wma", waveDash };
        QTest::newRow("typed reference, its box")
            << typed << L { "朝&#12316;夜.wma" } << QList<int> { 1 } << L { waveDash };
        QTest::newRow("wave dash beside a typed reference, its box")
            << typed << L { "朝&#12316;夜.wma" } << QList<int> { 2 } << L { "朝&#12316;夜.wma" };
        QTest::newRow("alike without a box")
            << typed << L { "朝&#12316;夜.wma" } << QList<int>() << typed;
        // The yen sign comes back as a backslash, so both files send the same value. Box 2 picks
        // the yen file, as the backslash (U+005C) sorts before the yen sign (U+00A5).
        QTest::newRow("yen sign, its box")
            << L { "a\\b.wma", QStringLiteral("a\u00A5b.wma") } << L { "a\\b.wma" }
            << QList<int> { 2 } << L { "a\\b.wma" };
        QTest::newRow("backslash, its box")
            << L { "a\\b.wma", QStringLiteral("a\u00A5b.wma") } << L { "a\\b.wma" }
            << QList<int> { 1 } << L { QStringLiteral("a\u00A5b.wma") };
        QTest::newRow("minus sign, its box")
            << L { QStringLiteral("a\u2212b.wma"), QStringLiteral("a\uFF0Db.wma") }
            << L { QStringLiteral("a\uFF0Db.wma") } << QList<int> { 1 }
            << L { QStringLiteral("a\uFF0Db.wma") };
    }
    void fileListDeletesNoLookAlike()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, ticked);
        QFETCH(QList<int>, boxes);
        QFETCH(QStringList, remaining);
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QString folder = p.path("rec");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : files) {
            touch(folder + "/" + name);
            // recorded.ini can spell only the names that CP932 carries.
            if (codepage::fromAnsi(codepage::toAnsi(name)) == name)
                app.ini.PutRecordedIni(name, "Title", name);
        }
        app.ini.PutIni("Files", "Location", folder);

        // The boxes run parallel to the ticked values. An empty list stands for a request that
        // gives no row numbers.
        FileListPage(app, services, Delete, ticked, boxes);
        QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
        QStringList want = remaining;
        left.sort();
        want.sort();
        QCOMPARE(left, want);
        // The same condition as when the titles were written, so names that got no title are
        // passed over. A deleted file must have lost its title, and a look-alike that stays must
        // have kept its own.
        for (const QString &name : files) {
            if (codepage::fromAnsi(codepage::toAnsi(name)) == name)
                QCOMPARE(app.ini.GetRecordedIni(name, "Title"),
                    remaining.contains(name) ? name : QString());
        }
    }

    // The rows are kept between requests, yet a file added to the folder and a
    // title edited by hand in recorded.ini (same size) show at the next request.
    void fileListFollowsHandEdits()
    {
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QString folder = p.path("rec");
        QVERIFY(QDir().mkpath(folder));
        touch(folder + "/a.wma");
        app.ini.PutIni("Files", "Location", folder);
        // Writes recorded.ini directly and not through app.ini, as an editor would, so the program
        // is not told of the change. Both titles have three double-byte characters, which keeps
        // the file size the same. The file is closed on return, before the next page is built.
        const auto writeIndex = [&](const QString &title) {
            QFile f(p.path("recorded.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(codepage::toAnsi("[a.wma]\r\nTitle=" + title + "\r\n"));
        };
        const auto titleCell
            = [](const QString &title) { return "<font size=\"2\">" + title + "</font></td>"; };
        writeIndex("番組一");
        const QString first = pageString(FileListPage(app, services, QString(), {}));
        QVERIFY(first.contains(titleCell("番組一")));
        // With nothing changed in between, rows that were kept must give the same page as rows
        // built afresh.
        QCOMPARE(pageString(FileListPage(app, services, QString(), {})), first);

        writeIndex("番組二");
        QString page = pageString(FileListPage(app, services, QString(), {}));
        QVERIFY(page.contains(titleCell("番組二")));
        QVERIFY(!page.contains(titleCell("番組一")));

        touch(folder + "/b.wma");
        page = pageString(FileListPage(app, services, QString(), {}));
        QVERIFY(page.contains("name=\"C2\" value=\"b.wma\""));
        // The new file must appear without the row of a.wma losing the title edited before.
        QVERIFY(page.contains(titleCell("番組二")));
    }

    // The boxes are numbered from C1 in the order of the rows, not in that of creation. These are
    // the numbers a request sends back to tell look-alike names apart.
    void fileListRowNumbers()
    {
        TestProgram p;
        AppContext &app = *p.context;
        FakePageServices services(app);
        const QString folder = p.path("rec");
        QVERIFY(QDir().mkpath(folder));
        for (const char *name : { "b.wma", "A.wma", "c.wma" })
            touch(folder + "/" + name);
        app.ini.PutIni("Files", "Location", folder);
        const QString page = pageString(FileListPage(app, services, QString(), {}));
        QVERIFY(page.contains("name=\"C1\" value=\"A.wma\""));
        QVERIFY(page.contains("name=\"C2\" value=\"b.wma\""));
        QVERIFY(page.contains("name=\"C3\" value=\"c.wma\""));
    }

    // The list holds the plain files, and links to plain files, in the order the
    // folder view gives them: by name without regard to case.
    void fileListNamesAndOrder()
    {
        TestProgram p;
        const QString folder = p.path("rec");
        QVERIFY(QDir().mkpath(folder + "/folder.wma"));
        for (const QString &name : { QString("Zeta.wma"), QString("alpha.WMA"), QString("_x.wma"),
                 QString("10.wma"), QString("9.wma"), QString("番組.wma"), QString("Ｂ全角.wma"),
                 QString("beta.wma"), QString(".hidden.wma") })
            touch(folder + "/" + name);
        QVERIFY(QFile::link(folder + "/beta.wma", folder + "/Link.wma"));
        QVERIFY(QFile::link(folder + "/folder.wma", folder + "/dirlink.wma"));
        QVERIFY(QFile::link(folder + "/gone.wma", folder + "/broken.wma"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/pipe.wma").constData(), 0600), 0);

        // Digits are compared as characters, so "10" comes before "9". Case is folded to lower
        // case, which puts '_' before the letters. The folder, the link to it, the broken link and
        // the pipe are absent, although their names end like those of recordings.
        const QStringList expected = { "10.wma", "9.wma", "_x.wma", "alpha.WMA", "beta.wma",
            "Link.wma", "Zeta.wma", "番組.wma", "Ｂ全角.wma" };
        QCOMPARE(plainFilesOf(folder).names, expected);
        // Qt's own listing serves as a second opinion, so a reader of folders made for speed
        // cannot drift away from it unnoticed.
        QCOMPARE(plainFilesOf(folder).names,
            QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
        // The links are a part of the names, not an addition to them: Link.wma is in both lists,
        // and the two links that do not lead to a plain file are in neither.
        QCOMPARE(plainFilesOf(folder).links, QStringList { "Link.wma" });
        QCOMPARE(plainFilesOf(folder + "/missing").names, QStringList());
    }

    // A listing that is kept while the folder stays as it is still shows every
    // file added, removed or renamed since, also right after the change.
    void fileListSeesEveryChange()
    {
        TestProgram p;
        const QString folder = p.path("rec");
        QVERIFY(QDir().mkpath(folder + "/sub"));
        touch(folder + "/a.wma");
        QTest::qWait(2100); // the folder's stamps are old enough to keep its listing
        QCOMPARE(plainFilesOf(folder).names, QStringList({ "a.wma" }));
        // Asked twice with nothing changed, so that the second answer can come from the kept
        // listing before the changes below put it to the test.
        QCOMPARE(plainFilesOf(folder).names, QStringList({ "a.wma" }));
        // There is no waiting from here on: each change is followed at once by a question, the
        // case in which a time stamp is least able to show it.
        touch(folder + "/b.wma");
        QCOMPARE(plainFilesOf(folder).names, QStringList({ "a.wma", "b.wma" }));
        QVERIFY(QFile::rename(folder + "/a.wma", folder + "/c.wma"));
        QCOMPARE(plainFilesOf(folder).names, QStringList({ "b.wma", "c.wma" }));
        QVERIFY(QFile::remove(folder + "/b.wma"));
        QCOMPARE(plainFilesOf(folder).names, QStringList({ "c.wma" }));
        // The answer for one folder must not be given for another: sub is empty while its parent
        // still holds c.wma.
        QCOMPARE(plainFilesOf(folder + "/sub").names, QStringList());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPageBuilders)
#include "tst_pagebuilders.moc"
