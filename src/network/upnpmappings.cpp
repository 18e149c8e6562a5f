#include "network/upnpmappings.h"

#include "platform/upnp.h"

#include <optional>

namespace
{

// A port text as the number that the router is given: a whole decimal number
// (blanks around it allowed) that is a TCP/UDP port. A number beyond 65535 is
// refused here, since some gateways would cut it to 16 bits and map another port.
std::optional<long> portNumber(const QString &port)
{
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return std::nullopt;
    return number;
}

} // namespace

QString UPnPAddMapping(UPnPNat &nat, const QString &port, const QString &internalClient,
    const QString &protocol, const QString &description)
{
    const auto number = portNumber(port);
    if (!number || !nat.add(*number, protocol, *number, internalClient, description))
        return upnpresult::Failed;
    return upnpresult::Success;
}

QString UPnPRemoveMapping(UPnPNat &nat, const QString &port, const QString &protocol)
{
    const auto number = portNumber(port);
    if (!number || !nat.remove(*number, protocol))
        return upnpresult::Failed;
    return upnpresult::Success;
}

QString UPnPListMappings(UPnPNat &nat)
{
    const auto mappings = nat.mappings();
    if (!mappings)
        return upnpresult::Failed;
    QString list;
    for (const PortMappingEntry &m : *mappings) {
        list += QStringLiteral("Description:") + m.description + QStringLiteral(" ExternalPort:")
            + QString::number(m.externalPort) + QStringLiteral(" Protocol:") + m.protocol
            + QStringLiteral(" InternalPort:") + QString::number(m.internalPort)
            + QStringLiteral(" InternalClient:") + m.internalClient + QStringLiteral("\r\n");
    }
    return list;
}
