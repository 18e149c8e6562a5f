/*
 * Checks how settings are stored and how the program looks at its surroundings: code page
 * conversion, ini files, the registry store, the system version, folders and protected texts.
 * Tests that need a whole program build their own TestProgram, so nothing carries over from one to
 * the next. Many go both ways: they write through the helper and compare the raw bytes on disk, or
 * put raw bytes there with writeAll and read them through the helper. Inside a test the order of
 * steps matters, since later checks rely on what earlier ones stored.
 */
#include "core/environment.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "support/fakes.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace
{
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}
} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void codepageRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("ansi");
        QTest::newRow("ascii") << "AM1" << QByteArray("AM1");
        // The expected bytes are Shift-JIS as Windows code page 932 has it: each of these kanji
        // takes two bytes, so three characters give six.
        QTest::newRow("kanji") << "放送中" << QByteArray("\x95\xfa\x91\x97\x92\x86");
        QTest::newRow("ideographic space") << "　" << QByteArray("\x81\x40");
        // Code page 932 pairs 0x8160 with the fullwidth tilde U+FF5E, while other Shift-JIS tables
        // use the wave dash U+301C. With such a table this row would fail.
        QTest::newRow("fullwidth tilde") << "～" << QByteArray("\x81\x60");
        QTest::newRow("halfwidth kana") << "ｱ" << QByteArray("\xb1");
    }
    void codepageRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, ansi);
        QCOMPARE(codepage::toAnsi(text), ansi);
        QCOMPARE(codepage::fromAnsi(ansi), text);
        // The length is in bytes, not characters: 6 for the three kanji, 1 for the halfwidth kana.
        QCOMPARE(codepage::ansiLength(text), ansi.size());
    }

    void doubleByteTest()
    {
        QVERIFY(codepage::isDoubleByte(QChar(0x653E))); // 放
        QVERIFY(!codepage::isDoubleByte(QLatin1Char('A')));
        QVERIFY(!codepage::isDoubleByte(QChar(0xFF71))); // halfwidth ｱ is one byte
        // The emoji has no place in the code page. It is two UTF-16 units in the QString but must
        // become one question mark, not two.
        QCOMPARE(codepage::toAnsi(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    }

    void missingReadsEmpty()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        // No setting has been written yet; a read then gives an empty string instead of an error.
        QCOMPARE(ini.GetIni("Setup", "Initialize"), QString());
        ini.PutIni("Setup", "Initialize", "1");
        QCOMPARE(ini.GetIni("Setup", "Other"), QString());
        QCOMPARE(ini.GetIni("Nowhere", "Initialize"), QString());
        // Comparing the whole file shows that the failed lookups left no empty keys or sections
        // behind.
        QCOMPARE(readAll(p.path("setting.ini")), QByteArray("[Setup]\r\nInitialize=1\r\n"));
    }

    void namesIgnoreCase()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        ini.PutIni("WebServer", "Port", "3031");
        QCOMPARE(ini.GetIni("Webserver", "Port"), QString("3031"));
        ini.PutIni("WEBSERVER", "PORT", "8080");
        // The second write found the existing entry despite its different case and replaced only
        // the value. The spelling of the first write stays in the file.
        QCOMPARE(readAll(p.path("setting.ini")), QByteArray("[WebServer]\r\nPort=8080\r\n"));
        QCOMPARE(ini.GetIni("webserver", "port"), QString("8080"));
    }

    void layoutOfNewKeysAndSections()
    {
        TestProgram p;
        writeAll(p.path("setting.ini"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
        IniEdit &ini = p.context->ini;
        // A new key goes after the last key of its section and before the blank line, so z lands
        // under x and not next to [B]. A new section is appended at the end without a blank line,
        // and an existing key such as x is rewritten where it stands.
        ini.PutIni("A", "z", "3");
        ini.PutIni("C", "w", "局名");
        ini.PutIni("A", "x", "one");
        QCOMPARE(readAll(p.path("setting.ini")),
            QByteArray("[A]\r\nx=one\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=\x8b\xc7\x96\xbc\r\n"));
        QCOMPARE(ini.GetIni("c", "W"), QString("局名"));
    }

    void handEditedValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        // Blanks around the value go first, then one matching pair of quotes: two blanks, "5" and
        // two more blanks become "5" and then 5. A quote without its partner is part of the value,
        // as the third row shows.
        QTest::newRow("quoted and blanks") << QByteArray("Before =  \"5\"  ") << "5";
        QTest::newRow("single quotes") << QByteArray("Before='5'") << "5";
        QTest::newRow("one quote kept") << QByteArray("Before=\"5") << "\"5";
        QTest::newRow("tab around") << QByteArray("Before=\t7\t") << "7";
        // The test appends CR LF to the line, so the file holds 9, LF, CR, LF. The lone LF must
        // already end the value.
        QTest::newRow("LF only line") << QByteArray("Before=9\n") << "9";
        // Only the first equals sign separates key and value.
        QTest::newRow("inner equals") << QByteArray("Before=a=b") << "a=b";
    }
    void handEditedValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        TestProgram p;
        writeAll(p.path("setting.ini"), "[Resume]\r\n" + line + "\r\n");
        QCOMPARE(p.context->ini.GetIni("Resume", "Before"), expected);
    }

    void longValueIsCut()
    {
        TestProgram p;
        p.context->ini.PutIni("S", "K", QString(1500, QLatin1Char('x')));
        // Values are limited to 1023 bytes, so 477 of the 1500 letters are lost without an error.
        QCOMPARE(p.context->ini.GetIni("S", "K"), QString(1023, QLatin1Char('x')));
        // A cut never splits a double-byte character.
        p.context->ini.PutIni("S", "J", "a" + QString(600, QChar(0x653E)));
        // The limit counts code page bytes, not characters: 1 for the letter plus 511 times 2 is
        // 1023. The text given had 601 characters, or 1201 bytes.
        QCOMPARE(p.context->ini.GetIni("S", "J"), "a" + QString(511, QChar(0x653E)));
    }

    void lineBreaksStayOnOneLine()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        ini.PutIni("Station-1", "Name", "a\r\n[Evil]\r\nx=1\nb");
        // CR and LF each turn into one blank, so CR LF leaves two. Written as they are, they would
        // start a section [Evil] with a key x of its own, which the next two checks rule out.
        QCOMPARE(ini.GetIni("Station-1", "Name"), QString("a  [Evil]  x=1 b"));
        QCOMPARE(ini.GetIni("Evil", "x"), QString());
        QCOMPARE(p.context->ini.settingFile().sections(), QStringList { "Station-1" });
    }

    void writeToUnwritableFolderLeavesNothing()
    {
        IniFile ini("/nonexistent-folder/setting.ini");
        QVERIFY(!ini.setValue("A", "b", "c"));
        // A failed write must not survive in memory either, or the program would show a setting
        // that is gone after a restart.
        QCOMPARE(ini.value("A", "b"), QString());
    }

    void recordedIndex()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        // A trailing .wma is dropped here because .mp3 stands before it; the plain .wma name below
        // is kept whole.
        QCOMPARE(IniEdit::recordedSectionName("2026-12-17_10h00m__FM1.mp3.wma"),
            QString("2026-12-17_10h00m__FM1.mp3"));
        QCOMPARE(IniEdit::recordedSectionName("2026-12-17_10h00m__FM1.wma"),
            QString("2026-12-17_10h00m__FM1.wma"));
        ini.PutRecordedIni("a.wma", "Start", "2026/12/17 10:00");
        ini.PutRecordedIni("a.wma", "Title", "朝");
        ini.PutRecordedIni("b.wma", "Start", "2026/12/17 11:00");
        // Deleting ignores case like the lookups do and removes the section with both its keys,
        // while b.wma stays.
        QVERIFY(ini.DeleteRecordedSection("A.WMA"));
        QCOMPARE(ini.GetRecordedIni("a.wma", "Start"), QString());
        QCOMPARE(ini.GetRecordedIni("a.wma", "Title"), QString());
        QCOMPARE(ini.GetRecordedIni("b.wma", "Start"), QString("2026/12/17 11:00"));
        // Deleting a section that does not exist counts as success, so callers need not look for
        // it first.
        QVERIFY(ini.DeleteRecordedSection("missing"));
        QCOMPARE(
            readAll(p.path("recorded.ini")), QByteArray("[b.wma]\r\nStart=2026/12/17 11:00\r\n"));
    }

    void registryResults()
    {
        TestProgram p;
        RegRW &reg = p.context->reg;
        const auto root = RegistryStore::HKEY_CLASSES_ROOT;
        const QString key
            = "Software\\Microsoft\\Windows Media Tools\\Encoder\\MaxClientConnections";
        // Three states are told apart from here on. Without the key both readers give an empty
        // string; with the key but no value RegReadStringOrNoEntry gives "NoEntry"; a value that
        // exists but is empty reads as empty again.
        QCOMPARE(reg.RegReadString(root, key, ""), QString());
        QCOMPARE(reg.RegReadStringOrNoEntry(root, key, ""), QString());
        QVERIFY(p.context->registryStore.createKey(root, key));
        QCOMPARE(reg.RegReadString(root, key, ""), QString());
        QCOMPARE(reg.RegReadStringOrNoEntry(root, key, ""), QString("NoEntry"));
        QVERIFY(reg.RegWriteString(root, key, "", "5"));
        // Strings are stored with their terminating zero byte, so "5" takes two bytes and an empty
        // string one.
        QCOMPARE(*p.context->registryStore.queryValue(root, key, ""), QByteArray("5\0", 2));
        QCOMPARE(reg.RegReadString(root, key, ""), QString("5"));
        QVERIFY(reg.RegWriteString2(RegistryStore::HKEY_LOCAL_MACHINE, "A\\B", "v", ""));
        QCOMPARE(
            *p.context->registryStore.queryValue(RegistryStore::HKEY_LOCAL_MACHINE, "a\\b", "V"),
            QByteArray("\0", 1));
        QCOMPARE(
            reg.RegReadStringOrNoEntry(RegistryStore::HKEY_LOCAL_MACHINE, "A\\B", "v"), QString());
        QVERIFY(reg.RegWriteString(root, "X", "j", "日本"));
        QCOMPARE(reg.RegReadString(root, "x", "J"), QString("日本"));
        // The store is kept in a file: a new helper over the same folder sees it.
        AppContext again(p.dir.path(), {});
        QCOMPARE(again.reg.RegReadString(root, key, ""), QString("5"));
    }

    void osClass_data()
    {
        QTest::addColumn<unsigned>("platformId");
        QTest::addColumn<unsigned>("major");
        QTest::addColumn<unsigned>("minor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("95") << 1u << 4u << 0u << "95";
        QTest::newRow("98") << 1u << 4u << 10u << "98";
        QTest::newRow("Me") << 1u << 4u << 90u << "Me";
        QTest::newRow("NT4") << 2u << 4u << 0u << "NT4";
        QTest::newRow("2000") << 2u << 5u << 0u << "2000";
        QTest::newRow("XP") << 2u << 5u << 1u << "XP";
        // 64-bit XP reports version 5.2, the same as Server 2003, and gets that name. Windows 7
        // (6.1) is likewise put under VISTA.
        QTest::newRow("XP x64") << 2u << 5u << 2u << "2003";
        QTest::newRow("Vista") << 2u << 6u << 0u << "VISTA";
        QTest::newRow("Windows 7") << 2u << 6u << 1u << "VISTA";
        // A major version of 10 matches no known class and gives an empty string.
        QTest::newRow("Windows 10") << 2u << 10u << 0u << "";
        // The platform id is tested too: 6.1 alone would give VISTA.
        QTest::newRow("Linux") << 0u << 6u << 1u << "";
    }
    void osClass()
    {
        QFETCH(unsigned, platformId);
        QFETCH(unsigned, major);
        QFETCH(unsigned, minor);
        FakeOsVersion os;
        os.record = { major, minor, 7601, platformId };
        QTEST(environment::GetOSVersion(os), "expected");
    }

    void osClassFailures()
    {
        FakeOsVersion os;
        // This record would give VISTA if the query succeeded, so the empty result can only come
        // from the failure.
        os.record = { 6, 1, 0, 2 };
        os.succeeds = false;
        QCOMPARE(environment::GetOSVersion(os), QString());
        // An exception is reported as "Failed", unlike a query that merely returns false.
        os.raises = true;
        QCOMPARE(environment::GetOSVersion(os), QString("Failed"));
        SystemOsVersion thisSystem;
        QCOMPARE(environment::GetOSVersion(thisSystem), QString());
    }

    void mediaPlayerTest()
    {
        TestProgram p;
        QCOMPARE(environment::GetSystemDir(p.dir.path()), QString());
        // The answer is yes while there is no system folder to look in. Once the folder exists, it
        // depends on wmp.dll being there.
        QVERIFY(environment::IsWmpInstalled(p.dir.path())); // no system folder: test passes
        QDir(p.dir.path()).mkdir("system");
        QVERIFY(!environment::IsWmpInstalled(p.dir.path()));
        writeAll(p.path("system/wmp.dll"), "x");
        QVERIFY(environment::IsWmpInstalled(p.dir.path()));
    }

    void digDir()
    {
        QTemporaryDir dir;
        const QString deep = dir.filePath("a/b/c");
        QVERIFY(environment::DigDir(deep));
        QVERIFY(QFileInfo(deep).isDir());
        // A folder that already exists counts as success, with or without a slash at the end.
        QVERIFY(environment::DigDir(deep + "/"));
        QVERIFY(environment::DigDir(dir.filePath("x/y/")));
        QVERIFY(QFileInfo(dir.filePath("x/y")).isDir());
        writeAll(dir.filePath("file"), "x");
        // A plain file stands where the parent folder should be, so nothing can be created below
        // it.
        QVERIFY(!environment::DigDir(dir.filePath("file/sub")));
    }

    void protectedSecrets()
    {
        QTemporaryDir dir;
        // The cfg folder does not exist yet; protecting the first text has to create it along with
        // the key file.
        SecretProtector secrets(dir.filePath("cfg/secret.key"));
        const QString stored = secrets.protect("パス word");
        QVERIFY(SecretProtector::isProtected(stored));
        QVERIFY(!stored.contains("word"));
        QCOMPARE(secrets.unprotect(stored), QString("パス word"));
        // Text without the mark of a protected value is returned unchanged, so settings stored in
        // plain form can still be read.
        QCOMPARE(secrets.unprotect("plain"), QString("plain"));
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(dir.filePath("cfg/secret.key")).constData(), &st), 0);
        // The key file may be read and written by its owner alone.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(secrets.protect("same") != secrets.protect("same")); // fresh nonce each time
        QString tampered = stored;
        // Picking B when the character is already A makes sure that the text really changes. The
        // altered text must give an empty string, not garbled words.
        tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
        QCOMPARE(secrets.unprotect(tampered), QString());
        SecretProtector otherKey(dir.filePath("other.key"));
        // Another key file means another key, and a text protected with the first one reads as
        // empty.
        QCOMPARE(otherKey.unprotect(stored), QString());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
