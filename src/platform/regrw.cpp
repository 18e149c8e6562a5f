/*
 * Stores and reads registry texts as code page bytes, converting them through codepage. Both
 * readers share read() and differ only in what they give for a missing value; the writer creates
 * the key before it sets the value.
 */
#include "platform/regrw.h"

#include "platform/codepage.h"

namespace
{
constexpr int ReadBufferBytes = 1024;
}

QString RegRW::read(RegistryStore::Root root, const QString &subKey, const QString &valueName,
    const QString &whenMissing) const
{
    if (!m_store.keyExists(root, subKey))
        return {};
    std::optional<QByteArray> data = m_store.queryValue(root, subKey, valueName);
    // Data too long for the buffer counts as missing: 1024 bytes still pass, 1025 do not.
    if (!data || data->size() > ReadBufferBytes)
        return whenMissing;
    QByteArray bytes = *data;
    // The text ends at the first NUL; without one, all bytes count.
    qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return codepage::fromAnsi(bytes);
}

QString RegRW::RegReadString(
    RegistryStore::Root root, const QString &subKey, const QString &valueName) const
{
    return read(root, subKey, valueName, QString());
}

QString RegRW::RegReadStringOrNoEntry(
    RegistryStore::Root root, const QString &subKey, const QString &valueName) const
{
    return read(root, subKey, valueName, QStringLiteral("NoEntry"));
}

bool RegRW::RegWriteString(
    RegistryStore::Root root, const QString &subKey, const QString &valueName, const QString &value)
{
    if (!m_store.createKey(root, subKey))
        return false;
    return m_store.setValue(
        root, subKey, valueName, RegistryStore::REG_SZ, codepage::toAnsi(value) + '\0');
}
