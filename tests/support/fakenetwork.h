// A fake router and fake network interfaces.
#pragma once

#include "platform/netinterfaces.h"
#include "platform/upnp.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <mutex>

// An in-memory router. Called on the program's router thread, so every member
// is read and written under the lock; tests use the accessors.
class FakeRouter : public UPnPNat
{
public:
    bool add(long externalPort, const QString &protocol, long internalPort,
        const QString &internalClient, const QString &description) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("add %1").arg(externalPort));
        if (!m_reachable || m_refused.contains(externalPort))
            return false;
        removeEntry(externalPort, protocol);
        m_table.append({ description, externalPort, protocol, internalPort, internalClient });
        return true;
    }
    bool remove(long externalPort, const QString &protocol) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("remove %1").arg(externalPort));
        return m_reachable && removeEntry(externalPort, protocol);
    }
    std::optional<QList<PortMappingEntry>> mappings() override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("list"));
        if (!m_reachable || m_listFailures > 0) {
            --m_listFailures;
            return std::nullopt;
        }
        return m_table;
    }
    // Its calls never wait, so there is nothing to give up.
    void abandon() override { }

    // The router as someone else leaves it.
    void setTable(const QList<PortMappingEntry> &table)
    {
        std::lock_guard lock(m_mutex);
        m_table = table;
    }
    QList<PortMappingEntry> table()
    {
        std::lock_guard lock(m_mutex);
        return m_table;
    }
    // "add <port>", "remove <port>" and "list", in the order the router saw them.
    QStringList calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void setReachable(bool reachable)
    {
        std::lock_guard lock(m_mutex);
        m_reachable = reachable;
    }
    void refusePort(long port)
    {
        std::lock_guard lock(m_mutex);
        m_refused.insert(port);
    }
    // The next n list requests fail.
    void failLists(int n)
    {
        std::lock_guard lock(m_mutex);
        m_listFailures = n;
    }

private:
    bool removeEntry(long externalPort, const QString &protocol)
    {
        for (qsizetype i = 0; i < m_table.size(); ++i) {
            if (m_table[i].externalPort == externalPort && m_table[i].protocol == protocol) {
                m_table.removeAt(i);
                return true;
            }
        }
        return false;
    }

    std::mutex m_mutex;
    QList<PortMappingEntry> m_table;
    QStringList m_calls;
    QSet<long> m_refused;
    bool m_reachable = true;
    int m_listFailures = 0;
};

// Adapter and address lists as a test sets them.
class FakeNetworkInterfaces : public NetworkInterfaces
{
public:
    // Adapter records holding these address texts, NUL-padded as the system gives them.
    void setAdapters(const QStringList &addresses)
    {
        QList<QByteArray> records;
        for (const QString &a : addresses)
            records.append(a.toLatin1().leftJustified(16, '\0'));
        adapters = records;
    }
    // Address table rows from dotted texts.
    void setTable(const QStringList &addresses)
    {
        QList<QByteArray> rows;
        for (const QString &a : addresses) {
            QByteArray row;
            for (const QString &part : a.split(QLatin1Char('.')))
                row.append(static_cast<char>(part.toInt()));
            rows.append(row);
        }
        table = rows;
    }
    std::optional<QList<QByteArray>> adapterAddresses() override { return adapters; }
    std::optional<QList<QByteArray>> addressTable() override { return table; }

    std::optional<QList<QByteArray>> adapters = QList<QByteArray>();
    std::optional<QList<QByteArray>> table = QList<QByteArray>();
};
