#pragma once

#include "network/routerqueue.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class Clock;
class IniEdit;
class NetworkInterfaces;
class UPnPNat;

// The router port mappings of the web port ("Vantolo1") and the streaming port
// ("Vantolo2"): written 10 s after start-up or Apply and retried every 10 s
// until they succeed, looked at again every 5 minutes or so and re-added when
// the router lost them, removed by Apply and at exit.
//
// Router calls run on a thread of their own in the order in which they were
// asked for; their results come back on the window thread. Nothing is shown to
// the user.
class PortMapper : public QObject
{
public:
    static constexpr std::chrono::seconds ExitWait { 10 };

    using Done = std::function<void(const QString &)>;

    // shippedPasswordInForce: whether the web password in force is the one shipped
    // with the program, which everyone who has the program knows.
    PortMapper(const IniEdit &ini, const Clock &clock, UPnPNat &nat, NetworkInterfaces &interfaces,
        std::function<bool()> shippedPasswordInForce,
        std::chrono::milliseconds listRetryDelay = std::chrono::seconds(5),
        std::chrono::milliseconds exitWait = ExitWait);

    // Start-up with UPnP/Active = "1", and Apply with the mapping box ticked:
    // the first mapping 10 s from now.
    void armFirstMapping();
    // Apply (before it re-arms) and the exit sequence: DeleteMappingPort for the
    // saved web port, then for the saved streaming port, both "TCP".
    void removeMappings();
    // The end of the exit sequence: blocks until every router call asked for so
    // far, the removals included, has been answered or has failed, or for at
    // most exitWait; then the calls left are given up.
    void finishRouterCalls();

    // Removes the mapping of that external port; done gets "Success" or
    // "Failed" once the router has answered. Both timers stop at once.
    void DeleteMappingPort(const QString &strPort, const QString &strProtocol, Done done = {});
    // The router's mapping list, or "Failed" when it fails twice, about 5 s apart.
    void ListMapping(Done done);
    // Maps both ports to the LAN address; done gets "Success" when the
    // streaming port was mapped, else "Failed" (at once when there is no LAN
    // address or the shipped password is in force).
    void AddPortMappings(Done done);
    // Runs on the router thread.
    static QString AddPortMapping(UPnPNat &nat, const QString &port, const QString &internalClient,
        const QString &protocol, const QString &description);

    void timUPnPDelay_Timer();
    void timUPnPReWrite_Timer();

    QTimer timUPnPDelay;
    QTimer timUPnPReWrite;
    // The first-mapping timer has mapped the ports (and nothing removed them since).
    bool bMapped = false;
    // When the mappings were last written by the first-mapping timer or listed by the re-check.
    QDateTime dtLastUPnPCheck;

private:
    int minuteBoundariesSinceLastCheck() const;

    const IniEdit &m_ini;
    const Clock &m_clock;
    UPnPNat &m_nat;
    NetworkInterfaces &m_interfaces;
    const std::function<bool()> m_shippedPasswordInForce;
    const std::chrono::milliseconds m_listRetryDelay;
    const std::chrono::milliseconds m_exitWait;
    // Counts DeleteMappingPort calls, so that an attempt answered after a removal
    // was asked for leaves the state as that removal set it.
    int m_removals = 0;
    bool m_recheckRunning = false;
    // Last member: destroyed first, so queued removals still reach the router.
    RouterQueue m_router;
};
