#pragma once

#include "platform/registry.h"

#include <QString>

// Registry text helpers over the registry store, with the results of the
// Windows calls: the empty text for a key that cannot be opened, "NoEntry"
// from the second reader for a missing value, texts stored with their NUL.
class RegRW
{
public:
    explicit RegRW(RegistryStore &store)
        : m_store(store)
    {
    }

    QString RegReadString(
        RegistryStore::Root root, const QString &subKey, const QString &valueName) const;
    QString RegReadStringOrNoEntry(
        RegistryStore::Root root, const QString &subKey, const QString &valueName) const;
    bool RegWriteString(RegistryStore::Root root, const QString &subKey, const QString &valueName,
        const QString &value);
    bool RegWriteString2(RegistryStore::Root root, const QString &subKey, const QString &valueName,
        const QString &value)
    {
        return RegWriteString(root, subKey, valueName, value);
    }

private:
    QString read(RegistryStore::Root root, const QString &subKey, const QString &valueName,
        const QString &whenMissing) const;
    RegistryStore &m_store;
};
