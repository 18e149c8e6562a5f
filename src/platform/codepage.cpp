#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <vector>

namespace codepage
{
namespace
{

// One iconv descriptor per direction and thread, opened at first use: opening
// one costs far more than converting a short text.
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Characters that the target cannot hold become the replacement (as Windows'
    // best-fit conversion gives '?'); undecodable input units are skipped one by
    // one and the rest of the text goes on.
    QByteArray convert(const char *in, size_t inSize, const QByteArray &replacement, int inputUnit)
    {
        QByteArray out;
        if (!valid())
            return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.reserve(static_cast<qsizetype>(inSize) * 2 + 8);
        char *src = const_cast<char *>(in);
        size_t srcLeft = inSize;
        char buffer[4096];
        while (srcLeft > 0) {
            char *dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<qsizetype>(dst - buffer));
            if (rc != static_cast<size_t>(-1) || errno == E2BIG)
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
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        return out;
    }

private:
    iconv_t m_cd;
};

Converter &encoder()
{
    thread_local Converter c("CP932", "UTF-16LE");
    return c;
}

Converter &decoder()
{
    thread_local Converter c("UTF-16LE", "CP932");
    return c;
}

bool isAscii(const char *bytes, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<uchar>(bytes[i]) >= 0x80)
            return false;
    return true;
}

// The ANSI bytes of each UTF-16 unit outside ASCII, learnt from iconv on first
// sight: bit 31 set once known, bits 16-17 the byte count, the bytes below.
// Per-character callers (URL and form decoding) then cost a table look-up.
std::array<std::atomic<quint32>, 0x10000> unitTable;

quint32 unitEntry(char16_t unit)
{
    quint32 entry = unitTable[unit].load(std::memory_order_relaxed);
    if (entry != 0)
        return entry;
    QByteArray ansi = encoder().convert(reinterpret_cast<const char *>(&unit), 2, "?", 2);
    if (ansi.isEmpty() || ansi.size() > 2)
        ansi = "?";
    entry = 0x80000000u | (quint32(ansi.size()) << 16) | static_cast<uchar>(ansi[0]);
    if (ansi.size() == 2)
        entry = (entry & 0xFFFF0000u) | (quint32(static_cast<uchar>(ansi[0])) << 8)
            | static_cast<uchar>(ansi[1]);
    unitTable[unit].store(entry, std::memory_order_relaxed);
    return entry;
}

// CP932 decoding as iconv does it, learnt from iconv once: each byte alone, and
// each pair that starts with a lead byte. An undecodable byte becomes U+FFFD and
// decoding goes on at the next byte.
struct DecodeTable {
    static constexpr char16_t Lead = 0xFFFF; // starts a two-byte character
    std::array<char16_t, 256> single {};
    std::vector<char16_t> pairs = std::vector<char16_t>(0x10000, 0); // 0: no character

    DecodeTable()
    {
        Converter &c = decoder();
        for (int b = 0; b < 256; ++b) {
            const char one[1] = { static_cast<char>(b) };
            QByteArray out = c.convert(one, 1, QByteArray(), 1);
            if (out.size() == 2) {
                single[b] = static_cast<char16_t>(
                    static_cast<uchar>(out[0]) | (static_cast<uchar>(out[1]) << 8));
                continue;
            }
            // No character alone: a lead byte when some pair with it decodes.
            bool lead = false;
            for (int t = 0; t < 256; ++t) {
                const char two[2] = { static_cast<char>(b), static_cast<char>(t) };
                out = c.convert(two, 2, QByteArray("\0\0", 2), 1);
                if (out.size() == 2 && !(out[0] == 0 && out[1] == 0)) {
                    pairs[(b << 8) | t] = static_cast<char16_t>(
                        static_cast<uchar>(out[0]) | (static_cast<uchar>(out[1]) << 8));
                    lead = true;
                }
            }
            single[b] = lead ? Lead : char16_t(0xFFFD);
        }
    }
};

const DecodeTable &decodeTable()
{
    static const DecodeTable table;
    return table;
}

char *putEntry(char *out, quint32 entry)
{
    if (((entry >> 16) & 3) == 2)
        *out++ = static_cast<char>((entry >> 8) & 0xFF);
    *out++ = static_cast<char>(entry & 0xFF);
    return out;
}

bool isHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u < 0xDC00;
}
bool isLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u < 0xE000;
}

} // namespace

void appendAnsi(QByteArray &out, QStringView text)
{
    const qsizetype size = text.size();
    const qsizetype start = out.size();
    out.resize(start + size * 2); // at most two bytes a unit
    char *at = out.data() + start;
    const char16_t *units = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            *at++ = static_cast<char>(u);
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            // Nothing outside the BMP exists in CP932; a pair is one character.
            *at++ = '?';
            if (isHighSurrogate(u) && i + 1 < size && isLowSurrogate(units[i + 1]))
                ++i;
        } else {
            at = putEntry(at, unitEntry(u));
        }
    }
    out.truncate(at - out.constData());
}

QByteArray toAnsi(const QString &text)
{
    QByteArray out;
    appendAnsi(out, text);
    return out;
}

QString fromAnsi(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const qsizetype size = bytes.size();
    const uchar *in = reinterpret_cast<const uchar *>(bytes.constData());
    if (isAscii(bytes.constData(), size))
        return QString::fromLatin1(bytes);
    const DecodeTable &table = decodeTable();
    QString out(size, Qt::Uninitialized); // at most one unit a byte
    char16_t *at = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const uchar b = in[i];
        const char16_t single = table.single[b];
        if (single != DecodeTable::Lead) {
            *at++ = single;
            continue;
        }
        const char16_t pair = i + 1 < size ? table.pairs[(b << 8) | in[i + 1]] : 0;
        if (pair != 0) {
            *at++ = pair;
            ++i;
        } else {
            *at++ = 0xFFFD; // a lead byte without its trail byte
        }
    }
    out.truncate(at - reinterpret_cast<const char16_t *>(out.constData()));
    return out;
}

int ansiLength(const QString &text)
{
    int length = 0;
    const qsizetype size = text.size();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0x80) {
            ++length;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            ++length;
            if (isHighSurrogate(u) && i + 1 < size && isLowSurrogate(units[i + 1]))
                ++i;
        } else {
            length += static_cast<int>((unitEntry(u) >> 16) & 3);
        }
    }
    return length;
}

bool isDoubleByte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || isHighSurrogate(u) || isLowSurrogate(u))
        return false;
    return ((unitEntry(u) >> 16) & 3) == 2;
}

bool carries(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return true;
    if (isHighSurrogate(u) || isLowSurrogate(u))
        return false;
    const quint32 entry = unitEntry(u);
    const DecodeTable &table = decodeTable();
    if (((entry >> 16) & 3) == 2)
        return table.pairs[entry & 0xFFFF] == u;
    return table.single[entry & 0xFF] == u;
}

} // namespace codepage

namespace codepage
{

std::optional<char> singleByte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return static_cast<char>(u);
    if (isHighSurrogate(u) || isLowSurrogate(u))
        return '?';
    const quint32 entry = unitEntry(u);
    if (((entry >> 16) & 3) == 2)
        return std::nullopt;
    return static_cast<char>(entry & 0xFF);
}

} // namespace codepage
