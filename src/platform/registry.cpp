#include "platform/registry.h"

#include "platform/wholefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// File format: one line per entry, fields separated by TAB, UTF-8 text.
//   K <root> <key path>                       a key
//   V <root> <key path> <name> <type> <hex>   a value
// Key paths and names match without regard to case, as on Windows.
namespace
{

struct Entry {
    QByteArray kind;
    QString root, key, name;
    quint32 type = 0;
    QByteArray data;
};

QString rootName(RegistryStore::Root root)
{
    switch (root) {
    case RegistryStore::HKEY_CLASSES_ROOT:
        return QStringLiteral("HKCR");
    case RegistryStore::HKEY_CURRENT_USER:
        return QStringLiteral("HKCU");
    case RegistryStore::HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKLM");
    }
    return {};
}

QString normalKey(const QString &subKey)
{
    QString k = subKey;
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QList<Entry> load(const QString &path)
{
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        QList<QByteArray> f = line.split('\t');
        if (f.size() >= 3 && f[0] == "K") {
            entries.append({ "K", QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), {}, 0, {} });
        } else if (f.size() >= 6 && f[0] == "V") {
            entries.append({ "V", QString::fromUtf8(f[1]), QString::fromUtf8(f[2]),
                QString::fromUtf8(f[3]), f[4].toUInt(), QByteArray::fromHex(f[5]) });
        }
    }
    return entries;
}

bool save(const QString &path, const QList<Entry> &entries)
{
    QByteArray bytes;
    for (const Entry &e : entries) {
        bytes += e.kind + '\t' + e.root.toUtf8() + '\t' + e.key.toUtf8();
        if (e.kind == "V")
            bytes += '\t' + e.name.toUtf8() + '\t' + QByteArray::number(e.type) + '\t'
                + e.data.toHex();
        bytes += '\n';
    }
    // Under the write lock: a temporary file left now is one that a crash left.
    wholefile::removeLeftovers(path);
    return wholefile::replace(path, bytes, 0644);
}

bool hasKey(const QList<Entry> &entries, const QString &root, const QString &key)
{
    for (const Entry &e : entries)
        if (e.kind == "K" && e.root == root && same(e.key, key))
            return true;
    return false;
}

// Adds the key and every missing parent; true when one was missing.
bool addKeys(QList<Entry> &entries, const QString &root, const QString &key)
{
    bool added = false;
    const QStringList levels = key.split(QLatin1Char('\\'));
    for (int i = 1; i <= levels.size(); ++i) {
        const QString prefix = levels.mid(0, i).join(QLatin1Char('\\'));
        if (!hasKey(entries, root, prefix)) {
            entries.append({ "K", root, prefix, {}, 0, {} });
            added = true;
        }
    }
    return added;
}

// The store's file locked for one read-modify-write, so that the program and
// Codalia writing at the same moment do not lose one another's change. The lock
// is on the file itself; a writer that waited while the file was replaced locks
// the new one.
class WriteLock
{
public:
    explicit WriteLock(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        for (;;) {
            m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (m_fd < 0)
                return;
            int locked;
            do
                locked = ::flock(m_fd, LOCK_EX);
            while (locked != 0 && errno == EINTR);
            struct stat held {
            }, now {};
            if (locked == 0 && ::fstat(m_fd, &held) == 0 && ::stat(name.constData(), &now) == 0
                && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
                return;
            ::close(m_fd);
            m_fd = -1;
            if (locked != 0)
                return;
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool validKey(const QString &key)
{
    // A path with an empty level ("a\\b") cannot be opened or created.
    return !key.contains(QLatin1String("\\\\")) && !key.startsWith(QLatin1Char('\\'))
        && !key.contains(QLatin1Char('\t')) && !key.contains(QLatin1Char('\n'));
}

} // namespace

RegistryStore::RegistryStore(QString filePath)
    : m_path(std::move(filePath))
{
}

QString RegistryStore::fileIn(const QString &programDir)
{
    return programDir + QLatin1Char('/') + FileName;
}

bool RegistryStore::keyExists(Root root, const QString &subKey) const
{
    QString key = normalKey(subKey);
    if (key.isEmpty())
        return true; // the root itself
    return hasKey(load(m_path), rootName(root), key);
}

bool RegistryStore::createKey(Root root, const QString &subKey)
{
    const QString key = normalKey(subKey);
    if (!validKey(key))
        return false;
    if (key.isEmpty())
        return true;
    const WriteLock lock(m_path);
    if (!lock.held())
        return false;
    QList<Entry> entries = load(m_path);
    return !addKeys(entries, rootName(root), key) || save(m_path, entries);
}

std::optional<QByteArray> RegistryStore::queryValue(
    Root root, const QString &subKey, const QString &name) const
{
    QString r = rootName(root), key = normalKey(subKey);
    for (const Entry &e : load(m_path))
        if (e.kind == "V" && e.root == r && same(e.key, key) && same(e.name, name))
            return e.data;
    return std::nullopt;
}

bool RegistryStore::setValue(
    Root root, const QString &subKey, const QString &name, quint32 type, const QByteArray &data)
{
    const QString key = normalKey(subKey);
    if (name.contains(QLatin1Char('\t')) || name.contains(QLatin1Char('\n')) || !validKey(key))
        return false;
    const WriteLock lock(m_path);
    if (!lock.held())
        return false;
    QList<Entry> entries = load(m_path);
    const QString r = rootName(root);
    if (!key.isEmpty())
        addKeys(entries, r, key);
    for (Entry &e : entries) {
        if (e.kind == "V" && e.root == r && same(e.key, key) && same(e.name, name)) {
            e.type = type;
            e.data = data;
            return save(m_path, entries);
        }
    }
    entries.append({ "V", r, key, name, type, data });
    return save(m_path, entries);
}
