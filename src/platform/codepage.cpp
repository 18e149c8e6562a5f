#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace codepage
{
namespace
{

// One conversion through iconv. Characters that the target cannot hold become
// '?' (as Windows' best-fit conversion does for unmappable text); undecodable
// input bytes become U+FFFD / '?' and the rest of the text goes on.
QByteArray convert(const char *to, const char *from, const QByteArray &in,
    const QByteArray &replacement, int inputUnit)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buffer[4096];
    while (srcLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one input unit and put a replacement in its place.
        out.append(replacement);
        size_t skip = std::min<size_t>(static_cast<size_t>(inputUnit), srcLeft);
        if (inputUnit == 2 && srcLeft >= 4) {
            // A UTF-16 surrogate pair is one character.
            ushort unit = static_cast<uchar>(src[0]) | (static_cast<uchar>(src[1]) << 8);
            if (unit >= 0xD800 && unit < 0xDC00)
                skip = 4;
        }
        src += skip;
        srcLeft -= skip;
    }
    char *dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<qsizetype>(dst - buffer));
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray toAnsi(const QString &text)
{
    if (text.isEmpty())
        return {};
    QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return convert("CP932", "UTF-16LE", utf16, QByteArray("?"), 2);
}

QString fromAnsi(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QByteArray fffd("\xFD\xFF", 2);
    QByteArray utf16 = convert("UTF-16LE", "CP932", bytes, fffd, 1);
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

int ansiLength(const QString &text)
{
    return static_cast<int>(toAnsi(text).size());
}

bool isDoubleByte(QChar ch)
{
    return toAnsi(QString(ch)).size() == 2;
}

} // namespace codepage
