#pragma once

#include <QString>

class UPnPNat;

// The router operations. Each performs one call on the router's port-mapping
// collection and gives "Success" or "Failed"; they block while the router is
// found and answers, so the program runs them on its router thread.

// Maps external port = internal port = port (a decimal number) to internalClient.
QString UPnPAddMapping(UPnPNat &nat, const QString &port, const QString &internalClient,
    const QString &protocol, const QString &description);
QString UPnPRemoveMapping(UPnPNat &nat, const QString &port, const QString &protocol);
// One CR LF-ended line per mapping in the router's order, the empty text when
// there is none, or "Failed".
QString UPnPListMappings(UPnPNat &nat);

namespace upnpresult
{
inline const QString Success = QStringLiteral("Success");
inline const QString Failed = QStringLiteral("Failed");
} // namespace upnpresult
