// One libFuzzer target for every reader of outside input. The first byte picks
// the reader, the rest is its input: a request as gathered from a socket, a URL
// or form text, or a settings file edited by hand.
#include "core/trimspaces.h"
#include "pages/formtext.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "web/requestparser.h"
#include "web/urldecode.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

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
    requestparser::DecBase64(request.user);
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
        formValue(form, QStringLiteral("F1"));
        formValue(text, QStringLiteral("B1"));
        if (codepage::ansiLength(form) != codepage::toAnsi(form).size())
            __builtin_trap(); // the byte count and the conversion must agree
    }
}

void readSettingsFile(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(bytes);
    }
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(
        reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0:
        parseRequest(input);
        break;
    case 1:
        decodeUrlAndForm(input);
        break;
    default:
        readSettingsFile(input);
        break;
    }
    return 0;
}
