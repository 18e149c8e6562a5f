#pragma once

#include "platform/routerhttp.h"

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
    // From any thread, when the program ends and waits no longer: the call in
    // progress fails at once, and so does every later one.
    virtual void abandon() = 0;
};

// The gateway is found by SSDP on the LAN (miniupnpc, bounded by discoveryMs),
// or taken from the description URL named by VANTOLO_UPNP_GATEWAY_URL. Its
// description and its SOAP answers are read by RouterHttp, bounded in size and
// time, and parsed by miniupnpc. One caller at a time.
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
    void abandon() override { m_http.abandon(); }

private:
    struct Gateway {
        QByteArray controlUrl;
        QByteArray serviceType;
    };
    class SoapAnswer;
    // The gateway's description URL: the one named in the environment, one that
    // SSDP found less than an announcement's lifetime ago, or a fresh search.
    bool withGateway(const std::function<bool(const Gateway &)> &operation);
    QByteArray discover();
    // The Internet gateway that the description at url describes.
    std::optional<Gateway> gatewayAt(const QByteArray &url);
    // One SOAP action: 0 (success), the gateway's error code, or a negative
    // miniupnpc code when there is no usable answer. answer gets the values.
    int soap(const Gateway &gateway, const char *action,
        std::initializer_list<std::pair<const char *, QByteArray>> arguments,
        SoapAnswer *answer = nullptr);
    bool connected(const Gateway &gateway);

    RouterHttp m_http;
    int m_discoveryMs;
    QByteArray m_foundUrl;
    std::chrono::steady_clock::time_point m_foundAt;
};
