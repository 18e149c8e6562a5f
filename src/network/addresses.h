#pragma once

#include <QByteArray>
#include <QString>

class Clock;
class IniEdit;
class NetworkInterfaces;
class UrlFetcher;

// Dotted text of an IPv4 address held as 4 bytes in memory order.
QString AddrToString(const QByteArray &bytes);
// Bytes as system-code-page text, cut before the first NUL.
QString ByteArrayToString(const QByteArray &bytes);

// The first adapter address beginning "192" or "172", or "Failed".
QString GetLanAddress(NetworkInterfaces &interfaces);
// A local address that is not loopback, link-local or "192...", the empty text,
// or "not detected".
QString GetLocalAddress(NetworkInterfaces &interfaces);

// The addresses at which this program can be reached: the LAN address, and a
// public local address or else the one that the address-check service reports.
// Holds the hidden fetch window's state: the last page fetched.
class AddressLookup
{
public:
    AddressLookup(
        const IniEdit &ini, const Clock &clock, NetworkInterfaces &interfaces, UrlFetcher &fetcher);

    QString GetLanAddress();
    QString GetLocalAddress();
    // The text in the service's address page, or the empty text. Fetches up to
    // four pages; the event loop runs while each one is awaited.
    QString GetGlobalAddressFromWeb();
    // An address, or "Error".
    QString GetReachableAddress();

    // The page fetched last; cleared before each address-page fetch.
    QString txtResponse;

private:
    // A fetch of url & "?" & now; the empty text when url is empty or the fetch fails.
    QString fetchPage(const QString &url);

    const IniEdit &m_ini;
    const Clock &m_clock;
    NetworkInterfaces &m_interfaces;
    UrlFetcher &m_fetcher;
};
