#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A private-profile (INI) file as Windows reads and writes it: lines ended by
// CR LF, text in the ANSI code page, section and key names without regard to
// case, values read back at most 1023 bytes with surrounding blanks and one
// pair of enclosing quotes dropped. Nothing is cached: every call reads the
// file, and every write replaces the file whole (temporary file and rename).
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The key's value, or the empty text when the file, section or key is missing.
    QString value(const QString &section, const QString &key) const;

    // Writes the key, creating file, section and key as needed. A CR or LF in the
    // value becomes a blank, so a value always stays on its one line.
    bool setValue(const QString &section, const QString &key, const QString &value);

    // Removes the section and all its keys; a missing section changes nothing.
    bool removeSection(const QString &section);

    // Names of the sections in file order (for listing the recorded-file index).
    QStringList sections() const;

    static constexpr int MaxValueBytes = 1023;

private:
    QList<QByteArray> readLines(bool *ok = nullptr) const;
    bool writeLines(const QList<QByteArray> &lines) const;

    QString m_path;
};
