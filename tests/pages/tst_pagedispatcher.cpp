// Form decoding and which page and action each request reaches.
#include "pages/fakepageservices.h"
#include "pages/filelistpage.h"
#include "pages/formtext.h"
#include "pages/pagedispatcher.h"
#include "pages/pagefixture.h"
#include "platform/codepage.h"
#include "support/fakes.h"
#include "web/urldecode.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace
{

// A program with a dispatcher over fake services; requests carry the Host "radio.lan:3031".
struct Dispatch {
    // The services and the dispatcher are built from program.context, so program has to stay
    // declared before them: members are initialised in the order of their declaration, whatever
    // order this list has.
    Dispatch()
        : services(*program.context)
        , dispatcher(*program.context, services)
    {
    }
    // Sends one request through Router() and flattens the returned page to text that can be
    // searched. Calls on one Dispatch share its ini store, the records of the fake services and
    // the form text that the dispatcher keeps, so a test can send several requests and check what
    // they add up to.
    QString route(const QString &target, const QString &body = QString(), bool crossSite = false)
    {
        return pageString(
            dispatcher.Router({ target, body, QStringLiteral("radio.lan:3031"), crossSite }));
    }
    IniEdit &ini() { return program.context->ini; }

    TestProgram program;
    FakePageServices services;
    PageDispatcher dispatcher;
};

enum class Page { None, Tuning, Preset, FileList };

// Tells the pages apart by the complete title element. The tuning title also begins the other two,
// so the closing tag in the search text is what separates them. Text with none of the three titles
// gives None just as an empty reply does, so None alone does not prove that nothing was sent.
Page pageKind(const QString &page)
{
    if (page.isEmpty())
        return Page::None;
    if (page.contains("<title>Vantolo</title>"))
        return Page::Tuning;
    if (page.contains("<title>Vantolo_プリセット</title>"))
        return Page::Preset;
    if (page.contains("<title>Vantolo_録音ファイルのリスト</title>"))
        return Page::FileList;
    return Page::None;
}

} // namespace

// QtTest carries column values in QVariant, so addColumn<Page> and QFETCH need the type declared
// to the meta-type system. The macro specialises a Qt template and therefore stands outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Page)

class TestPageDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void urlDecode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        // An escape takes up to two hex digits: "%41" gives "A", and "%4", cut short by the end of
        // the text, gives the character with code 4.
        QTest::newRow("two escapes, the second short") << "%41%4" << QString("A\x04");
        // G is no hex digit, so the escape ends after the 4 and G stays as text. The expected
        // literal relies on the same thing, since C++ also ends "\x04" at the G.
        QTest::newRow("one digit then other") << "%4G" << QString("\x04G");
        QTest::newRow("no digit") << "%G1"
                                  << "%G1";
        QTest::newRow("plus") << "a+b"
                              << "a b";
        QTest::newRow("lone percent") << "%"
                                      << "%";
        QTest::newRow("lower-case hex") << "%2e%2E"
                                        << "..";
        // The two escapes are the two bytes of one character in the Japanese code page, so the
        // bytes of neighbouring escapes have to be joined before they are converted.
        QTest::newRow("two-byte escape") << "%82%A0"
                                         << "あ";
        // urlDecodedText drops a raw character that takes two bytes in the code page, while the
        // half-width kana of the next row, a single byte there, passes. DecodeFormValue keeps both
        // kinds, so the two functions cannot stand in for each other.
        QTest::newRow("raw double-byte dropped") << "あ%41"
                                                 << "A";
        QTest::newRow("half-width kana kept") << "ｱ"
                                              << "ｱ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void urlDecode()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(urlDecodedText(text), decoded);
    }

    void decodeFormValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("escaped kana") << "%82%A0"
                                      << "あ";
        QTest::newRow("escape and plus") << "%41+B"
                                         << "A B";
        QTest::newRow("raw double-byte kept") << "放送中"
                                              << "放送中";
        // A raw plus becomes a space but "%2B" stays a plus, so the replacement must not touch
        // characters that came out of an escape. The raw runs on both sides of "%41" keep their
        // places around the decoded A.
        QTest::newRow("mixed runs") << "a+放送%41中+%2B"
                                    << "a 放送A中 +";
        QTest::newRow("escaped kanji") << "%90%DD%92%E8"
                                       << "設定";
        QTest::newRow("half-width kana with escape") << "ｱ%41"
                                                     << "ｱA";
        QTest::newRow("empty") << ""
                               << "";
    }
    void decodeFormValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(DecodeFormValue(text), decoded);
    }

    void formValues_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("first of several") << "A1=x&A2=y"
                                          << "A1"
                                          << "x";
        QTest::newRow("last runs to the end") << "A1=x&A2=y"
                                              << "A2"
                                              << "y";
        QTest::newRow("case-sensitive") << "a1=x"
                                        << "A1"
                                        << "";
        // The search is for the text "A1=" wherever it stands: in "XA1=x&A1=y" it is found at
        // index 1, and the value runs from there to the "&". A new key whose name ends in another
        // key's name would be taken for that key when it comes first in the form.
        QTest::newRow("substring match") << "XA1=x&A1=y"
                                         << "A1"
                                         << "x";
        QTest::newRow("empty value") << "A1=&A2=y"
                                     << "A1"
                                     << "";
        // A missing key and a key with nothing after its "=" both give empty text, so a caller
        // cannot tell one from the other.
        QTest::newRow("absent") << "A2=y"
                                << "A1"
                                << "";
        QTest::newRow("empty form") << ""
                                    << "A1"
                                    << "";
    }
    void formValues()
    {
        QFETCH(QString, form);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(formValue(form, key), value);
    }

    // One rule for every page: keys are found and values cut at "&" in the form as
    // sent, and each value is decoded alone, so an escaped "&" or "=" stays in its
    // value and sets no other key.
    void valuesAreCutBeforeTheyAreDecoded_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        QTest::newRow("query, escaped ampersand") << "/preset.asp?A1n=Tom+%26+Jerry&set=1"
                                                  << ""
                                                  << "A1n"
                                                  << "Tom & Jerry"
                                                  << "/preset.asp";
        // The search for "F4=" matches neither "F4n=" nor the escaped "F4%3D", so F4 counts as
        // absent. Decoding the form before the search would turn it into "F4n=a&F4=99" and set F4
        // to 99. The next row reads the same text as the value of F4n.
        QTest::newRow("query, a value naming another key") << "/preset.asp?F4n=a%26F4%3D99"
                                                           << ""
                                                           << "F4"
                                                           << ""
                                                           << "/preset.asp";
        QTest::newRow("query, that value whole") << "/preset.asp?F4n=a%26F4%3D99"
                                                 << ""
                                                 << "F4n"
                                                 << "a&F4=99"
                                                 << "/preset.asp";
        QTest::newRow("body, Japanese title") << "/reserves.asp"
                                              << "T1=%97%5C%96%F1+%26+%98%5E%89%B9&B1=x\r\n"
                                              << "T1"
                                              << "予約 & 録音"
                                              << "/reserves.asp";
        QTest::newRow("body, raw double-byte beside an escape") << "/preset.asp"
                                                                << "A1n=ＮＨＫ%26第１"
                                                                << "A1n"
                                                                << "ＮＨＫ&第１"
                                                                << "/preset.asp";
        // This line end belongs to the value because it came as escapes. Raw CR and LF at the end
        // of a body are dropped instead, as the preset rows with "\r\n" show.
        QTest::newRow("body, escaped line end stays") << "/preset.asp"
                                                      << "A1n=x%0D%0A"
                                                      << "A1n"
                                                      << "x\r\n"
                                                      << "/preset.asp";
        // Whether a plus in the target is decoded depends on a percent sign being there at all:
        // with none, "a+b" stays as it is. In the next row the one percent sign is in the path,
        // and that is enough to turn the query's "a+b" into "a b".
        QTest::newRow("query without any escape keeps its plus") << "/preset.asp?A1n=a+b&set=1"
                                                                 << ""
                                                                 << "A1n"
                                                                 << "a+b"
                                                                 << "/preset.asp";
        QTest::newRow("escaped path, plain query") << "/preset%2Easp?A1n=a+b"
                                                   << ""
                                                   << "A1n"
                                                   << "a b"
                                                   << "/preset.asp";
        // "%3F" ends the path at "/preset.asp" like a plain question mark, yet the "%26" after it
        // still does not cut the value. Finding the query and unescaping its values are therefore
        // separate steps.
        QTest::newRow("an escaped question mark starts the query") << "/preset.asp%3FA1n=x%26y"
                                                                   << ""
                                                                   << "A1n"
                                                                   << "x&y"
                                                                   << "/preset.asp";
    }
    void valuesAreCutBeforeTheyAreDecoded()
    {
        QFETCH(QString, target);
        QFETCH(QString, body);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, path);
        // Asks the form reader directly, without a dispatcher, so a failure here lies in the
        // cutting or decoding and not in what a page does with the values.
        const PageForm page = readPageForm({ target, body, QStringLiteral("radio"), false });
        QCOMPARE(formValue(page.form, key), value);
        QCOMPARE(page.path, path);
    }

    // Through the dispatcher: a station name with "&" is stored whole, and one
    // that spells another key's field sets nothing else.
    void stationNameWithAmpersand()
    {
        Dispatch d;
        // A known frequency is stored first, so that a 99 slipping out of the text of F4n would
        // show as a changed FM4.
        d.ini().PutIni("Preset", "FM4", "80.0");
        // A non-empty set value is what makes the page store names; A1n then goes to Station-1 and
        // F4n to Station-12.
        d.route("/preset.asp?A1n=Tom+%26+Jerry&F4n=a%26F4%3D99&set=%90%DD%92%E8");
        QCOMPARE(d.ini().GetIni("Station-1", "Name"), QString("Tom & Jerry"));
        QCOMPARE(d.ini().GetIni("Station-12", "Name"), QString("a&F4=99"));
        QCOMPARE(d.ini().GetIni("Preset", "FM4"), QString("80.0"));
    }

    // stored is put into Station/Current before the request, and tuned lists the ids the services
    // were asked to tune, in order. tuningBranch tells whether the path counts as the tuning page,
    // which shows as one encoder start.
    void tuningDispatch_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("tuned");
        QTest::addColumn<Page>("page");
        QTest::addColumn<bool>("tuningBranch");
        QTest::newRow("plain view, stored FM3")
            << "/default.asp"
            << ""
            << "FM3" << QStringList { "FM3" } << Page::Tuning << true;
        // AM1 stands in for an empty entry, not for a bad one: in the next two rows "fm3" and "XX"
        // tune nothing and give an empty reply, although the request still counts as one for the
        // tuning page.
        QTest::newRow("plain view, nothing stored")
            << "/default.asp"
            << ""
            << "" << QStringList { "AM1" } << Page::Tuning << true;
        QTest::newRow("stored lower case") << "/default.asp"
                                           << ""
                                           << "fm3" << QStringList() << Page::None << true;
        QTest::newRow("stored unknown") << "/default.asp"
                                        << ""
                                        << "XX" << QStringList() << Page::None << true;
        QTest::newRow("root") << "/"
                              << ""
                              << "AM4" << QStringList { "AM4" } << Page::Tuning << true;
        QTest::newRow("folder") << "/radio"
                                << ""
                                << "" << QStringList { "AM1" } << Page::Tuning << true;
        // A dot in the fourth place from the end marks a file name. "/xasp" has an x there, so it
        // is served like a folder and gets the tuning page. "/default.htm" has its dot there but
        // names no known page, so its reply is empty and the encoder is left alone.
        QTest::newRow("no dot four from the end")
            << "/xasp"
            << ""
            << "" << QStringList { "AM1" } << Page::Tuning << true;
        QTest::newRow("default.htm") << "/default.htm"
                                     << ""
                                     << "" << QStringList() << Page::None << false;
        QTest::newRow("index.asp") << "/index.asp"
                                   << ""
                                   << "" << QStringList() << Page::None << false;
        // The path is compared without regard to case, the form's keys are not: in the next row
        // "a1=AM1" goes unseen and the stored FM3 is tuned as in a plain view.
        QTest::newRow("upper-case path") << "/Default.ASP?A1=AM1"
                                         << ""
                                         << "FM3" << QStringList { "AM1" } << Page::Tuning << true;
        QTest::newRow("keys are case-sensitive")
            << "/default.asp?a1=AM1"
            << ""
            << "FM3" << QStringList { "FM3" } << Page::Tuning << true;
        QTest::newRow("two buttons") << "/default.asp?A1=AM1&A2=AM2"
                                     << ""
                                     << "" << QStringList { "AM1", "AM2" } << Page::Tuning << true;
        // A value that is not the id of its key's position tunes nothing, yet the form still
        // counts as sent: the stored FM1 is not tuned in its place, and the page is returned.
        QTest::newRow("wrong id at a position") << "/default.asp?A1=AM2"
                                                << ""
                                                << "FM1" << QStringList() << Page::Tuning << true;
        QTest::newRow("escaped path") << "/default%2Easp?F3=FM3"
                                      << ""
                                      << "" << QStringList { "FM3" } << Page::Tuning << true;
        // The line end after the body has to go before the value is compared, or "FM8\r\n" would
        // not match the id FM8.
        QTest::newRow("POST body with CR LF")
            << "/default.asp"
            << "F8=FM8\r\n"
            << "" << QStringList { "FM8" } << Page::Tuning << true;
        // A body replaces the query as a whole. The two are not merged, otherwise AM1 would be
        // tuned as well.
        QTest::newRow("body wins over query")
            << "/default.asp?A1=AM1"
            << "F2=FM2"
            << "" << QStringList { "FM2" } << Page::Tuning << true;
        // A path that contains both names gets the effects of both pages: the stored FM2 is tuned
        // and the encoder started, while the preset page is the one returned.
        QTest::newRow("both pages in one path")
            << "/default.asp/preset.asp"
            << ""
            << "FM2" << QStringList { "FM2" } << Page::Preset << true;
    }
    void tuningDispatch()
    {
        QFETCH(QString, target);
        QFETCH(QString, body);
        QFETCH(QString, stored);
        QFETCH(QStringList, tuned);
        QFETCH(Page, page);
        QFETCH(bool, tuningBranch);
        Dispatch d;
        d.ini().PutIni("Station", "Current", stored);
        const QString text = d.route(target, body);
        QCOMPARE(d.services.tuned, tuned);
        QCOMPARE(pageKind(text), page);
        // Every tuning-page request starts the idle encoder, even an empty page.
        QCOMPARE(d.services.encoderStarts, tuningBranch ? 1 : 0);
        // The port of the Host header, 3031, must not get into the stream address. This test
        // stores no streaming port, and nothing stands between the colon and the slash.
        if (page == Page::Tuning)
            QVERIFY(text.contains("VALUE='http://radio.lan:/default.asf'"));
    }

    void encoderRunningIsLeftAlone()
    {
        Dispatch d;
        // With the encoder busy the station is still changed, but no second start is asked for.
        d.services.idle = false;
        d.route("/default.asp?F1=FM1");
        QCOMPARE(d.services.tuned, QStringList { "FM1" });
        QCOMPARE(d.services.encoderStarts, 0);
        // The encoder is idle again, so the count of 0 after the next two requests comes from the
        // pages themselves and not from a busy encoder.
        d.services.idle = true;
        d.route("/preset.asp");
        d.route("/filelist.asp");
        QCOMPARE(d.services.encoderStarts, 0);
    }

    void presetDispatch_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("name"); // stored name of AM1, "-" when names were not stored
        QTest::addColumn<QString>("set");
        QTest::newRow("plus kept without percent") << "/preset.asp?A1n=a+b&set=x"
                                                   << ""
                                                   << "a+b"
                                                   << "x";
        QTest::newRow("plus decoded with percent") << "/preset.asp?A1n=a+b&set=%90%DD%92%E8"
                                                   << ""
                                                   << "a b"
                                                   << "設定";
        QTest::newRow("escaped ampersand stays in its value") << "/preset.asp?A1n=x%26y&set=1"
                                                              << ""
                                                              << "x&y"
                                                              << "1";
        QTest::newRow("Tom & Jerry") << "/preset.asp?A1n=Tom+%26+Jerry&set=%90%DD%92%E8"
                                     << ""
                                     << "Tom & Jerry"
                                     << "設定";
        // The text "set=" occurs here just in escaped form, so the request counts as one without
        // the button, and the old name stays as in the "no set button" row.
        QTest::newRow("escaped key in a value") << "/preset.asp?A1n=a%26set%3D1"
                                                << ""
                                                << "-"
                                                << "";
        // The set value alone decides whether names are stored. "a1n" is not A1n, so the name
        // reads as empty, and that empty text overwrites the old one.
        QTest::newRow("keys are case-sensitive") << "/preset.asp?a1n=foo&set=1"
                                                 << ""
                                                 << ""
                                                 << "1";
        QTest::newRow("no set button") << "/preset.asp?A1n=foo"
                                       << ""
                                       << "-"
                                       << "";
        QTest::newRow("POST body, CR LF dropped") << "/preset.asp"
                                                  << "set=1&A1n=tail\r\n"
                                                  << "tail"
                                                  << "1";
        QTest::newRow("POST body, lone CR dropped") << "/preset.asp"
                                                    << "A1n=x&set=1\r"
                                                    << "x"
                                                    << "1";
        // More than a single CR LF pair is taken off the end: "y\r\r\n" is stored as "y".
        QTest::newRow("POST body, CR CR LF") << "/preset.asp"
                                             << "set=1&A1n=y\r\r\n"
                                             << "y"
                                             << "1";
        // In a body the plus becomes a space even with no percent sign anywhere, unlike in a
        // query, where the first row keeps "a+b".
        QTest::newRow("raw Japanese in body") << "/preset.asp"
                                              << "A1n=ＮＨＫ+第１&set=1"
                                              << "ＮＨＫ 第１"
                                              << "1";
        QTest::newRow("body read, query ignored") << "/preset.asp?A1n=q&set=1"
                                                  << "A1n=b&set=2"
                                                  << "b"
                                                  << "2";
    }
    void presetDispatch()
    {
        QFETCH(QString, target);
        QFETCH(QString, body);
        QFETCH(QString, name);
        QFETCH(QString, set);
        Dispatch d;
        // No row sends "-" as a name, so this mark tells a name left untouched from one
        // overwritten with empty text.
        d.ini().PutIni("Station-1", "Name", "-");
        QCOMPARE(pageKind(d.route(target, body)), Page::Preset);
        QCOMPARE(d.ini().GetIni("Station-1", "Name"), name);
        // The dispatcher still holds the form of the last request after it has replied, so the set
        // value can be read back here.
        QCOMPARE(formValue(d.dispatcher.formText(), "set"), set);
        // The services hear of a stored form once, however many names it covers, and not at all
        // without a set value.
        QCOMPARE(d.services.namesChanged, set.isEmpty() ? 0 : 1);
    }

    void reservesValues_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("body");
        // The number is the position counted from 1 among the 19 values the page builder receives:
        // 1 is B1, 18 the joined Reserve entries and 19 T1.
        QTest::addColumn<QStringList>("values"); // position=value pairs expected
        // A comma follows each Reserve value, the last one included, so two entries give "a,b,".
        // With no entry the text is empty, as the next row shows.
        QTest::newRow("Reserve list and T1")
            << "/reserves.asp"
            << "Reserve=a&Reserve=b&T1=t" << QStringList { "18=a,b,", "19=t", "1=" };
        QTest::newRow("no Reserve") << "/reserves.asp?Year=2026&Month=12&HourE=7"
                                    << "" << QStringList { "4=2026", "5=12", "16=7", "18=" };
        QTest::newRow("POST body over query")
            << "/reserves.asp?B1=x"
            << "B1=y&D6=1&MinE=30" << QStringList { "1=y", "13=1", "17=30" };
        QTest::newRow("ampersand in the title and in selected entries")
            << "/reserves.asp"
            << "B1=%92%C7%89%C1&T1=%97%5C%96%F1+%26+%98%5E%89%B9&Reserve=a%26b&Reserve=%26"
            << QStringList { "1=追加", "19=予約 & 録音", "18=a&b,&," };
        // The search for "Hour=" passes over "Hour%3D23" inside the title and finds the real key,
        // so position 14 is 07 and the title keeps its text whole.
        QTest::newRow("escaped key in the title") << "/reserves.asp?T1=x%26Hour%3D23&Hour=07"
                                                  << "" << QStringList { "19=x&Hour=23", "14=07" };
    }
    void reservesValues()
    {
        QFETCH(QString, target);
        QFETCH(QString, body);
        QFETCH(QStringList, values);
        Dispatch d;
        QCOMPARE(d.route(target, body), QString()); // no builder yet: nothing to send
        QStringList got;
        d.dispatcher.setReservesPage([&](const QStringList &v) {
            got = v;
            return pageOf(QStringLiteral("reserves"));
        });
        QCOMPARE(d.route(target, body), QString("reserves"));
        QCOMPARE(got.size(), 19);
        // The text before the first "=" less one is the list index. section('=', 1) returns the
        // rest with its own "=" signs, so "19=x&Hour=23" compares index 18 with "x&Hour=23".
        for (const QString &pair : values)
            QCOMPARE(got.at(pair.section('=', 0, 0).toInt() - 1), pair.section('=', 1));
    }

    // A hostile form costs no more than its size: values that overlap (each holding
    // the next key) end a list before it outgrows the form text, and a list holds at
    // most 1000 values.
    void multiValuedKeysStayBounded()
    {
        // The form is 16000 characters without an "&", so each value would run to its end. The
        // first is 15992 long; the second, 15984, would take the list past the length of the form,
        // so the list ends after one.
        const QString overlapping = QString("Reserve=").repeated(2000);
        QCOMPARE(::reservesValues(overlapping).at(17), overlapping.mid(8) + ",");
        QCOMPARE(::reservesValues(QString("Reserve=a&").repeated(5000)).at(17),
            QString("a,").repeated(1000));
        QString boxes;
        // The text "C1=C2=...C1000=" has 4893 characters, and the value of C1 is the 4890 after
        // its own key. Adding the 4887 of C2 would outgrow the form, so one name is left instead
        // of 1000.
        for (int n = 1; n <= 1000; ++n)
            boxes += QString("C%1=").arg(n);
        QCOMPARE(tickedFiles(boxes).names, QStringList { boxes.mid(3) });
        // A value followed by another key counts once, as the form sent it.
        QCOMPARE(
            ::reservesValues(QString("Reserve=xReserve=y&T1=t")).at(17), QString("xReserve=y,y,"));
        // The names come in the order of the box numbers, not of the form, and of the two C2
        // values the first, b, is taken. boxes holds the number belonging to the name at the same
        // index.
        const TickedFiles ticked = tickedFiles(QString("C2=b&C1=a&C2=z&C7=c"));
        QCOMPARE(ticked.names, (QStringList { "a", "b", "c" }));
        QCOMPARE(ticked.boxes, (QList<int> { 1, 2, 7 }));
    }

    void fileListDispatch()
    {
        Dispatch d;
        const QString folder = d.program.path("rec");
        QVERIFY(QDir().mkpath(folder));
        // a.wma and c.wma are ticked and go. b.wma is not ticked, and z.wma is named by C1001, one
        // past the limit of 1000 boxes, so both stay.
        for (const char *name : { "a.wma", "b.wma", "c.wma", "z.wma" }) {
            QFile f(folder + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        d.ini().PutIni("Files", "Location", folder);
        // The browser sends the button caption escaped in the page's code page.
        const QString body = "C1=a.wma&C3=c.wma&C1001=z.wma&B1=%91I%91%F0%8Ds%82%F0%8D%ED%8F%9C";
        QCOMPARE(pageKind(d.route("/filelist.asp", body)), Page::FileList);
        QCOMPARE(
            QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList { "b.wma", "z.wma" }));
        QCOMPARE(formValue(d.dispatcher.formText(), "B1"), QString::fromUtf16(DeleteButtonCaption));
    }

    // A ticked name stands for the one file it names, whatever characters it holds,
    // as a browser sends it: escaped in the page's code page, spaces as "+".
    void tickedNamesStandForOneFileEach_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("remaining");
        using L = QStringList;
        // The third name is the first two joined by a comma. Joining the ticked names with commas
        // and splitting them again would delete the two short names and leave the long one.
        const L week { "monday.wma", "tuesday.wma", "monday.wma,tuesday.wma" };
        QTest::newRow("comma") << week << L { "monday.wma,tuesday.wma" }
                               << L { "monday.wma", "tuesday.wma" };
        QTest::newRow("comma, then one of its pieces")
            << week << L { "monday.wma,tuesday.wma", "tuesday.wma" } << L { "monday.wma" };
        QTest::newRow("ampersand")
            << L { "rock", "rock&roll.wma" } << L { "rock&roll.wma" } << L { "rock" };
        // Unescaped too early, this name would read as a second box C2 that names a.wma. That file
        // exists as well, so a wrong cut shows up as its loss.
        QTest::newRow("ampersand and a key")
            << L { "a.wma", "x&C2=a.wma" } << L { "x&C2=a.wma" } << L { "a.wma" };
        // The ticked name travels as "a+b%2Bc%2541.wma". Decoded once it names the right file;
        // unescaping the "%41" that then appears would give "a b+cA.wma", which exists too and has
        // to remain.
        QTest::newRow("plus, space and percent")
            << L { "a b+cA.wma", "a b+c%41.wma" } << L { "a b+c%41.wma" } << L { "a b+cA.wma" };
        QTest::newRow("Japanese with a comma") << L { "番組", "特集.wma", "番組,特集.wma" }
                                               << L { "番組,特集.wma" } << L { "特集.wma", "番組" };
    }
    void tickedNamesStandForOneFileEach()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, remaining);
        Dispatch d;
        const QString folder = d.program.path("rec");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : files) {
            QFile f(folder + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        d.ini().PutIni("Files", "Location", folder);
        QString body;
        for (int i = 0; i < ticked.size(); ++i) {
            // Spaces are left out of the percent encoding and turned into "+" afterwards. A plus
            // in the name is "%2B" by then, so the two cannot be confused. The escaped bytes are
            // plain ASCII, which makes the Latin-1 conversion exact.
            const QByteArray escaped = codepage::toAnsi(ticked.at(i)).toPercentEncoding(" ");
            body += QString("C%1=").arg(i + 1) + QString::fromLatin1(escaped).replace(' ', '+')
                + "&";
        }
        body += "B1=%91I%91%F0%8Ds%82%F0%8D%ED%8F%9C";
        QCOMPARE(pageKind(d.route("/filelist.asp", body)), Page::FileList);
        QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
        QStringList want = remaining;
        // QCOMPARE compares lists in order, so the expected names are sorted to match the listing
        // by name.
        want.sort();
        QCOMPARE(left, want);
    }

    // Another site's request gets each page as without its form: nothing is tuned,
    // stored or deleted, whether the form stands in the query, the body or an escape.
    void anotherSiteGetsPagesWithoutTheirForm()
    {
        Dispatch d;
        d.ini().PutIni("Station", "Current", "AM2");
        d.ini().PutIni("Station-1", "Name", "-");
        const QString folder = d.program.path("rec");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/a.wma");
        QVERIFY(file.open(QIODevice::WriteOnly));
        d.ini().PutIni("Files", "Location", folder);
        QStringList reserves;
        d.dispatcher.setReservesPage([&](const QStringList &v) {
            reserves = v;
            return pageOf(QStringLiteral("reserves"));
        });
        // A complete delete request, caption and ticked file, that is sent in three forms from the
        // other site and once from the own pages.
        const QString remove = "B1=%91I%91%F0%8Ds%82%F0%8D%ED%8F%9C&C1=a.wma";

        // The page still does what a plain view does, so the stored AM2 is tuned and the FM3 of
        // the form is not.
        QCOMPARE(pageKind(d.route("/default.asp?F3=FM3", "", true)), Page::Tuning);
        QCOMPARE(d.services.tuned, QStringList { "AM2" });
        QCOMPARE(pageKind(d.route("/preset.asp", "A1n=x&set=1", true)), Page::Preset);
        QCOMPARE(d.ini().GetIni("Station-1", "Name"), QString("-"));
        QCOMPARE(d.services.namesChanged, 0);
        QCOMPARE(pageKind(d.route("/filelist.asp?" + remove, "", true)), Page::FileList);
        // "%3F" starts a query like a plain "?", so a form behind it has to be dropped as well.
        QCOMPARE(pageKind(d.route("/filelist.asp%3F" + remove, "", true)), Page::FileList);
        QCOMPARE(pageKind(d.route("/filelist.asp", remove, true)), Page::FileList);
        QVERIFY(QFile::exists(folder + "/a.wma"));
        QCOMPARE(d.route("/reserves.asp", "B1=x&R1=Single&Reserve=a", true), QString("reserves"));
        // The page builder is still called and still gets 19 values, all empty, so it can rely on
        // the length of its list.
        QCOMPARE(reserves, QStringList(19, QString()));
        QVERIFY(d.dispatcher.formText().sent.isEmpty());
        // The same request from the own pages acts.
        d.route("/filelist.asp", remove);
        // The same body deletes the file now, which shows that the file survived above because of
        // the crossSite mark and not because the form would have done nothing.
        QVERIFY(!QFile::exists(folder + "/a.wma"));
    }
};

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestPageDispatcher)
#include "tst_pagedispatcher.moc"
