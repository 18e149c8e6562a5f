#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The network adapters and the local IPv4 addresses, in the system's order.
class NetworkInterfaces
{
public:
    virtual ~NetworkInterfaces() = default;
    // One entry per adapter: the text of its first IPv4 address as the adapter
    // record holds it (NUL-padded), "0.0.0.0" for an adapter without one.
    // nullopt when the adapters cannot be enumerated.
    virtual std::optional<QList<QByteArray>> adapterAddresses() = 0;
    // Every local IPv4 address, loopback included: 4 bytes each in network
    // order. nullopt when the table cannot be read.
    virtual std::optional<QList<QByteArray>> addressTable() = 0;
};

// getifaddrs: adapters are the interfaces other than loopback, in the order in
// which they first appear.
class SystemNetworkInterfaces : public NetworkInterfaces
{
public:
    std::optional<QList<QByteArray>> adapterAddresses() override;
    std::optional<QList<QByteArray>> addressTable() override;
};
