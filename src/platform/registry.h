#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The registry stand-in: a small file-backed store of keys and values kept in
// the program folder. Keys exist on their own (a key may hold no values); a value
// holds its type and its raw bytes, as the Windows registry does.
class RegistryStore
{
public:
    enum Root { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
    static constexpr quint32 REG_SZ = 1;

    explicit RegistryStore(QString filePath);
    // The store's file in a program folder; every program of the folder shares it.
    static QString fileIn(const QString &programDir);
    static inline const QString FileName = QStringLiteral("registry.dat");

    bool keyExists(Root root, const QString &subKey) const;
    // Creates the key and every missing parent; false when the store cannot be written.
    bool createKey(Root root, const QString &subKey);
    // The raw bytes of a value, or nothing when the key or the value is missing.
    std::optional<QByteArray> queryValue(
        Root root, const QString &subKey, const QString &name) const;
    bool setValue(Root root, const QString &subKey, const QString &name, quint32 type,
        const QByteArray &data);

private:
    QString m_path;
};
