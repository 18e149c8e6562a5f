// The INI settings store, the registry, OS version, system folder and protected secrets.
#include "core/environment.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "support/fakes.h"

#include <QFile>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace
{
// Opens without the Text flag, so line ends come back as stored and CRLF can be compared byte for
// byte. A file that cannot be opened reads as empty, which then shows up as a failed comparison in
// the caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// WriteOnly truncates a file that exists but keeps it the same file, so this acts like a hand edit
// in place. The destructor closes the file, so the bytes can be read by others as soon as the
// function returns.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}
// The mask drops the file type and keeps the permission bits together with setuid, setgid and
// sticky, so comparing with 0600 also rules those out. A path that cannot be examined gives 0,
// which matches none of the modes expected here. For a link, the mode is that of its target.
unsigned modeOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}
} // namespace

// Test functions that need files make their own TestProgram or QTemporaryDir, and a function with
// a _data partner runs once per row, so each row starts from a fresh folder. The stores are driven
// through their calls and then checked twice where it matters: by reading back, and by looking at
// the bytes, modes or inode on disk.
class TestSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void codepageRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("ansi");
        QTest::newRow("ascii") << "AM1" << QByteArray("AM1");
        QTest::newRow("kanji") << "放送中" << QByteArray("\x95\xfa\x91\x97\x92\x86");
        QTest::newRow("ideographic space") << "　" << QByteArray("\x81\x40");
        // Code page 932 maps 81 60 to U+FF5E, whereas plain Shift_JIS tables give the wave dash
        // U+301C. A converter built on the latter would fail this row in both directions.
        QTest::newRow("fullwidth tilde") << "～" << QByteArray("\x81\x60");
        QTest::newRow("halfwidth kana") << "ｱ" << QByteArray("\xb1");
    }
    void codepageRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, ansi);
        QCOMPARE(codepage::toAnsi(text), ansi);
        QCOMPARE(codepage::fromAnsi(ansi), text);
        // The length counts encoded bytes, not characters: the three kanji of the second row give
        // 6, the halfwidth kana gives 1.
        QCOMPARE(codepage::ansiLength(text), ansi.size());
    }

    // In the last expected value the literal is split before the b, because a hex escape takes in
    // every hex digit that follows and would otherwise swallow it.
    void doubleByteTest()
    {
        QVERIFY(codepage::isDoubleByte(QChar(0x653E))); // 放
        QVERIFY(!codepage::isDoubleByte(QLatin1Char('A')));
        QVERIFY(!codepage::isDoubleByte(QChar(0xFF71))); // halfwidth ｱ is one byte
        // The emoji is two UTF-16 units but one character, so it must become one question mark;
        // converting unit by unit would give two.
        QCOMPARE(codepage::toAnsi(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
        // A lone surrogate is one unmappable character; what follows it stays.
        QCOMPARE(codepage::toAnsi(QString(QChar(0xD800)) + "放b"),
            QByteArray("?\x95\xfa"
                       "b"));
    }

    void missingReadsEmpty()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        QCOMPARE(ini.GetIni("Setup", "Initialize"), QString());
        ini.PutIni("Setup", "Initialize", "1");
        QCOMPARE(ini.GetIni("Setup", "Other"), QString());
        QCOMPARE(ini.GetIni("Nowhere", "Initialize"), QString());
        // Reads that find nothing leave no trace: after the three misses the file holds just the
        // one entry that was written.
        QCOMPARE(readAll(p.path("setting.ini")), QByteArray("[Setup]\r\nInitialize=1\r\n"));
    }

    void namesIgnoreCase()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        ini.PutIni("WebServer", "Port", "3031");
        QCOMPARE(ini.GetIni("Webserver", "Port"), QString("3031"));
        // The write finds the existing entry despite the other spelling and changes its value
        // only. The names in the file keep the spelling of the first write, and no second section
        // or key appears.
        ini.PutIni("WEBSERVER", "PORT", "8080");
        QCOMPARE(readAll(p.path("setting.ini")), QByteArray("[WebServer]\r\nPort=8080\r\n"));
        QCOMPARE(ini.GetIni("webserver", "port"), QString("8080"));
    }

    // Of sections and keys that differ in case only, the first is the one read and
    // written, however the name is spelled.
    void firstOfEachNameCounts()
    {
        TestProgram p;
        writeAll(p.path("setting.ini"), "[a]\r\nk=1\r\n[A]\r\nk=2\r\nK=3\r\n[b]\r\nx=1\r\nX=2\r\n");
        IniEdit &ini = p.context->ini;
        // An exact match has no priority: "A" and "K" are spelled just as in the line K=3, yet the
        // answer is 1, from the first section [a] and its first key k.
        QCOMPARE(ini.GetIni("A", "K"), QString("1"));
        QCOMPARE(ini.GetIni("a", "k"), QString("1"));
        QCOMPARE(ini.GetIni("B", "X"), QString("1"));
        ini.PutIni("A", "K", "9");
        ini.PutIni("b", "X", "8");
        // The later duplicates are written back as they were. Merging or dropping them would
        // change text the user may have put there by hand.
        QCOMPARE(readAll(p.path("setting.ini")),
            QByteArray("[a]\r\nk=9\r\n[A]\r\nk=2\r\nK=3\r\n[b]\r\nx=8\r\nX=2\r\n"));
    }

    // Within one read scope (one request) a file is checked once: a hand edit shows
    // at the next scope. A write starts from the file as it is, keeping such an edit,
    // and is read back at once.
    void readScopeChecksOnce()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        const QString path = p.path("setting.ini");
        writeAll(path, "[Station]\r\nCurrent=FM1\r\n");
        {
            const IniReadScope scope;
            QCOMPARE(ini.GetIni("Station", "Current"), QString("FM1"));
            writeAll(path, "[Station]\r\nCurrent=FM2\r\n");
            QCOMPARE(ini.GetIni("Station", "Current"), QString("FM1"));
            {
                // A nested scope is a scope of its own and checks the file again, so FM2 shows
                // here although the outer scope has already answered FM1.
                const IniReadScope inner;
                QCOMPARE(ini.GetIni("Station", "Current"), QString("FM2"));
            }
            writeAll(path, "[Station]\r\nCurrent=FM3\r\n");
            // The outer scope last saw an older text. Writing from that text would put back the
            // old station and lose FM3, so the write has to read the file again first, even inside
            // a scope.
            ini.PutIni("Station", "Next", "AM1");
            QCOMPARE(ini.GetIni("Station", "Next"), QString("AM1"));
            QCOMPARE(ini.GetIni("Station", "Current"), QString("FM3"));
            writeAll(path, "[Station]\r\nCurrent=FM4\r\n");
        }
        const IniReadScope next;
        QCOMPARE(ini.GetIni("Station", "Current"), QString("FM4"));
        // The last hand edit replaced the whole file and so dropped Next. An empty answer shows
        // that the store does not bring back a key it remembers writing once the file no longer
        // has it.
        QCOMPARE(ini.GetIni("Station", "Next"), QString());
    }

    void layoutOfNewKeysAndSections()
    {
        TestProgram p;
        writeAll(p.path("setting.ini"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
        IniEdit &ini = p.context->ini;
        // A new key goes after the last key of its section and before the blank line that ends it,
        // so z=3 follows x. A new section goes at the end of the file without a blank line before
        // it, and a changed key stays where it is.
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
        // Blanks around the key and the value go first, then one pair of matching quotes: the text
        // after the equals sign, two blanks, "5" and two more blanks, ends as 5.
        QTest::newRow("quoted and blanks") << QByteArray("Before =  \"5\"  ") << "5";
        QTest::newRow("single quotes") << QByteArray("Before='5'") << "5";
        // Quotes are removed only as a pair; a single one is part of the value.
        QTest::newRow("one quote kept") << QByteArray("Before=\"5") << "\"5";
        QTest::newRow("tab around") << QByteArray("Before=\t7\t") << "7";
        // With the line end that the test adds, the LF ends the entry and the CRLF after it makes
        // an empty line, so the file mixes both kinds of line end.
        QTest::newRow("LF only line") << QByteArray("Before=9\n") << "9";
        // The line is split at its first equals sign, and later ones belong to the value.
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
        QCOMPARE(p.context->ini.GetIni("S", "K"), QString(1023, QLatin1Char('x')));
        // A cut never splits a double-byte character.
        p.context->ini.PutIni("S", "J", "a" + QString(600, QChar(0x653E)));
        // The limit counts encoded bytes, not characters: 1 for the a and 511 times 2 for the
        // kanji make 1023, out of the 1201 bytes given.
        QCOMPARE(p.context->ini.GetIni("S", "J"), "a" + QString(511, QChar(0x653E)));
    }

    void lineBreaksStayOnOneLine()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        ini.PutIni("Station-1", "Name", "a\r\n[Evil]\r\nx=1\nb");
        // Each CR and each LF becomes one blank, so a CRLF leaves two and the lone LF one. Left as
        // they were, the breaks would let a station name start a section of its own.
        QCOMPARE(ini.GetIni("Station-1", "Name"), QString("a  [Evil]  x=1 b"));
        QCOMPARE(ini.GetIni("Evil", "x"), QString());
        QCOMPARE(p.context->ini.settingFile().sections(), QStringList { "Station-1" });
    }

    void writeToUnwritableFolderLeavesNothing()
    {
        IniFile ini("/nonexistent-folder/setting.ini");
        QVERIFY(!ini.setValue("A", "b", "c"));
        // A failed write must not live on in memory: the value reads as empty, in step with the
        // false result, so a caller never sees a setting that is not on disk.
        QCOMPARE(ini.value("A", "b"), QString());
    }

    void recordedIndex()
    {
        TestProgram p;
        IniEdit &ini = p.context->ini;
        // The final .wma is dropped where it follows .mp3, and kept where it is the only
        // extension, as the next check shows.
        QCOMPARE(IniEdit::recordedSectionName("2026-12-17_10h00m__FM1.mp3.wma"),
            QString("2026-12-17_10h00m__FM1.mp3"));
        QCOMPARE(IniEdit::recordedSectionName("2026-12-17_10h00m__FM1.wma"),
            QString("2026-12-17_10h00m__FM1.wma"));
        ini.PutRecordedIni("a.wma", "Start", "2026/12/17 10:00");
        ini.PutRecordedIni("a.wma", "Title", "朝");
        ini.PutRecordedIni("b.wma", "Start", "2026/12/17 11:00");
        // Deleting ignores case as reading does, and takes the whole section with both its keys.
        QVERIFY(ini.DeleteRecordedSection("A.WMA"));
        QCOMPARE(ini.GetRecordedIni("a.wma", "Start"), QString());
        QCOMPARE(ini.GetRecordedIni("a.wma", "Title"), QString());
        QCOMPARE(ini.GetRecordedIni("b.wma", "Start"), QString("2026/12/17 11:00"));
        // Removing a section that does not exist counts as success, so callers need not ask first
        // whether it is there.
        QVERIFY(ini.DeleteRecordedSection("missing"));
        // The header of the deleted section is gone too, and no blank line is left in its place.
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
        QCOMPARE(reg.RegReadString(root, key, ""), QString());
        // RegReadStringOrNoEntry tells a missing key from a missing value: without the key it
        // gives an empty string, with the key but no value it gives "NoEntry". RegReadString gives
        // an empty string in both cases.
        QCOMPARE(reg.RegReadStringOrNoEntry(root, key, ""), QString());
        QVERIFY(p.context->registryStore.createKey(root, key));
        QCOMPARE(reg.RegReadString(root, key, ""), QString());
        QCOMPARE(reg.RegReadStringOrNoEntry(root, key, ""), QString("NoEntry"));
        QVERIFY(reg.RegWriteString(root, key, "", "5"));
        // Strings are stored with their terminating zero, so "5" takes two bytes.
        QCOMPARE(*p.context->registryStore.queryValue(root, key, ""), QByteArray("5\0", 2));
        QCOMPARE(reg.RegReadString(root, key, ""), QString("5"));
        // An empty string is stored as the single terminating zero. The value therefore exists,
        // and RegReadStringOrNoEntry below returns an empty string and not "NoEntry". The query in
        // between uses other letter case for both key and value name, which must not matter.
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

    // The program and Codalia rewrite the store's file whole, possibly at the same
    // moment: each read-modify-write is taken whole, so neither loses a value.
    void registryWritersLoseNothing()
    {
        // Each thread opens its own RegistryStore on the same path, so the two share nothing but
        // the file, much as two processes would. Every write by one side falls between writes of
        // the other, and a rewrite from an outdated copy would drop values.
        QTemporaryDir dir;
        const QString path = RegistryStore::fileIn(dir.path());
        constexpr int Values = 150;
        std::atomic<int> failed = 0;
        const auto writer = [&](const QString &key) {
            RegistryStore store(path);
            for (int i = 0; i < Values; ++i)
                if (!store.setValue(RegistryStore::HKEY_CLASSES_ROOT, key, QString::number(i),
                        RegistryStore::REG_SZ, QByteArray::number(i)))
                    ++failed;
        };
        std::thread first(writer, QStringLiteral("Program\\Values"));
        std::thread second(writer, QStringLiteral("Codalia\\Values"));
        // Both threads are joined before anything is compared. A failed QCOMPARE returns from the
        // function at once, and destroying a std::thread that is still joinable ends the program.
        first.join();
        second.join();
        QCOMPARE(failed.load(), 0);
        // A new store reads the file itself, so all 300 values must be on disk and not just in a
        // writer's memory.
        const RegistryStore store(path);
        for (const QString key : { "Program\\Values", "Codalia\\Values" })
            for (int i = 0; i < Values; ++i)
                QCOMPARE(
                    store.queryValue(RegistryStore::HKEY_CLASSES_ROOT, key, QString::number(i)),
                    std::optional<QByteArray>(QByteArray::number(i)));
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
        // XP x64 reports version 5.2, the same as Server 2003, so the two cannot be told apart by
        // these numbers.
        QTest::newRow("XP x64") << 2u << 5u << 2u << "2003";
        QTest::newRow("Vista") << 2u << 6u << 0u << "VISTA";
        QTest::newRow("Windows 7") << 2u << 6u << 1u << "VISTA";
        // A major version above 6 gets no class: the result is empty, not the newest known name.
        QTest::newRow("Windows 10") << 2u << 10u << 0u << "";
        // The version alone would give VISTA, as in the Windows 7 row; the platform id is what
        // makes the result empty.
        QTest::newRow("Linux") << 0u << 6u << 1u << "";
    }
    void osClass()
    {
        QFETCH(unsigned, platformId);
        QFETCH(unsigned, major);
        QFETCH(unsigned, minor);
        FakeOsVersion os;
        os.record = { major, minor, 7601, platformId };
        // QTEST compares with the "expected" column of the current row itself, which is why that
        // column is not fetched above.
        QTEST(environment::GetOSVersion(os), "expected");
    }

    void osClassFailures()
    {
        FakeOsVersion os;
        os.record = { 6, 1, 0, 2 };
        os.succeeds = false;
        QCOMPARE(environment::GetOSVersion(os), QString());
        // succeeds is still false here, so an exception counts before the plain failure: the first
        // gives "Failed", the second an empty string.
        os.raises = true;
        QCOMPARE(environment::GetOSVersion(os), QString("Failed"));
        SystemOsVersion thisSystem;
        QCOMPARE(environment::GetOSVersion(thisSystem), QString());
    }

    void mediaPlayerTest()
    {
        TestProgram p;
        QCOMPARE(environment::GetSystemDir(p.dir.path()), QString());
        // Without a system folder there is nothing to look in, and the test counts as passed. Only
        // a folder that exists but lacks wmp.dll gives false.
        QVERIFY(environment::IsWmpInstalled(p.dir.path())); // no system folder: test passes
        QDir(p.dir.path()).mkdir("system");
        QVERIFY(!environment::IsWmpInstalled(p.dir.path()));
        // The content is no real library: the presence of the file is enough.
        writeAll(p.path("system/wmp.dll"), "x");
        QVERIFY(environment::IsWmpInstalled(p.dir.path()));
    }

    void digDir()
    {
        QTemporaryDir dir;
        const QString deep = dir.filePath("a/b/c");
        QVERIFY(environment::DigDir(deep));
        QVERIFY(QFileInfo(deep).isDir());
        // A folder that already exists is a success, also with a slash at the end, so the call can
        // be repeated freely.
        QVERIFY(environment::DigDir(deep + "/"));
        QVERIFY(environment::DigDir(dir.filePath("x/y/")));
        QVERIFY(QFileInfo(dir.filePath("x/y")).isDir());
        writeAll(dir.filePath("file"), "x");
        // A plain file in the middle of the path cannot become a folder, so the call fails.
        QVERIFY(!environment::DigDir(dir.filePath("file/sub")));
    }

    void protectedSecrets()
    {
        QTemporaryDir dir;
        const QString keyFile = dir.filePath("cfg/Vantolo/secret.key");
        SecretProtector secrets(keyFile);
        // Neither the key nor its folders exist yet; the first protect makes them, with the
        // owner-only modes checked further down.
        const QString stored = secrets.protect("パス word").value_or(QString());
        QVERIFY(SecretProtector::isProtected(stored));
        QVERIFY(!stored.contains("word"));
        QCOMPARE(secrets.unprotect(stored), std::optional<QString>("パス word"));
        // Text without the mark of a protected value comes back unchanged, so a password stored as
        // plain text still reads. An empty one stays empty and is not an error.
        QCOMPARE(secrets.unprotect("plain"), std::optional<QString>("plain"));
        QCOMPARE(secrets.unprotect(""), std::optional<QString>(""));
        QCOMPARE(modeOf(keyFile), 0600u);
        QCOMPARE(modeOf(dir.filePath("cfg/Vantolo")), 0700u);
        QVERIFY(secrets.protect("same") != secrets.protect("same")); // fresh nonce each time
    }

    // Every way a stored password can become unreadable fails, distinctly from
    // an empty password, and storing a password afterwards makes a sound key again.
    void unreadableSecrets_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("key missing") << "remove";
        QTest::newRow("other key") << "replace";
        QTest::newRow("key cut short") << "truncate";
        QTest::newRow("key readable by group") << "chmod 640";
        QTest::newRow("key readable by all") << "chmod 604";
        QTest::newRow("key folder open to others") << "folder 755";
        QTest::newRow("value changed") << "tamper";
        QTest::newRow("value cut short") << "cut value";
        QTest::newRow("key is a link") << "symlink";
    }
    void unreadableSecrets()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString folder = dir.filePath("cfg/Vantolo");
        const QString keyFile = folder + "/secret.key";
        SecretProtector secrets(keyFile);
        QString stored = secrets.protect("secret").value_or(QString());
        QVERIFY(secrets.unprotect(stored).has_value());
        const QByteArray key = readAll(keyFile);

        if (damage == "remove") {
            QVERIFY(QFile::remove(keyFile));
        } else if (damage == "replace") {
            QVERIFY(QFile::remove(keyFile));
            // The new key comes from a separate protector, while secrets has already worked with
            // the old one. It must go back to the file at each use, or it would still read the old
            // value.
            QVERIFY(SecretProtector(keyFile).protect("x").has_value()); // a new key
        } else if (damage == "truncate") {
            QVERIFY(QFile::resize(keyFile, 16));
        } else if (damage.startsWith("chmod")) {
            // The mode is taken from the row's text: mid(6) skips "chmod " and the rest is read in
            // base 8, so "chmod 640" gives 0640.
            QCOMPARE(::chmod(QFile::encodeName(keyFile), damage.mid(6).toUInt(nullptr, 8)), 0);
        } else if (damage == "folder 755") {
            // The key file keeps its mode 0600, so the open folder alone must be enough to refuse
            // the key.
            QCOMPARE(::chmod(QFile::encodeName(folder), 0755), 0);
        } else if (damage == "tamper") {
            // An A is replaced by B and anything else by A, so the character differs whatever it
            // was; writing a fixed letter could leave the value intact by chance.
            stored[10] = stored[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        } else if (damage == "cut value") {
            stored.chop(8);
        } else if (damage == "symlink") {
            // The target has the right bytes and mode 0600, so the only thing wrong with the key
            // is that it is reached through a link.
            writeAll(dir.filePath("elsewhere.key"), key);
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath("elsewhere.key")), 0600), 0);
            QVERIFY(QFile::remove(keyFile));
            QVERIFY(QFile::link(dir.filePath("elsewhere.key"), keyFile));
        }
        QCOMPARE(secrets.unprotect(stored), std::nullopt);

        // Entering the password again stores it under a sound key.
        const std::optional<QString> again = secrets.protect("secret");
        QVERIFY(again.has_value());
        QCOMPARE(secrets.unprotect(*again), std::optional<QString>("secret"));
        // For the rows that loosened a mode, this shows that protect also brings the key and its
        // folder back to owner-only access.
        QCOMPARE(modeOf(keyFile), 0600u);
        QCOMPARE(modeOf(folder), 0700u);
    }

    // A FIFO put where the key goes is no key, and reading it does not block: a
    // blocked start-up would ignore even a request to end. Should the read block,
    // a writer frees it after a minute and the test fails instead of hanging.
    void keyThatIsAFifo()
    {
        QTemporaryDir dir;
        const QString keyFile = dir.filePath("cfg/Vantolo/secret.key");
        SecretProtector secrets(keyFile);
        const std::optional<QString> stored = secrets.protect("secret");
        QVERIFY(stored.has_value());
        QVERIFY(QFile::remove(keyFile));
        const QByteArray fifo = QFile::encodeName(keyFile);
        // The FIFO gets the mode of a proper key, so it has to be refused for its type and not for
        // its permissions.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

        std::atomic<bool> done = false;
        std::atomic<bool> freed = false;
        std::thread watchdog([&] {
            // Up to 600 waits of 100 ms make the minute; looking at done in each round lets the
            // thread end soon after the read returns.
            for (int i = 0; i < 600 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (done)
                return;
            freed = true;
            // With O_NONBLOCK, opening for writing fails at once when nobody is reading, so the
            // watchdog cannot get stuck itself. If a reader is waiting, opening and closing gives
            // it the end of the file.
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        const std::optional<QString> plain = secrets.unprotect(*stored);
        done = true;
        // The join comes before the checks, since a failed check would return while the thread is
        // still using the local variables.
        watchdog.join();
        QVERIFY(!freed);
        QCOMPARE(plain, std::nullopt);

        // Storing again replaces the FIFO by a sound key.
        const std::optional<QString> again = secrets.protect("secret");
        QVERIFY(again.has_value());
        QCOMPARE(secrets.unprotect(*again), std::optional<QString>("secret"));
        QCOMPARE(modeOf(keyFile), 0600u);
    }

    // Where no key can be made, nothing is protected (and nothing pretends to be).
    void keyThatCannotBeMade_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("key folder is a file") << "cfg/Vantolo";
        QTest::newRow("configuration folder is a file") << "cfg";
        // The slash at the end marks the blocker as a folder to create; rows without it put a
        // plain file at that path.
        QTest::newRow("key is a folder") << "cfg/Vantolo/secret.key/";
    }
    void keyThatCannotBeMade()
    {
        QFETCH(QString, blocker);
        QTemporaryDir dir;
        const QString keyFile = dir.filePath("cfg/Vantolo/secret.key");
        if (blocker.endsWith('/'))
            QVERIFY(QDir().mkpath(dir.filePath(blocker)));
        else {
            // Only the parent folders are made here, so that the blocker itself can be a file: for
            // "cfg/Vantolo" that is cfg, for "cfg" just the temporary folder.
            QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(blocker)).absolutePath()));
            writeAll(dir.filePath(blocker), "x");
            QVERIFY(QFileInfo(dir.filePath(blocker)).isFile());
        }
        // The result is no value at all, not the plain text handed back, so a caller cannot store
        // the password unprotected by mistake.
        QCOMPARE(SecretProtector(keyFile).protect("secret"), std::nullopt);
    }

    // A hand edit acts at the next read although the parse is kept: also edits
    // in place, of the same size, faster than any time stamp can tell apart.
    void handEditsActAtNextRead_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("written in place") << true;
        QTest::newRow("replaced by rename, old stamp") << false;
    }
    void handEditsActAtNextRead()
    {
        QFETCH(bool, inPlace);
        TestProgram p;
        IniEdit &ini = p.context->ini;
        const QString path = p.path("setting.ini");
        ini.PutIni("WebServer", "Port", "1000");
        for (int i = 1; i <= 20; ++i) {
            // Each round reads what the round before wrote: 1000 at i = 1, from PutIni, then 1001,
            // up to 1020 after the loop. The read also makes the store keep a parse that the next
            // edit must outdate. No IniReadScope is held, so each read has to check the file.
            QCOMPARE(ini.GetIni("WebServer", "Port"), QString::number(1000 + i - 1));
            const QByteArray bytes = "[WebServer]\r\nPort=" + QByteArray::number(1000 + i) + "\r\n";
            if (inPlace) {
                writeAll(path, bytes);
            } else {
                // Same size, same old modification time, new file.
                writeAll(path + ".new", bytes);
                // From the second round on, the new file has the same size and modification time
                // as the one it replaces, so a check of those two alone would miss the edit.
                const timespec old[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path + ".new"), old, 0), 0);
                QCOMPARE(::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)), 0);
            }
        }
        QCOMPARE(ini.GetIni("webserver", "port"), QString("1020"));
    }

    // A write of what is stored already leaves the file alone; otherwise the file
    // holds exactly what a full rewrite gives.
    void unchangedWriteIsSkipped_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("rewritten");
        const QByteArray stored = "[Station]\r\nCurrent=FM3\r\n";
        QTest::newRow("same value") << stored << "FM3" << stored << false;
        QTest::newRow("other value")
            << stored << "AM1" << QByteArray("[Station]\r\nCurrent=AM1\r\n") << true;
        QTest::newRow("same value, LF lines")
            << QByteArray("[Station]\nCurrent=FM3\n") << "FM3" << stored << true;
        QTest::newRow("same value, no last line end")
            << QByteArray("[Station]\r\nCurrent=FM3") << "FM3" << stored << true;
        QTest::newRow("quoted value written plain")
            << QByteArray("[Station]\r\nCurrent=\"FM3\"\r\n") << "FM3" << stored << true;
    }
    void unchangedWriteIsSkipped()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QFETCH(bool, rewritten);
        TestProgram p;
        const QString path = p.path("setting.ini");
        writeAll(path, before);
        struct stat was {
        };
        QCOMPARE(::stat(QFile::encodeName(path), &was), 0);
        p.context->ini.put(settings::CurrentStation, value);
        struct stat now {
        };
        QCOMPARE(::stat(QFile::encodeName(path), &now), 0);
        QCOMPARE(readAll(path), after);
        // A rewrite puts a new file in place of the old one, so the inode number tells whether one
        // took place even where the bytes are the same. Time stamps could be too coarse for that.
        QCOMPARE(now.st_ino != was.st_ino, rewritten);
    }

    // The store holds the web password: its files and the temporary file of a
    // write are the owner's only, and a write cut short leaves nothing at the next start.
    void filesAreTheOwnersOnly()
    {
        // With this mask an ordinary new file would get mode 0644, so 0600 below must come from
        // the store and not from a strict mask of whoever runs the tests. The mask belongs to the
        // whole process and is put back at the end.
        const mode_t oldMask = ::umask(022);
        TestProgram p;
        p.context->ini.PutIni("Auth", "Pass", "x");
        p.context->ini.PutRecordedIni("a.wma", "Title", "t");
        QCOMPARE(modeOf(p.path("setting.ini")), 0600u);
        QCOMPARE(modeOf(p.path("recorded.ini")), 0600u);

        // Left by a crash mid-write, by a write still running, and the user's own file.
        writeAll(p.path("setting.ini.tmp-a1B2c3"), "[Auth]\r\nPass=x\r\n");
        writeAll(p.path("recorded.ini.tmp-Zz9Yy8"), "[a.wma]\r\n");
        writeAll(p.path("setting.ini.tmp-live00"), "[Auth]\r\n");
        writeAll(p.path("setting.ini.bak"), "[Auth]\r\n");
        QFile live(p.path("setting.ini.tmp-live00"));
        QVERIFY(live.open(QIODevice::ReadOnly));
        // The lock marks the temporary file as one still being written. It belongs to this open
        // descriptor, so live has to stay open until the checks are done, and it holds against
        // other descriptors even in the same process.
        QCOMPARE(::flock(live.handle(), LOCK_EX), 0);
        QCOMPARE(::chmod(QFile::encodeName(p.path("setting.ini")), 0644), 0);

        // A second context over the same folder stands for the next start: it removes abandoned
        // temporary files and narrows the mode of setting.ini, loosened just above, without
        // touching its content.
        AppContext reopened(p.dir.path(), {});
        QVERIFY(!QFile::exists(p.path("setting.ini.tmp-a1B2c3")));
        QVERIFY(!QFile::exists(p.path("recorded.ini.tmp-Zz9Yy8")));
        QVERIFY(QFile::exists(p.path("setting.ini.tmp-live00")));
        // Only names with the temporary pattern are cleared away; a copy the user made beside the
        // settings stays.
        QVERIFY(QFile::exists(p.path("setting.ini.bak")));
        QCOMPARE(modeOf(p.path("setting.ini")), 0600u);
        QCOMPARE(reopened.ini.GetIni("Auth", "Pass"), QString("x"));
        ::umask(oldMask);
    }
};

// The guiless main provides an application object without a display, so the tests also run where
// there is no screen.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
