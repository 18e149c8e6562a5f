/*
 * Works out the addresses of this machine, first from the interface tables and then, when the
 * local result is private or unusable, from web pages. The web lookup takes two steps: a list page
 * names up to two address pages, and an address page holds the address between "IP(" and ")".
 * Failures travel as ordinary texts such as "Failed" or "not detected", so callers have to compare
 * strings.
 */
#include "network/addresses.h"

#include "core/iniedit.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/netinterfaces.h"
#include "platform/urlfetch.h"

#include <QCoreApplication>
#include <QStringList>

namespace
{

// The address table is read with room for this many rows.
constexpr int MaxAddressRows = 6;

const QString LanFailed = QStringLiteral("Failed");
const QString LocalNotDetected = QStringLiteral("not detected");
const QString ReachableError = QStringLiteral("Error");

// The text after the first `open` marker up to the next ")". rest, when given,
// receives the text after that ")".
bool markerText(const QString &page, const QString &open, QString &text, QString *rest = nullptr)
{
    const qsizetype p = page.indexOf(open);
    if (p < 0)
        return false;
    const qsizetype q = page.indexOf(QLatin1Char(')'), p);
    if (q < 0)
        return false;
    // In "x URL(abc) y" the marker starts at 2 and the bracket is at 9, so 9 - 2 - 4 = 3
    // characters from position 6 give "abc", and rest becomes " y". On failure neither output is
    // touched.
    text = page.mid(p + open.size(), q - p - open.size());
    if (rest)
        *rest = page.mid(q + 1);
    return true;
}

// A second number of 16 to 31 after "172." marks the private 172.16.0.0/12 block.
bool isPrivate172(const QString &address)
{
    if (!address.startsWith(QLatin1String("172.")))
        return false;
    bool ok = false;
    // Section 1 is the second number: "172.20..." gives 20 and is private, "172.32..." gives 32
    // and is not. Text that is no number clears ok.
    const int second = address.section(QLatin1Char('.'), 1, 1).toInt(&ok);
    return ok && second >= 16 && second <= 31;
}

// The failure texts of a lookup count as unusable too, so a caller handles a failed lookup just
// like a private address.
bool privateOrUnusable(const QString &a)
{
    return a.left(7) == QLatin1String("192.168") || a.left(3) == QLatin1String("127")
        || a.left(3) == QLatin1String("169") || isPrivate172(a) || a == QLatin1String("0.0.0.0")
        || a.isEmpty() || a == LocalNotDetected;
}

} // namespace

QString AddrToString(const QByteArray &bytes)
{
    QStringList parts;
    // Plain char may be signed; without the cast the byte 0xC0 could come out as -64 instead of
    // 192.
    for (const char byte : bytes)
        parts.append(QString::number(static_cast<unsigned char>(byte)));
    return parts.join(QLatin1Char('.'));
}

QString ByteArrayToString(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return codepage::fromAnsi(end < 0 ? bytes : bytes.left(end));
}

QString GetLanAddress(NetworkInterfaces &interfaces)
{
    const auto adapters = interfaces.adapterAddresses();
    if (!adapters)
        return LanFailed;
    for (const QByteArray &record : *adapters) {
        const QString a = ByteArrayToString(record);
        if (a.left(3) == QLatin1String("192") || a.left(3) == QLatin1String("172"))
            return a;
    }
    return LanFailed;
}

QString GetLocalAddress(NetworkInterfaces &interfaces)
{
    const auto table = interfaces.addressTable();
    if (!table)
        return LocalNotDetected;
    // An empty table gives the empty text, while a failed read or more than six rows gives "not
    // detected".
    if (table->isEmpty())
        return QString();
    if (table->size() > MaxAddressRows)
        return LocalNotDetected;
    QStringList rows;
    for (const QByteArray &address : *table)
        rows.append(AddrToString(address));
    // The starting choice is the first row, or the second when the first is loopback or unset;
    // value(1) gives the empty text when there is no second row.
    QString r = rows.first();
    if (r == QLatin1String("127.0.0.1") || r == QLatin1String("0.0.0.0"))
        r = rows.value(1);
    // There is no break, so the last row that passes wins. Rows beginning 127, 192 and 10 start
    // with the 192 row and end with the 10 row; with only 127 and 192, the 192 row stays.
    for (const QString &row : rows) {
        const QString head = row.left(3);
        if (head != QLatin1String("127") && head != QLatin1String("169")
            && head != QLatin1String("192") && row != QLatin1String("0.0.0.0"))
            r = row;
    }
    return r;
}

AddressLookup::AddressLookup(
    const IniEdit &ini, const Clock &clock, NetworkInterfaces &interfaces, UrlFetcher &fetcher)
    : m_ini(ini)
    , m_clock(clock)
    , m_interfaces(interfaces)
    , m_fetcher(fetcher)
{
}

QString AddressLookup::GetLanAddress()
{
    // The leading :: selects the free function; without it the name would find this member, which
    // takes no argument.
    return ::GetLanAddress(m_interfaces);
}

QString AddressLookup::GetLocalAddress()
{
    return ::GetLocalAddress(m_interfaces);
}

QString AddressLookup::fetchPage(const QString &url)
{
    // An empty address returns before txtResponse is assigned, so the previous page stays there
    // unless the caller has cleared it.
    if (url.isEmpty())
        return QString();
    // The date and time keep caches on the way from answering an old page.
    const QString now = m_clock.now().toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
    txtResponse = codepage::fromAnsi(m_fetcher.fetch(url + QLatin1Char('?') + now));
    return txtResponse;
}

QString AddressLookup::GetGlobalAddressFromWeb()
{
    const QString urlMarker = QStringLiteral("URL(");
    const QString ipMarker = QStringLiteral("IP(");
    QString page = fetchPage(m_ini.get(settings::AddressListUrl1));
    // A failed fetch gives an empty page without the marker, so it also leads to the second list
    // address.
    if (!page.contains(urlMarker))
        page = fetchPage(m_ini.get(settings::AddressListUrl2));
    QString primary;
    QString fallback;
    QString rest;
    // The second marker is searched for only behind the first. Without any marker fallback stays
    // empty, and the last fetch below returns at once.
    if (markerText(page, urlMarker, primary, &rest))
        markerText(rest, urlMarker, fallback);
    if (primary.isEmpty())
        primary = m_ini.get(settings::AddressUrl);

    txtResponse.clear();
    page = fetchPage(primary);
    QString address;
    if (markerText(page, ipMarker, address))
        return address;

    // Once more from the fallback page, after the loop has had its turn.
    txtResponse.clear();
    QCoreApplication::processEvents();
    page = fetchPage(fallback);
    if (markerText(page, ipMarker, address))
        return address;
    return QString();
}

QString AddressLookup::GetReachableAddress()
{
    QString a = GetLocalAddress();
    // The web result must pass the same test: a private address or the empty text from the service
    // ends as "Error".
    if (privateOrUnusable(a)) {
        a = GetGlobalAddressFromWeb();
        if (privateOrUnusable(a))
            return ReachableError;
    }
    return a;
}
