#include "network/portmapper.h"

#include "core/iniedit.h"
#include "core/settings.h"
#include "network/addresses.h"
#include "network/upnpmappings.h"
#include "platform/clock.h"
#include "platform/upnp.h"

#include <limits>

namespace
{

constexpr int FirstMappingInterval = 10000;
constexpr int RecheckInterval = 30000;
// The re-check lists the mappings once more than this many clock-minute
// boundaries have passed since the last check.
constexpr int RecheckMinutes = 5;

const QString Tcp = QStringLiteral("TCP");
const QString WebDescription = QStringLiteral("Vantolo1");
const QString StreamingDescription = QStringLiteral("Vantolo2");
const QString ProductName = QStringLiteral("Vantolo");

// A wall-clock time cut to its minute, as a plain count that ignores time-zone shifts.
qint64 clockMinute(const QDateTime &time)
{
    return time.date().toJulianDay() * 24 * 60 + time.time().hour() * 60 + time.time().minute();
}

} // namespace

PortMapper::PortMapper(const IniEdit &ini, const Clock &clock, UPnPNat &nat,
    NetworkInterfaces &interfaces, std::function<bool()> shippedPasswordInForce,
    std::chrono::milliseconds listRetryDelay, std::chrono::milliseconds exitWait)
    : m_ini(ini)
    , m_clock(clock)
    , m_nat(nat)
    , m_interfaces(interfaces)
    , m_shippedPasswordInForce(std::move(shippedPasswordInForce))
    , m_listRetryDelay(listRetryDelay)
    , m_exitWait(exitWait)
{
    timUPnPDelay.setInterval(FirstMappingInterval);
    timUPnPReWrite.setInterval(RecheckInterval);
    connect(&timUPnPDelay, &QTimer::timeout, this, &PortMapper::timUPnPDelay_Timer);
    connect(&timUPnPReWrite, &QTimer::timeout, this, &PortMapper::timUPnPReWrite_Timer);
}

void PortMapper::armFirstMapping()
{
    timUPnPDelay.setInterval(FirstMappingInterval);
    timUPnPDelay.start();
}

void PortMapper::removeMappings()
{
    DeleteMappingPort(m_ini.get(settings::WebPort), Tcp);
    DeleteMappingPort(m_ini.get(settings::StreamingPort), Tcp);
}

void PortMapper::finishRouterCalls()
{
    if (m_router.waitUntilIdle(m_exitWait))
        return;
    // A router that answers slowly, or a host that only pretends to be one,
    // does not hold the exit: what is still asked of it fails at once.
    m_nat.abandon();
    m_router.waitUntilIdle();
}

void PortMapper::DeleteMappingPort(const QString &strPort, const QString &strProtocol, Done done)
{
    UPnPNat &nat = m_nat;
    m_router.post(
        [&nat, strPort, strProtocol] { return UPnPRemoveMapping(nat, strPort, strProtocol); },
        std::move(done));
    ++m_removals;
    bMapped = false;
    timUPnPReWrite.stop();
    timUPnPDelay.stop();
}

void PortMapper::ListMapping(Done done)
{
    UPnPNat &nat = m_nat;
    const auto list = [&nat] { return UPnPListMappings(nat); };
    m_router.post(list, [this, list, done](const QString &r) {
        if (r != upnpresult::Failed) {
            done(r);
            return;
        }
        QTimer::singleShot(
            m_listRetryDelay, this, [this, list, done] { m_router.post(list, done); });
    });
}

QString PortMapper::AddPortMapping(UPnPNat &nat, const QString &port, const QString &internalClient,
    const QString &protocol, const QString &description)
{
    return UPnPAddMapping(nat, port, internalClient, protocol, description);
}

void PortMapper::AddPortMappings(Done done)
{
    // The ports are not opened to the Internet while anyone may sign in with
    // the shipped password; the first-mapping timer tries again.
    const QString lan = GetLanAddress(m_interfaces);
    if (lan == QLatin1String("Failed") || m_shippedPasswordInForce()) {
        done(upnpresult::Failed);
        return;
    }
    const QString webPort = m_ini.get(settings::WebPort);
    const QString streamingPort = m_ini.get(settings::StreamingPort);
    UPnPNat &nat = m_nat;
    m_router.post(
        [&nat, lan, webPort, streamingPort] {
            // Only the streaming mapping decides the result.
            AddPortMapping(nat, webPort, lan, Tcp, WebDescription);
            const QString r = AddPortMapping(nat, streamingPort, lan, Tcp, StreamingDescription);
            return r != upnpresult::Failed ? upnpresult::Success : upnpresult::Failed;
        },
        std::move(done));
}

void PortMapper::timUPnPDelay_Timer()
{
    if (bMapped)
        return;
    timUPnPDelay.stop();
    const int removals = m_removals;
    AddPortMappings([this, removals](const QString &r) {
        // A removal asked for meanwhile reached the router after this attempt
        // and has already set the state.
        if (removals != m_removals)
            return;
        if (r != upnpresult::Failed) {
            timUPnPReWrite.start();
            dtLastUPnPCheck = m_clock.now();
            bMapped = true;
        }
        if (!bMapped)
            timUPnPDelay.start();
    });
}

int PortMapper::minuteBoundariesSinceLastCheck() const
{
    if (!dtLastUPnPCheck.isValid())
        return std::numeric_limits<int>::max();
    return static_cast<int>(clockMinute(m_clock.now()) - clockMinute(dtLastUPnPCheck));
}

void PortMapper::timUPnPReWrite_Timer()
{
    // A check still waiting for the router is not started twice.
    if (m_recheckRunning || minuteBoundariesSinceLastCheck() <= RecheckMinutes)
        return;
    m_recheckRunning = true;
    const int removals = m_removals;
    const auto finish = [this](const QString &) {
        dtLastUPnPCheck = m_clock.now();
        m_recheckRunning = false;
    };
    ListMapping([this, removals, finish](const QString &list) {
        // Mappings removed meanwhile (Apply, exit) are not put back by a check
        // that began before.
        if (removals == m_removals && list != upnpresult::Failed && !list.contains(ProductName)) {
            AddPortMappings(finish);
            return;
        }
        finish(list);
    });
}
