#include "platform/upnp.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <QByteArray>

#include <cstdlib>

namespace
{

// How long a gateway found by SSDP is used without searching again: the
// announcement lifetime that common gateways give (max-age).
constexpr auto FoundUrlLifetime = std::chrono::seconds(120);
// End of the mapping list (713 SpecifiedArrayIndexInvalid; some gateways say 714).
constexpr int EndOfList = 713;
constexpr int EndOfListAlt = 714;
// A gateway that never ends its list is not answering sensibly.
constexpr int MaxEntries = 4096;

QByteArray portText(long port)
{
    return QByteArray::number(static_cast<qlonglong>(port));
}

} // namespace

struct MiniUPnPNat::Gateway {
    const char *controlUrl;
    const char *serviceType;
};

QByteArray MiniUPnPNat::discover()
{
    static const char *const deviceTypes[] = {
        "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
        "urn:schemas-upnp-org:service:WANIPConnection:1",
        "urn:schemas-upnp-org:service:WANPPPConnection:1",
        "upnp:rootdevice",
        nullptr,
    };
    int error = 0;
    // All searches go out at once and the answers are collected for one
    // discovery period, so the whole search takes about discoveryMs.
    UPNPDev *devices = upnpDiscoverDevices(
        deviceTypes, m_discoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error, 1);
    if (!devices)
        return {};
    UPNPUrls urls {};
    IGDdatas data {};
    char lanAddress[64] = {};
    const int found = UPNP_GetValidIGD(devices, &urls, &data, lanAddress, sizeof lanAddress);
    QByteArray url;
    // 1: a connected gateway, 2: a gateway that reports itself not connected.
    if ((found == 1 || found == 2) && urls.rootdescURL)
        url = urls.rootdescURL;
    FreeUPNPUrls(&urls);
    freeUPNPDevlist(devices);
    return url;
}

bool MiniUPnPNat::withGateway(const std::function<bool(const Gateway &)> &operation)
{
    const char *named = std::getenv("VANTOLO_UPNP_GATEWAY_URL");
    QByteArray url = named ? QByteArray(named) : QByteArray();
    bool remembered = false;
    if (url.isEmpty()) {
        if (!m_foundUrl.isEmpty()
            && std::chrono::steady_clock::now() - m_foundAt < FoundUrlLifetime) {
            url = m_foundUrl;
            remembered = true;
        } else {
            m_foundUrl.clear();
            url = discover();
            if (url.isEmpty())
                return false;
            m_foundUrl = url;
            m_foundAt = std::chrono::steady_clock::now();
        }
    }
    UPNPUrls urls {};
    IGDdatas data {};
    char lanAddress[64] = {};
    int ok = UPNP_GetIGDFromUrl(url.constData(), &urls, &data, lanAddress, sizeof lanAddress);
    if (!ok && remembered) {
        // The gateway moved or restarted since it was found: search again.
        FreeUPNPUrls(&urls);
        urls = {};
        data = {};
        m_foundUrl.clear();
        url = discover();
        if (url.isEmpty())
            return false;
        m_foundUrl = url;
        m_foundAt = std::chrono::steady_clock::now();
        ok = UPNP_GetIGDFromUrl(url.constData(), &urls, &data, lanAddress, sizeof lanAddress);
    }
    bool result = false;
    if (ok && urls.controlURL && data.first.servicetype[0] != '\0')
        result = operation(Gateway { urls.controlURL, data.first.servicetype });
    FreeUPNPUrls(&urls);
    return result;
}

bool MiniUPnPNat::add(long externalPort, const QString &protocol, long internalPort,
    const QString &internalClient, const QString &description)
{
    const QByteArray external = portText(externalPort);
    const QByteArray internal = portText(internalPort);
    const QByteArray client = internalClient.toUtf8();
    const QByteArray desc = description.toUtf8();
    const QByteArray proto = protocol.toUtf8();
    return withGateway([&](const Gateway &gateway) {
        return UPNP_AddPortMapping(gateway.controlUrl, gateway.serviceType, external.constData(),
                   internal.constData(), client.constData(), desc.constData(), proto.constData(),
                   nullptr, "0")
            == UPNPCOMMAND_SUCCESS;
    });
}

bool MiniUPnPNat::remove(long externalPort, const QString &protocol)
{
    const QByteArray external = portText(externalPort);
    const QByteArray proto = protocol.toUtf8();
    return withGateway([&](const Gateway &gateway) {
        return UPNP_DeletePortMapping(gateway.controlUrl, gateway.serviceType, external.constData(),
                   proto.constData(), nullptr)
            == UPNPCOMMAND_SUCCESS;
    });
}

std::optional<QList<PortMappingEntry>> MiniUPnPNat::mappings()
{
    QList<PortMappingEntry> entries;
    const bool ok = withGateway([&](const Gateway &gateway) {
        for (int index = 0; index < MaxEntries; ++index) {
            char externalPort[6] = {};
            char internalClient[16] = {};
            char internalPort[6] = {};
            char protocol[4] = {};
            char description[80] = {};
            char enabled[4] = {};
            char remoteHost[64] = {};
            char duration[16] = {};
            const int r = UPNP_GetGenericPortMappingEntry(gateway.controlUrl, gateway.serviceType,
                QByteArray::number(index).constData(), externalPort, internalClient, internalPort,
                protocol, description, enabled, remoteHost, duration);
            if (r == EndOfList || r == EndOfListAlt)
                return true;
            if (r != UPNPCOMMAND_SUCCESS)
                return false;
            PortMappingEntry entry;
            entry.description = QString::fromUtf8(description);
            entry.externalPort = std::atol(externalPort);
            entry.protocol = QString::fromUtf8(protocol);
            entry.internalPort = std::atol(internalPort);
            entry.internalClient = QString::fromUtf8(internalClient);
            entries.append(entry);
        }
        return false;
    });
    if (!ok)
        return std::nullopt;
    return entries;
}
