#include "platform/inifile.h"

#include "platform/codepage.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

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

bool sameName(const QByteArray &stored, const QString &wanted)
{
    return codepage::fromAnsi(stored).compare(wanted, Qt::CaseInsensitive) == 0;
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

struct SectionSpan {
    qsizetype header = -1; // line index of "[name]"
    qsizetype end = -1; // one past the last line that belongs to the section
    qsizetype lastKey = -1; // last non-blank line of the section
};

SectionSpan findSection(const QList<QByteArray> &lines, const QString &section)
{
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::optional<QByteArray> name = sectionName(lines[i]);
        if (!name)
            continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section)) {
            span.header = i;
            span.lastKey = i;
        }
    }
    if (span.header >= 0)
        span.end = lines.size();
    return span;
}

void markLastKeys(const QList<QByteArray> &lines, SectionSpan &span)
{
    for (qsizetype i = span.header + 1; i < span.end; ++i)
        if (!trimmed(lines[i]).isEmpty())
            span.lastKey = i;
}

qsizetype findKey(const QList<QByteArray> &lines, const SectionSpan &span, const QString &key)
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        qsizetype eq = lines[i].indexOf('=');
        if (eq < 0)
            continue;
        if (sameName(trimmed(lines[i].left(eq)), key))
            return i;
    }
    return -1;
}

QString oneLine(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QList<QByteArray> IniFile::readLines(bool *ok) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = !file.exists();
        return {};
    }
    if (ok)
        *ok = true;
    QByteArray all = file.readAll();
    QList<QByteArray> lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

bool IniFile::writeLines(const QList<QByteArray> &lines) const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : lines) {
        file.write(line);
        file.write("\r\n", 2);
    }
    return file.commit();
}

QString IniFile::value(const QString &section, const QString &key) const
{
    QList<QByteArray> lines = readLines();
    SectionSpan span = findSection(lines, section);
    if (span.header < 0)
        return {};
    qsizetype at = findKey(lines, span, key);
    if (at < 0)
        return {};
    const QByteArray &line = lines[at];
    QByteArray raw = trimmed(line.mid(line.indexOf('=') + 1));
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.mid(1, raw.size() - 2);
    raw = cutAnsi(raw, MaxValueBytes);
    qsizetype nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    return codepage::fromAnsi(raw);
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    bool ok = false;
    QList<QByteArray> lines = readLines(&ok);
    if (!ok)
        return false;
    QByteArray ansiValue = codepage::toAnsi(oneLine(value));
    QByteArray entry = codepage::toAnsi(oneLine(key)) + '=' + ansiValue;
    SectionSpan span = findSection(lines, section);
    if (span.header < 0) {
        lines.append('[' + codepage::toAnsi(oneLine(section)) + ']');
        lines.append(entry);
    } else if (qsizetype at = findKey(lines, span, key); at >= 0) {
        // The stored key keeps its spelling; only the value is replaced.
        lines[at] = lines[at].left(lines[at].indexOf('=') + 1) + ansiValue;
    } else {
        markLastKeys(lines, span);
        lines.insert(span.lastKey + 1, entry);
    }
    return writeLines(lines);
}

bool IniFile::removeSection(const QString &section)
{
    bool ok = false;
    QList<QByteArray> lines = readLines(&ok);
    if (!ok)
        return false;
    SectionSpan span = findSection(lines, section);
    if (span.header < 0)
        return true;
    lines.remove(span.header, span.end - span.header);
    return writeLines(lines);
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const QByteArray &line : readLines()) {
        if (std::optional<QByteArray> name = sectionName(line))
            names.append(codepage::fromAnsi(*name));
    }
    return names;
}
