// One libFuzzer target for every reader of outside input. The first byte picks
// the reader, the rest is its input: a request as gathered from a socket, a URL
// or form text, a page request's form as the page dispatcher reads it, a file
// edited by hand (settings, reservations, the registry stand-in, a profile), or
// an archive cut off while written.
#include "core/trimspaces.h"
#include "pages/formtext.h"
#include "platform/codepage.h"
#include "platform/encoder/asfwriter.h"
#include "platform/encoder/encoderprofile.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "recording/reservationfiles.h"
#include "web/requestparser.h"
#include "web/urldecode.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace
{

// Every part of a request that the web server reads: the gatherer fed in two
// pieces, the parser, and the decoders that the answers apply to its parts.
void parseRequest(const QByteArray &raw)
{
    RequestGatherer gatherer;
    const qsizetype half = raw.size() / 2;
    gatherer.append(raw.left(half));
    const bool complete = gatherer.append(raw.mid(half));
    if (complete != requestparser::isComplete(raw))
        __builtin_trap(); // gathering in pieces must agree with the whole
    if (!complete && raw.size() % 2 == 0)
        return; // also feed incomplete requests, half of the time
    const HttpRequest request = requestparser::parse(raw);
    requestparser::DecBase64(codepage::fromAnsi(raw));
    // What was encoded decodes to the same bytes.
    if (requestparser::DecBase64(QString::fromLatin1(raw.toBase64())) != raw)
        __builtin_trap();
    requestparser::classify(request.target, false);
    requestparser::classify(request.target, true);
    trimSpaces(request.body);
    DecodeFormValue(request.body);
    urlDecodedText(request.path);
}

void decodeUrlAndForm(const QByteArray &bytes)
{
    // Text as the request reader makes it (CP932) and as a UTF-8 path would be.
    for (const QString &text : { codepage::fromAnsi(bytes), QString::fromUtf8(bytes) }) {
        QByteArray decoded;
        URLDecode(text, decoded);
        urlDecodedText(text);
        const QString form = DecodeFormValue(text);
        formValue(text, QStringLiteral("F1"));
        formValue(FormText(text, false), QStringLiteral("B1"));
        if (codepage::ansiLength(form) != codepage::toAnsi(form).size())
            __builtin_trap(); // the byte count and the conversion must agree
    }
}

// The input as a file of the given name in a folder of the run's own.
QString fileOf(const QByteArray &bytes, const QString &name)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(bytes);
    return path;
}

// A page request as the dispatcher reads it: the first line is the target, the
// rest the body; then every page's values, for its own site and for another.
void readPageForms(const QByteArray &bytes)
{
    const QString text = codepage::fromAnsi(bytes);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    const QString target = newline < 0 ? text : text.left(newline);
    const QString body = newline < 0 ? QString() : text.mid(newline + 1);
    for (const bool crossSite : { false, true }) {
        const PageForm page
            = readPageForm({ target, body, QStringLiteral("radio:3031"), crossSite });
        const FormText &form = page.form;
        if (crossSite && !form.sent.isEmpty())
            __builtin_trap(); // another site's form is never read
        presetValues(form);
        presetValues(form, QStringLiteral("n"));
        formValue(form, QStringLiteral("set"));
        const QStringList reserves = reservesValues(form);
        const TickedFiles ticked = tickedFiles(form);
        // A list of values never outgrows the form text it was read from.
        if (reserves.size() != 19 || reserves.at(17).size() > form.sent.size()
            || ticked.names.join(QLatin1Char(',')).size() > form.sent.size()
            || ticked.names.size() != ticked.boxes.size())
            __builtin_trap();
    }
}

void readReservationFile(const QByteArray &bytes)
{
    const QString path = fileOf(bytes, QStringLiteral("reserve_day.dat"));
    bool ok = false;
    for (const QString &line : reservations::readLines(path, &ok)) {
        if (const auto day = reservations::readDayLine(line)) {
            reservations::readDateTime(day->start);
            reservations::readDateTime(day->end);
            reservations::presetOfStationCode(day->station);
        }
        if (const auto week = reservations::readWeekLine(line))
            reservations::readDateTime(QStringLiteral("2026/1/1 ") + week->start);
        reservations::startFieldContains(line, QStringLiteral("2026/"));
    }
    if (!ok)
        __builtin_trap(); // the file was just written
    reservations::changeStamp(path);
}

void readRegistryFile(const QByteArray &bytes)
{
    RegistryStore store(fileOf(bytes, QStringLiteral("registry.dat")));
    const QString key = QStringLiteral("Software\\Vantolo\\Options");
    store.keyExists(RegistryStore::HKEY_LOCAL_MACHINE, key);
    store.queryValue(RegistryStore::HKEY_CLASSES_ROOT, QStringLiteral(".mp3"), QString());
    // A written value reads back as written, whatever else the file holds.
    if (store.setValue(RegistryStore::HKEY_CURRENT_USER, key, QStringLiteral("Path"),
            RegistryStore::REG_SZ, "C:\\radio")
        && store.queryValue(RegistryStore::HKEY_CURRENT_USER, key.toUpper(), QStringLiteral("path"))
            != QByteArray("C:\\radio"))
        __builtin_trap();
}

void readProfileFile(const QByteArray &bytes)
{
    const auto profile
        = encoderprofiles::readProfileFile(fileOf(bytes, QStringLiteral("custom.prx")));
    if (profile
        && (profile->name.isEmpty() || profile->bitRate <= 0 || profile->channels < 1
            || profile->channels > 2 || profile->sampleRate < 8000 || profile->sampleRate > 48000))
        __builtin_trap(); // a profile out of range is refused
}

void readSettingsFile(const QByteArray &bytes)
{
    const QString path = fileOf(bytes, QStringLiteral("setting.ini"));
    IniFile ini(path);
    const QStringList sections = ini.sections();
    for (const QString &section : sections.mid(0, 4))
        ini.value(section, QStringLiteral("Name"));
    if (ini.value(QStringLiteral("WebServer"), QStringLiteral("Port")).toUtf8().size() > 3 * 1023)
        __builtin_trap(); // a value is cut at 1023 bytes
    // A written key reads back as written, whatever else the file holds.
    if (ini.setValue(QStringLiteral("Station"), QStringLiteral("Current"), QStringLiteral("FM3"))
        && ini.value(QStringLiteral("station"), QStringLiteral("CURRENT")) != QLatin1String("FM3"))
        __builtin_trap();
}

// An archive cut off while written, as the encoder mends it, and a stream
// header as the broadcast marks it.
void mendAsfFile(const QByteArray &bytes)
{
    QByteArray header = bytes;
    if (AsfWriter::markAsBroadcast(header) && header.size() != bytes.size())
        __builtin_trap(); // marking sets fields, never the size
    const QString path = fileOf(bytes, QStringLiteral("cut.wma"));
    const bool mended = AsfWriter::endAtLastWholePacket(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray after = file.readAll();
    // A mend only cuts and rewrites the header; a file it refuses stays as it was.
    if (mended ? after.size() > bytes.size() : after != bytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(
        reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    // Seeds keep their reader: new readers only ever go at the end of the list.
    static constexpr void (*readers[])(const QByteArray &)
        = { parseRequest, decodeUrlAndForm, readSettingsFile, readPageForms, readReservationFile,
              readRegistryFile, readProfileFile, mendAsfFile };
    readers[data[0] % std::size(readers)](input);
    return 0;
}
