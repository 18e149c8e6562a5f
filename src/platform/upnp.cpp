/*
 * Runs port-mapping operations on the LAN's Internet gateway as SOAP requests. add, remove and
 * mappings each hand a lambda to withGateway, which settles on a description URL, has gatewayAt
 * turn it into a control URL and service type, and then runs the lambda. The lambda sends its
 * actions through soap, where success, gateway errors and transport failures all become one int.
 * The found URL and its time stay in the object between calls without a lock, while the
 * description is read anew for each operation.
 */
#include "platform/upnp.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnpreplyparse.h>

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
// Devices whose description is read after a search; any LAN host may answer it.
constexpr int MaxDevicesLooked = 8;

const char *const CommonInterfaceConfig = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1";

QByteArray portText(long port)
{
    return QByteArray::number(static_cast<qlonglong>(port));
}

// The values stand between tags and not inside attributes, so quotation marks can stay as they
// are.
QByteArray xmlEscaped(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// A SOAP answer's elements by name, as miniupnpc parses them.
class MiniUPnPNat::SoapAnswer
{
public:
    SoapAnswer() = default;
    // Parsing allocates the list of values on the heap; an answer that was never parsed has
    // nothing to free.
    ~SoapAnswer()
    {
        if (m_parsed)
            ClearNameValueList(&m_data);
    }
    // A copy would point to the same list, and both destructors would free it.
    SoapAnswer(const SoapAnswer &) = delete;
    SoapAnswer &operator=(const SoapAnswer &) = delete;

    void parse(const QByteArray &body)
    {
        ParseNameValue(body.constData(), int(body.size()), &m_data);
        m_parsed = true;
    }
    // The pointer leads into the parsed list, so it must not outlive this object. Null means that
    // the element is absent or that nothing was parsed yet.
    const char *value(const char *name)
    {
        return m_parsed ? GetValueFromNameValueList(&m_data, name) : nullptr;
    }
    // An absent element gives a null string, from which toLong in mappings makes 0.
    QString text(const char *name)
    {
        const char *v = value(name);
        return v ? QString::fromUtf8(v) : QString();
    }

private:
    NameValueParserData m_data {};
    bool m_parsed = false;
};

std::optional<MiniUPnPNat::Gateway> MiniUPnPNat::gatewayAt(const QByteArray &url)
{
    const std::optional<RouterHttp::Answer> description = m_http.get(url);
    if (!description || description->status < 200 || description->status > 299)
        return std::nullopt;
    IGDdatas data {};
    parserootdesc(description->body.constData(), int(description->body.size()), &data);
    // Other root devices answer the search too. Only a description with exactly this interface
    // service and a first connection service counts as a gateway.
    if (qstrcmp(data.CIF.servicetype, CommonInterfaceConfig) != 0
        || data.first.servicetype[0] == '\0')
        return std::nullopt;
    UPNPUrls urls {};
    GetUPNPUrls(&urls, &data, url.constData(), 0);
    std::optional<Gateway> gateway;
    if (urls.controlURL && urls.controlURL[0] != '\0')
        gateway = Gateway { urls.controlURL, data.first.servicetype };
    // Gateway holds its own copies of both strings, so what GetUPNPUrls allocated can be released
    // here.
    FreeUPNPUrls(&urls);
    return gateway;
}

int MiniUPnPNat::soap(const Gateway &gateway, const char *action,
    std::initializer_list<std::pair<const char *, QByteArray>> arguments, SoapAnswer *answer)
{
    QByteArray body = "<?xml version=\"1.0\"?>\r\n"
                      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                      "<s:Body><u:"
        + QByteArray(action) + " xmlns:u=\"" + gateway.serviceType + "\">";
    // The arguments go out in the order the caller lists them, and UPnP expects the order of the
    // action's definition, so keep it when changing a list. Only the values are escaped; the names
    // are literals.
    for (const auto &[name, value] : arguments)
        body += '<' + QByteArray(name) + '>' + xmlEscaped(value) + "</" + name + '>';
    body += "</u:" + QByteArray(action) + "></s:Body></s:Envelope>\r\n";
    const std::optional<RouterHttp::Answer> reply
        = m_http.post(gateway.controlUrl, gateway.serviceType + '#' + action, body);
    if (!reply)
        return UPNPCOMMAND_HTTP_ERROR;
    // Takes the answer when the caller wants no values, because the error code must be looked up
    // in any case.
    SoapAnswer own;
    SoapAnswer &parsed = answer ? *answer : own;
    parsed.parse(reply->body);
    // The error code is read before the HTTP status, since SOAP faults normally arrive with status
    // 500. Testing the status first would turn a 713 into a plain HTTP error, and mappings could
    // not recognise the end of its list.
    if (const char *code = parsed.value("errorCode"))
        return std::atoi(code);
    return reply->status == 200 ? UPNPCOMMAND_SUCCESS : UPNPCOMMAND_HTTP_ERROR;
}

bool MiniUPnPNat::connected(const Gateway &gateway)
{
    SoapAnswer answer;
    return soap(gateway, "GetStatusInfo", {}, &answer) == UPNPCOMMAND_SUCCESS
        && answer.text("NewConnectionStatus") == QLatin1String("Connected");
}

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
    // A gateway that says it is connected, else the first gateway at all.
    QByteArray chosen;
    QByteArray firstGateway;
    int looked = 0;
    // looked also counts devices that turn out not to be gateways, so the limit bounds the
    // descriptions read and not the gateways found.
    for (UPNPDev *device = devices; device && looked < MaxDevicesLooked && !m_http.abandoned();
         device = device->pNext, ++looked) {
        const QByteArray url(device->descURL);
        const std::optional<Gateway> gateway = gatewayAt(url);
        if (!gateway)
            continue;
        if (connected(*gateway)) {
            chosen = url;
            break;
        }
        // With a disconnected gateway answering before a connected one, the second is chosen; when
        // neither is connected, the first is returned.
        if (firstGateway.isEmpty())
            firstGateway = url;
    }
    // The URLs kept are copies, so the device list can go before they are returned.
    freeUPNPDevlist(devices);
    return chosen.isEmpty() ? firstGateway : chosen;
}

bool MiniUPnPNat::withGateway(const std::function<bool(const Gateway &)> &operation)
{
    if (m_http.abandoned())
        return false;
    // A URL named here bypasses both the remembered gateway and the search, and there is no
    // fallback to them when its description cannot be read. An empty variable counts as unset.
    const char *named = std::getenv("VANTOLO_UPNP_GATEWAY_URL");
    QByteArray url = named ? QByteArray(named) : QByteArray();
    // A gateway found by a search is kept for a while, so that not every call searches.
    const auto search = [this] {
        // A search without result also clears the remembered URL, so the next call searches again.
        m_foundUrl = discover();
        if (!m_foundUrl.isEmpty())
            m_foundAt = std::chrono::steady_clock::now();
        return m_foundUrl;
    };
    bool remembered = false;
    if (url.isEmpty()) {
        if (!m_foundUrl.isEmpty()
            && std::chrono::steady_clock::now() - m_foundAt < FoundUrlLifetime) {
            url = m_foundUrl;
            remembered = true;
        } else {
            url = search();
            if (url.isEmpty())
                return false;
        }
    }
    std::optional<Gateway> gateway = gatewayAt(url);
    // Only a remembered URL earns a new search. One that was found just now is not searched for
    // again, so a call searches at most once.
    if (!gateway && remembered) {
        // The gateway moved or restarted since it was found: search again.
        url = search();
        if (url.isEmpty())
            return false;
        gateway = gatewayAt(url);
    }
    return gateway && operation(*gateway);
}

bool MiniUPnPNat::add(long externalPort, const QString &protocol, long internalPort,
    const QString &internalClient, const QString &description)
{
    return withGateway([&](const Gateway &gateway) {
        return soap(gateway, "AddPortMapping",
                   { { "NewRemoteHost", QByteArray() },
                       { "NewExternalPort", portText(externalPort) },
                       { "NewProtocol", protocol.toUtf8() },
                       { "NewInternalPort", portText(internalPort) },
                       { "NewInternalClient", internalClient.toUtf8() }, { "NewEnabled", "1" },
                       { "NewPortMappingDescription", description.toUtf8() },
                       { "NewLeaseDuration", "0" } })
            == UPNPCOMMAND_SUCCESS;
    });
}

bool MiniUPnPNat::remove(long externalPort, const QString &protocol)
{
    // Remote host, external port and protocol together identify a mapping, so the remote host is
    // left empty just as in add.
    return withGateway([&](const Gateway &gateway) {
        return soap(gateway, "DeletePortMapping",
                   { { "NewRemoteHost", QByteArray() },
                       { "NewExternalPort", portText(externalPort) },
                       { "NewProtocol", protocol.toUtf8() } })
            == UPNPCOMMAND_SUCCESS;
    });
}

std::optional<QList<PortMappingEntry>> MiniUPnPNat::mappings()
{
    QList<PortMappingEntry> entries;
    const bool ok = withGateway([&](const Gateway &gateway) {
        // The gateway is asked index by index until it reports the end: with two mappings, indexes
        // 0 and 1 are appended and index 2 brings 713, which ends the list successfully.
        for (int index = 0; index < MaxEntries; ++index) {
            SoapAnswer answer;
            const int r = soap(gateway, "GetGenericPortMappingEntry",
                { { "NewPortMappingIndex", QByteArray::number(index) } }, &answer);
            if (r == EndOfList || r == EndOfListAlt)
                return true;
            if (r != UPNPCOMMAND_SUCCESS)
                return false;
            PortMappingEntry entry;
            entry.description = answer.text("NewPortMappingDescription");
            entry.externalPort = answer.text("NewExternalPort").toLong();
            entry.protocol = answer.text("NewProtocol");
            entry.internalPort = answer.text("NewInternalPort").toLong();
            entry.internalClient = answer.text("NewInternalClient");
            entries.append(entry);
        }
        // Reached when MaxEntries entries came without an end code; the list read so far is then
        // discarded as a failure.
        return false;
    });
    if (!ok)
        return std::nullopt;
    return entries;
}
