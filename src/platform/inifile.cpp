#include "platform/inifile.h"

#include "platform/codepage.h"
#include "platform/wholefile.h"

#include <QFile>
#include <QHash>

#include <atomic>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmed(const QByteArray &bytes)
{
    qsizetype begin = 0, end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}

// The section name of a "[name]" line; nothing for any other line.
std::optional<QByteArray> sectionName(const QByteArray &line)
{
    QByteArray t = trimmed(line);
    if (!t.startsWith('['))
        return std::nullopt;
    qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    return trimmed(t.mid(1, close - 1));
}

// The form in which names are compared: without regard to case.
QString nameKey(const QString &name)
{
    return name.toCaseFolded();
}

// Cuts ANSI bytes to at most max bytes without splitting a double-byte character.
QByteArray cutAnsi(const QByteArray &bytes, int max)
{
    if (bytes.size() <= max)
        return bytes;
    int i = 0;
    while (i < max) {
        auto c = static_cast<uchar>(bytes[i]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        int width = lead ? 2 : 1;
        if (i + width > max)
            break;
        i += width;
    }
    return bytes.left(i);
}

QString oneLine(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

QByteArray fileBytes(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    bytes.reserve(size);
    for (const QByteArray &line : lines) {
        bytes.append(line);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

// A key's value as read back: blanks and one pair of enclosing quotes dropped,
// at most MaxValueBytes, up to a NUL.
QString readValue(const QByteArray &line)
{
    QByteArray raw = trimmed(line.mid(line.indexOf('=') + 1));
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    raw = cutAnsi(raw, IniFile::MaxValueBytes);
    qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    return codepage::fromAnsi(raw);
}

// Names compared without regard to case. Each spelling met in the file also maps
// straight to its entry, so that a lookup spelled as stored folds nothing.
template <typename T> class NameIndex
{
public:
    // Keeps the first entry of each name, as Windows finds it; a later spelling of a
    // known name maps to that first entry. False when the name was known.
    bool insert(const QString &spelling, const T &entry)
    {
        const QString folded = nameKey(spelling);
        auto it = m_folded.constFind(folded);
        if (it == m_folded.constEnd()) {
            it = m_folded.insert(folded, entry);
            m_spelled.insert(spelling, entry);
            return true;
        }
        m_spelled.insert(spelling, *it);
        return false;
    }
    const T *find(const QString &name) const
    {
        auto it = m_spelled.constFind(name);
        if (it != m_spelled.constEnd())
            return &*it;
        it = m_folded.constFind(nameKey(name));
        return it == m_folded.constEnd() ? nullptr : &*it;
    }

private:
    QHash<QString, T> m_folded;
    QHash<QString, T> m_spelled;
};

quint64 nextVersion()
{
    static std::atomic<quint64> last { 0 };
    return ++last;
}

} // namespace

// The file as read, split into lines, with an index of its first section of each
// name and the first key of each name in that section (as Windows finds them).
struct IniFile::Parsed {
    struct Key {
        qsizetype line = -1;
        QString value; // as read back
    };
    struct Section {
        qsizetype header = -1; // line index of "[name]"
        qsizetype end = -1; // one past the last line that belongs to the section
        NameIndex<Key> keys;
    };

    QByteArray raw;
    QList<QByteArray> lines;
    QList<Section> sectionList;
    NameIndex<qsizetype> sectionIndex;
    QStringList names; // every section header, in file order
    quint64 version = nextVersion(); // one number for each parse
    bool canonical = false; // the bytes are exactly what a rewrite of the lines gives

    explicit Parsed(QByteArray bytes = {})
        : raw(std::move(bytes))
    {
        lines = raw.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray &line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
        Section *current = nullptr;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (std::optional<QByteArray> name = sectionName(lines[i])) {
                if (current)
                    current->end = i;
                current = nullptr;
                const QString text = codepage::fromAnsi(*name);
                names.append(text);
                if (sectionIndex.insert(text, sectionList.size())) {
                    sectionList.append(Section { i, lines.size(), {} });
                    current = &sectionList.last();
                }
                continue;
            }
            if (!current)
                continue;
            const qsizetype eq = lines[i].indexOf('=');
            if (eq < 0)
                continue;
            current->keys.insert(
                codepage::fromAnsi(trimmed(lines[i].left(eq))), Key { i, readValue(lines[i]) });
        }
        canonical = fileBytes(lines) == raw;
    }

    const Section *section(const QString &name) const
    {
        const qsizetype *index = sectionIndex.find(name);
        return index ? &sectionList[*index] : nullptr;
    }
};

namespace
{
std::atomic<quint64> lastReadScope { 0 };
thread_local quint64 currentReadScope = 0; // 0: no scope, every read checks the file
} // namespace

IniReadScope::IniReadScope()
    : m_outer(currentReadScope)
{
    currentReadScope = ++lastReadScope;
}

IniReadScope::~IniReadScope()
{
    currentReadScope = m_outer;
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
    , m_encodedPath(QFile::encodeName(m_path))
{
}

IniFile::~IniFile() = default;

std::shared_ptr<const IniFile::Parsed> IniFile::load(bool *ok, Check check) const
{
    QMutexLocker lock(&m_mutex);
    const quint64 scope = currentReadScope;
    if (check == Check::Always || scope == 0 || scope != m_checkedInScope) {
        m_checkedParse = loadFromDisk(&m_checkedReadable);
        m_checkedInScope = scope;
    }
    if (ok)
        *ok = m_checkedReadable;
    return m_checkedParse;
}

// Called with the mutex held.
std::shared_ptr<const IniFile::Parsed> IniFile::loadFromDisk(bool *ok) const
{
    static const auto empty = std::make_shared<const Parsed>();
    auto result = [ok](bool readable, std::shared_ptr<const Parsed> parsed) {
        if (ok)
            *ok = readable;
        return parsed;
    };
    const QByteArray &name = m_encodedPath;
    struct stat st {
    };
    if (::stat(name.constData(), &st) != 0)
        return result(errno == ENOENT, empty);
    const FileStamp current = FileStamp::of(st);
    if (m_cache && current == m_stamp && current.trusted())
        return result(true, m_cache);

    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result(errno == ENOENT, empty);
    // The stamp is taken before the bytes, so a change while reading shows next time.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result(false, empty);
    }
    QByteArray raw;
    raw.reserve(st.st_size);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return result(false, empty);
        }
        if (n == 0)
            break;
        raw.append(buffer, n);
    }
    ::close(fd);
    m_stamp = FileStamp::of(st);
    if (!m_cache || m_cache->raw != raw)
        m_cache = std::make_shared<const Parsed>(std::move(raw));
    return result(true, m_cache);
}

bool IniFile::write(const QList<QByteArray> &lines)
{
    QByteArray bytes = fileBytes(lines);
    struct stat st {
    };
    // Mode 0600: the settings hold the web password.
    if (!wholefile::replace(m_path, bytes, 0600, &st))
        return false;
    QMutexLocker lock(&m_mutex);
    m_cache = std::make_shared<const Parsed>(std::move(bytes));
    m_stamp = st.st_ino != 0 ? FileStamp::of(st) : FileStamp {};
    // What this scope reads next is what was just written.
    m_checkedParse = m_cache;
    m_checkedReadable = true;
    return true;
}

quint64 IniFile::version() const
{
    return load(nullptr)->version;
}

QString IniFile::value(const QString &section, const QString &key) const
{
    const std::shared_ptr<const Parsed> parsed = load(nullptr);
    const Parsed::Section *span = parsed->section(section);
    if (!span)
        return {};
    const Parsed::Key *found = span->keys.find(key);
    return found ? found->value : QString();
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    bool ok = false;
    const std::shared_ptr<const Parsed> parsed = load(&ok, Check::Always);
    if (!ok)
        return false;
    QList<QByteArray> lines = parsed->lines;
    const QByteArray ansiValue = codepage::toAnsi(oneLine(value));
    const QByteArray entry = codepage::toAnsi(oneLine(key)) + '=' + ansiValue;
    const Parsed::Section *span = parsed->section(section);
    if (!span) {
        lines.append('[' + codepage::toAnsi(oneLine(section)) + ']');
        lines.append(entry);
    } else if (const Parsed::Key *found = span->keys.find(key)) {
        const qsizetype at = found->line;
        // The stored key keeps its spelling; only the value is replaced.
        const QByteArray line = lines[at].left(lines[at].indexOf('=') + 1) + ansiValue;
        if (parsed->canonical && line == lines[at])
            return true; // stored already, byte for byte
        lines[at] = line;
    } else {
        // A new key goes after the section's last non-blank line.
        qsizetype lastKey = span->header;
        for (qsizetype i = span->header + 1; i < span->end; ++i)
            if (!trimmed(lines[i]).isEmpty())
                lastKey = i;
        lines.insert(lastKey + 1, entry);
    }
    if (fileBytes(lines) == parsed->raw)
        return true; // stored already, byte for byte
    return write(lines);
}

bool IniFile::removeSection(const QString &section)
{
    bool ok = false;
    const std::shared_ptr<const Parsed> parsed = load(&ok, Check::Always);
    if (!ok)
        return false;
    const Parsed::Section *span = parsed->section(section);
    if (!span)
        return true;
    QList<QByteArray> lines = parsed->lines;
    lines.remove(span->header, span->end - span->header);
    return write(lines);
}

QStringList IniFile::sections() const
{
    return load(nullptr)->names;
}

void IniFile::secureAtOpen() const
{
    const QByteArray target = wholefile::replacedPath(m_path);
    struct stat st {
    };
    if (::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 0077) != 0)
        ::chmod(target.constData(), 0600);
    wholefile::removeLeftovers(m_path);
}
