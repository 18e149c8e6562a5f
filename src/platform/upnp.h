#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// One static port mapping as the router reports it.
struct PortMappingEntry {
    QString description;
    long externalPort = 0;
    QString protocol;
    long internalPort = 0;
    QString internalClient;
};

// The router's static port-mapping collection over UPnP. Each call finds the
// Internet gateway device and performs one operation; every failure (no
// gateway, a refusal, a transport error) is reported as false or nullopt.
// The calls block while the gateway is found and answers, so callers run them
// off the window thread.
class UPnPNat
{
public:
    virtual ~UPnPNat() = default;
    // An enabled mapping without lease time.
    virtual bool add(long externalPort, const QString &protocol, long internalPort,
        const QString &internalClient, const QString &description)
        = 0;
    virtual bool remove(long externalPort, const QString &protocol) = 0;
    // Every mapping in the gateway's order; nullopt on any failure.
    virtual std::optional<QList<PortMappingEntry>> mappings() = 0;
};

// miniupnpc: the gateway is found by SSDP on the LAN (bounded by discoveryMs),
// or taken from the description URL named by VANTOLO_UPNP_GATEWAY_URL. One
// caller at a time.
class MiniUPnPNat : public UPnPNat
{
public:
    explicit MiniUPnPNat(int discoveryMs = 2000)
        : m_discoveryMs(discoveryMs)
    {
    }
    bool add(long externalPort, const QString &protocol, long internalPort,
        const QString &internalClient, const QString &description) override;
    bool remove(long externalPort, const QString &protocol) override;
    std::optional<QList<PortMappingEntry>> mappings() override;

private:
    struct Gateway;
    // The gateway's description URL: the one named in the environment, one that
    // SSDP found less than an announcement's lifetime ago, or a fresh search.
    bool withGateway(const std::function<bool(const Gateway &)> &operation);
    QByteArray discover();

    int m_discoveryMs;
    QByteArray m_foundUrl;
    std::chrono::steady_clock::time_point m_foundAt;
};
