/*
 * Walks the system's interface list in two ways, each time on a fresh list that a holder object
 * frees on return. One walk merges the entries of an interface into one fixed-width address text
 * and skips loopback; the other collects the raw IPv4 addresses, loopback included. Both give
 * nullopt when the list cannot be had.
 */
#include "platform/netinterfaces.h"

#include <QStringList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace
{

// The address text field of an adapter record: 16 bytes, NUL-padded.
constexpr int AddressTextSize = 16;

class InterfaceList
{
public:
    InterfaceList() { m_ok = getifaddrs(&m_list) == 0; }
    ~InterfaceList()
    {
        // After a failed getifaddrs there is no list to free.
        if (m_ok)
            freeifaddrs(m_list);
    }
    // A copy would free the same list a second time.
    InterfaceList(const InterfaceList &) = delete;
    InterfaceList &operator=(const InterfaceList &) = delete;
    bool ok() const { return m_ok; }
    const ifaddrs *first() const { return m_list; }

private:
    ifaddrs *m_list = nullptr;
    bool m_ok = false;
};

const in_addr *ipv4Of(const ifaddrs *entry)
{
    // An entry may have no address at all, and other families have another layout than
    // sockaddr_in.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
        return nullptr;
    return &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr;
}

} // namespace

std::optional<QList<QByteArray>> SystemNetworkInterfaces::adapterAddresses()
{
    InterfaceList list;
    if (!list.ok())
        return std::nullopt;
    QStringList names;
    QList<QByteArray> addresses;
    QList<bool> hasAddress;
    for (const ifaddrs *entry = list.first(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        // getifaddrs gives an entry per address, so an interface with an IPv4 and an IPv6 address
        // comes twice; the name makes them one adapter.
        qsizetype index = names.indexOf(name);
        if (index < 0) {
            names.append(name);
            addresses.append(QByteArray("0.0.0.0").leftJustified(AddressTextSize, '\0'));
            hasAddress.append(false);
            index = names.size() - 1;
        }
        const in_addr *address = ipv4Of(entry);
        // The first IPv4 address wins; later ones of the same adapter are passed over.
        if (!address || hasAddress[index])
            continue;
        char text[AddressTextSize] = {};
        if (!inet_ntop(AF_INET, address, text, sizeof text))
            return std::nullopt;
        addresses[index] = QByteArray(text, sizeof text);
        hasAddress[index] = true;
    }
    return addresses;
}

std::optional<QList<QByteArray>> SystemNetworkInterfaces::addressTable()
{
    InterfaceList list;
    if (!list.ok())
        return std::nullopt;
    QList<QByteArray> rows;
    for (const ifaddrs *entry = list.first(); entry; entry = entry->ifa_next) {
        // s_addr is already in network order, so its bytes are copied unconverted.
        if (const in_addr *address = ipv4Of(entry))
            rows.append(QByteArray(reinterpret_cast<const char *>(&address->s_addr), 4));
    }
    return rows;
}
