#pragma once

#include "platform/filestamp.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

// A private-profile (INI) file as Windows reads and writes it: lines ended by
// CR LF, text in the ANSI code page, section and key names without regard to
// case, values read back at most 1023 bytes with surrounding blanks and one
// pair of enclosing quotes dropped.
//
// The file is parsed again only when it changed: the parse is kept with the
// file's identity, size and time stamps, and a stamp too young to tell two
// writes apart makes the next read compare the bytes. So a hand edit acts at the
// next read (within an IniReadScope, at the next scope). Every write replaces the
// file whole (temporary file of mode 0600, then rename), and a write that would
// leave the bytes as they are is skipped.
class IniFile
{
public:
    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &path() const { return m_path; }

    // The key's value, or the empty text when the file, section or key is missing.
    QString value(const QString &section, const QString &key) const;

    // Writes the key, creating file, section and key as needed. A CR or LF in the
    // value becomes a blank, so a value always stays on its one line.
    bool setValue(const QString &section, const QString &key, const QString &value);

    // Removes the section and all its keys; a missing section changes nothing.
    bool removeSection(const QString &section);

    // Changes whenever what the file holds as read changes: what is built from the
    // file may be kept while it stays.
    quint64 version() const;

    // Names of the sections in file order (for listing the recorded-file index).
    QStringList sections() const;

    // Makes the file readable by its owner only and removes temporary files that a
    // write cut short (a crash) left beside it; run where the store is opened.
    void secureAtOpen() const;

    static constexpr int MaxValueBytes = 1023;

private:
    struct Parsed;
    // A write starts from the file as it is now, so that it keeps a hand edit made
    // since the scope's check.
    enum class Check { OncePerScope, Always };
    std::shared_ptr<const Parsed> load(bool *ok, Check check = Check::OncePerScope) const;
    std::shared_ptr<const Parsed> loadFromDisk(bool *ok) const;
    bool write(const QList<QByteArray> &lines);

    QString m_path;
    QByteArray m_encodedPath;
    mutable QMutex m_mutex; // guards the cache
    mutable std::shared_ptr<const Parsed> m_cache;
    mutable FileStamp m_stamp;
    // The read scope in which the file was last compared with the disk, and its outcome.
    mutable quint64 m_checkedInScope = 0;
    mutable bool m_checkedReadable = false;
    mutable std::shared_ptr<const Parsed> m_checkedParse;
};

// While one lives on a thread, every IniFile compares itself with its file at its
// first read only: one request sees one version of each file and pays one stat for
// it, and a hand edit acts at the next scope. Scopes nest; the inner one checks anew.
class IniReadScope
{
public:
    IniReadScope();
    ~IniReadScope();
    IniReadScope(const IniReadScope &) = delete;
    IniReadScope &operator=(const IniReadScope &) = delete;

private:
    quint64 m_outer;
};
