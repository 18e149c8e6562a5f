#include "web/webserver.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "core/shippeddefaults.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "platform/messagebox.h"
#include "platform/secretprotector.h"
#include "web/httpdate.h"
#include "web/httpresponse.h"
#include "web/pagerouter.h"

#include <QHostAddress>
#include <QUrl>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

WebServer::WebServer(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    m_timObjMove.setInterval(5000);
    connect(&m_timObjMove, &QTimer::timeout, this, &WebServer::timObjMove_Timer);
    connect(&m_sckServer, &SocketArray::connectionRequest, this,
        &WebServer::sckServer_ConnectionRequest);
    connect(&m_sckServer, &SocketArray::dataArrival, this,
        [this](int slot, qint64) { sckServer_DataArrival(slot); });
    connect(&m_sckServer, &SocketArray::sendComplete, this, &WebServer::sckServer_SendComplete);
    connect(&m_sckServer, &SocketArray::peerClosed, this, &WebServer::sckServer_Close);
    connect(&m_sckServer, &SocketArray::error, this,
        [this](int slot, int, const QString &) { sckServer_Error(slot); });
    for (int slot = 1; slot < SocketArray::SlotCount; ++slot) {
        m_slots[slot].idle.setSingleShot(true);
        connect(&m_slots[slot].idle, &QTimer::timeout, this, [this, slot] { idleTimeout(slot); });
    }
    m_signInWait.setSingleShot(true);
    connect(&m_signInWait, &QTimer::timeout, this, &WebServer::checkWaitingSignIns);
    m_uptime.start();
}

WebServer::~WebServer() = default;

void WebServer::setCredentials(const QString &user, const QString &password)
{
    const bool changed = user != m_strWebUser || password != m_strWebPass;
    const bool wasRefused = m_bPassRefused;
    m_strWebUser = user;
    m_strWebPass = password;
    m_bPassShipped = password == shippeddefaults::initialPassword(m_context.programDir);
    // Nobody signs in with no password, with one that everyone who has the program
    // knows, or while the stored one cannot be decrypted (key lost, changed or unsafe).
    const SecretProtector *secrets = m_context.platform.secrets;
    m_bPassRefused = password.isEmpty() || m_bPassShipped
        || (secrets && !secrets->unprotect(m_context.ini.get(settings::WebPass)));
    // Failures against other credentials say nothing of guesses against these; a device
    // that kept trying while every password was refused must not wait once one is set.
    if (changed || m_bPassRefused != wasRefused) {
        m_signIns.credentialsChanged(m_bPassRefused);
        armSignInWait();
    }
}

void WebServer::setFirstSignInWaitForTest(qint64 milliseconds)
{
    m_signIns = SignInThrottle(milliseconds);
    m_signIns.credentialsChanged(m_bPassRefused);
}

int WebServer::listeningPort() const
{
    return m_sckServer.state(0) == SocketArray::Listening ? m_sckServer.localPort(0) : 0;
}

void WebServer::InitWebServer()
{
    for (int slot = 0; slot < SocketArray::SlotCount; ++slot) {
        if (m_sckServer.exists(slot))
            closeSlot(slot);
    }
    m_lSockCount = 0;
    const QString port = m_context.ini.get(settings::WebPort);
    if (!port.isEmpty()) {
        bool ok = false;
        const int value = port.trimmed().toInt(&ok);
        if (ok)
            m_lWebPort = value;
    }
    m_sckServer.load(0);
    if (m_sckServer.listen(0, m_lWebPort)) {
        m_context.bWebListening = true;
        return;
    }
    MessageRequest box;
    box.text = QStringLiteral("指定したポート番号はほかのアプリケーションが使用中で開けません。\r\n"
                              "空きポート番号から新しいポート番号を選択してください。");
    box.icon = MessageRequest::Exclamation;
    m_context.platform.messages->show(box);
}

void WebServer::sckServer_ConnectionRequest(int slot, qintptr requestId)
{
    if (slot != 0)
        return;
    int chosen = 0;
    for (int s = 1; s <= m_lSockCount; ++s) {
        if (m_sckServer.state(s) == SocketArray::Closed) {
            chosen = s;
            break;
        }
    }
    if (chosen == 0 && m_lSockCount < MaxClientSlot)
        chosen = ++m_lSockCount;
    if (chosen == 0)
        chosen = freeOldestUnanswered();
    if (chosen == 0)
        return; // every client slot serves a request: refused
    m_sckServer.load(chosen);
    // A failed accept leaves the slot closed, so the next request may take it.
    if (!m_sckServer.accept(chosen, requestId))
        return;
    Slot &s = m_slots[chosen];
    forgetRequest(chosen);
    s.acceptedAt = ++m_accepted;
    s.answered = false;
    s.unsentAtLastCheck = -1;
    s.requestDeadline.setRemainingTime(m_requestLimitMs);
    s.idle.start(m_requestTimeoutMs);
    EnlargeSendBuffer(chosen);
    if (refusedByLanFilter(chosen))
        closeSlot(chosen);
}

// Connections that have not asked for anything (or whose socket failed) do not keep
// a new request out: with every slot taken, the oldest of them makes room.
int WebServer::freeOldestUnanswered()
{
    int oldest = 0;
    for (int slot = 1; slot <= m_lSockCount; ++slot) {
        const Slot &s = m_slots[slot];
        const bool idle = !s.answered || !s.waitingSignIn.isEmpty()
            || m_sckServer.state(slot) == SocketArray::Error;
        if (idle && !s.download && (oldest == 0 || s.acceptedAt < m_slots[oldest].acceptedAt))
            oldest = slot;
    }
    if (oldest != 0)
        closeSlot(oldest);
    return oldest;
}

bool WebServer::refusedByLanFilter(int slot) const
{
    if (m_context.ini.get(settings::InternetPeers) != QLatin1String("0"))
        return false;
    return outsideLan(m_sckServer.remoteHostIP(slot));
}

bool WebServer::outsideLan(const QString &address)
{
    if (address.startsWith(QLatin1String("192.168")))
        return false;
    if (!address.startsWith(QLatin1String("172")))
        return true;
    const QStringList parts = address.split(QLatin1Char('.'));
    const int second = parts.size() > 1 ? parts.at(1).toInt() : 0;
    return second < 16 || second > 31;
}

void WebServer::EnlargeSendBuffer(int slot)
{
    const qintptr handle = m_sckServer.socketHandle(slot);
    GetSocketOption(handle, SOL_SOCKET, SO_SNDBUF);
    const int size = 65535;
    setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    GetSocketOption(handle, SOL_SOCKET, SO_SNDBUF);
}

int WebServer::GetSocketOption(qintptr lSocket, int lLevel, int lOption)
{
    if (lLevel == SOL_SOCKET && lOption == SO_LINGER) {
        linger value {};
        socklen_t length = sizeof value;
        if (getsockopt(static_cast<int>(lSocket), lLevel, lOption, &value, &length) == -1)
            return errno;
        return value.l_onoff;
    }
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(static_cast<int>(lSocket), lLevel, lOption, &value, &length) == -1)
        return errno;
    return value;
}

void WebServer::sckServer_DataArrival(int slot)
{
    Slot &s = m_slots[slot];
    const QByteArray data = m_sckServer.getData(slot);
    // A connection carries one request; what follows its answer is not read as another.
    if (s.answered)
        return;
    m_heldBytes += data.size();
    const bool complete = s.strRecvBuf.append(data);
    // What one request may cost is bounded by its size, however it arrived.
    if (s.strRecvBuf.size() > MaxRequestBytes) {
        closeSlot(slot);
        return;
    }
    if (!complete) {
        // The rest comes with a later arrival; nothing waits for it here. A slow link
        // sends on and on, so only silence ends it early, the request's limit at last.
        const qint64 left = s.requestDeadline.remainingTime();
        if (left == 0) {
            closeSlot(slot);
            return;
        }
        s.idle.start(std::min<qint64>(m_requestTimeoutMs, left));
        dropLargestRequests();
        return;
    }
    m_heldBytes -= s.strRecvBuf.size();
    const QByteArray request = s.strRecvBuf.take();
    s.answered = true;
    s.idle.stop();
    handleRequest(slot, request);
}

// Requests not answered yet together stay within their bound: the largest goes first.
void WebServer::dropLargestRequests()
{
    while (m_heldBytes > MaxHeldRequestBytes) {
        int largest = 1;
        for (int other = 2; other < SocketArray::SlotCount; ++other) {
            if (m_slots[other].bytesHeld() > m_slots[largest].bytesHeld())
                largest = other;
        }
        if (m_slots[largest].bytesHeld() == 0)
            break;
        closeSlot(largest);
    }
}

void WebServer::forgetRequest(int slot)
{
    Slot &s = m_slots[slot];
    m_heldBytes -= s.bytesHeld();
    s.strRecvBuf.clear();
    s.waitingSignIn.clear();
}

void WebServer::idleTimeout(int slot)
{
    Slot &s = m_slots[slot];
    const SocketArray::State state = m_sckServer.state(slot);
    if (state == SocketArray::Closed || state == SocketArray::Error || s.download)
        return;
    if (s.answered) {
        // An answer still going out keeps the connection while the peer takes it.
        const qint64 unsent = m_sckServer.bytesToWrite(slot);
        if (unsent > 0 && unsent != s.unsentAtLastCheck) {
            s.unsentAtLastCheck = unsent;
            s.idle.start(m_requestTimeoutMs);
            return;
        }
    }
    closeSlot(slot);
}

bool WebServer::CheckUser(const CredentialText &user, const CredentialText &password) const
{
    if (m_bPassRefused)
        return false;
    // Browsers send UTF-8; other clients may send the ANSI code page.
    return (user.ansi == m_strWebUser && password.ansi == m_strWebPass)
        || (user.utf8 == m_strWebUser && password.utf8 == m_strWebPass);
}

bool WebServer::loopbackHost(const QString &host)
{
    QString name = host;
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && !name.endsWith(QLatin1Char(']'))
        && (!name.startsWith(QLatin1Char('[')) || name.at(colon - 1) == QLatin1Char(']'))) {
        const QStringView port = QStringView(name).mid(colon + 1);
        if (port.isEmpty() || port.size() > 5)
            return false;
        for (QChar c : port) {
            if (c.unicode() < '0' || c.unicode() > '9')
                return false;
        }
        name.truncate(colon);
    }
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    // Only the plain dotted form: "127.1" and the like name no address here.
    const QHostAddress address(name);
    if (address.isNull())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol && name.count(QLatin1Char('.')) != 3)
        return false;
    return address.isLoopback();
}

bool WebServer::sameHost(const QString &url, const QString &host)
{
    const QUrl named(url, QUrl::StrictMode);
    const QUrl own(QStringLiteral("http://") + host, QUrl::StrictMode);
    if (!named.isValid() || named.host().isEmpty() || !own.isValid() || own.host().isEmpty())
        return false;
    if (!own.userInfo().isEmpty() || !own.path().isEmpty() || own.hasQuery() || own.hasFragment())
        return false;
    const int defaultPort = named.scheme() == QLatin1String("https") ? 443 : 80;
    return named.host() == own.host() && named.port(defaultPort) == own.port(80);
}

bool WebServer::fromAnotherSite(const HttpRequest &request)
{
    // Browsers name the site that made a request; "none" is one the user typed or chose.
    if (request.hasFetchSite) {
        const QString site = request.fetchSite.trimmed();
        if (site.compare(QLatin1String("same-origin"), Qt::CaseInsensitive) != 0
            && site.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
            return true;
    }
    return (request.hasOrigin && !sameHost(request.origin, request.host))
        || (request.hasReferer && !sameHost(request.referer, request.host));
}

void WebServer::handleRequest(int slot, const QByteArray &raw)
{
    // The whole answer reads one version of the settings, checked once.
    const IniReadScope oneVersion;
    const HttpRequest request = requestparser::parse(raw);
    Slot &s = m_slots[slot];
    const quint64 connection = m_sckServer.connectionId(slot);
    const QString date = HttpDate(*m_context.platform.clock);

    const QString &host = request.host;
    if (request.hasHost)
        s.strHostOf = host;

    // Only a request that names this machine as its host is the program's own: a name
    // that merely resolves to 127.0.0.1 (a rebinding page) signs in like anyone else.
    const bool local
        = m_sckServer.remoteHostIP(slot) == QLatin1String("127.0.0.1") && loopbackHost(host);
    if (!local && waitsForSignIn(slot, request, raw))
        return;
    if (!local) {
        if (!request.hasAuthorization || !CheckUser(request.user, request.password)) {
            s.bCloseAfterSend = true;
            noteFailedSignIn(slot, request);
            handOver(slot, httpresponse::refusalAnswer(date, host));
            return;
        }
        m_signIns.succeeded(m_sckServer.remoteHostIP(slot), m_uptime.elapsed());
    }

    switch (requestparser::classify(request.target, m_bRedirected)) {
    case requestparser::Kind::Page: {
        const PageRequest page { request.target, request.body, s.strHostOf,
            fromAnotherSite(request) };
        PageBytes text = m_router ? m_router->Router(page) : PageBytes();
        // The page's work may have let events run; answer only the connection that asked.
        if (m_sckServer.connectionId(slot) != connection)
            return;
        s.bCloseAfterSend = true;
        handOver(
            slot, httpresponse::pageAnswer(HttpDate(*m_context.platform.clock), std::move(text)));
        return;
    }
    case requestparser::Kind::Redirect:
        m_bRedirected = true;
        s.bCloseAfterSend = true;
        handOver(slot, httpresponse::redirectAnswer(host));
        m_timObjMove.start();
        return;
    case requestparser::Kind::File:
        break;
    }

    const qint64 start = request.rangeStart;
    const qint64 size = FileSize(request.target);
    s.bCloseAfterSend = true;
    if (size == 0) {
        handOver(slot, httpresponse::notFoundAnswer(date));
        return;
    }
    if (start >= size) {
        handOver(slot, httpresponse::rangeNotSatisfiableAnswer(date, size));
        return;
    }
    s.bCloseAfterSend = false;
    handOver(slot, httpresponse::fileHead(date, request.target, size, start));
    FileSend(request.target, slot, start, size);
}

// While its address is slowed, a sign-in waits unchecked, so that guessing over many
// connections at once learns nothing sooner. A request without one has nothing to try.
bool WebServer::waitsForSignIn(int slot, const HttpRequest &request, const QByteArray &raw)
{
    if (!request.hasAuthorization)
        return false;
    const qint64 wait = m_signIns.waitFor(m_sckServer.remoteHostIP(slot), m_uptime.elapsed());
    if (wait == 0)
        return false;
    m_slots[slot].waitingSignIn = raw;
    m_heldBytes += raw.size();
    armSignInWait();
    dropLargestRequests();
    return true;
}

// Sign-ins whose wait has ended are checked one at a time, in the order their
// connections came: the first to fail makes the others from its address wait again.
void WebServer::checkWaitingSignIns()
{
    std::vector<int> waiting;
    for (int slot = 1; slot < SocketArray::SlotCount; ++slot) {
        if (!m_slots[slot].waitingSignIn.isEmpty())
            waiting.push_back(slot);
    }
    std::sort(waiting.begin(), waiting.end(),
        [this](int a, int b) { return m_slots[a].acceptedAt < m_slots[b].acceptedAt; });
    for (int slot : waiting) {
        Slot &s = m_slots[slot];
        // A page answered meanwhile may have let events run.
        if (s.waitingSignIn.isEmpty()
            || m_signIns.waitFor(m_sckServer.remoteHostIP(slot), m_uptime.elapsed()) > 0)
            continue;
        m_heldBytes -= s.waitingSignIn.size();
        handleRequest(slot, std::exchange(s.waitingSignIn, QByteArray()));
    }
    armSignInWait();
}

void WebServer::armSignInWait()
{
    qint64 first = -1;
    for (int slot = 1; slot < SocketArray::SlotCount; ++slot) {
        if (m_slots[slot].waitingSignIn.isEmpty())
            continue;
        const qint64 wait = m_signIns.waitFor(m_sckServer.remoteHostIP(slot), m_uptime.elapsed());
        first = first < 0 ? wait : std::min(first, wait);
    }
    if (first < 0)
        m_signInWait.stop();
    else
        m_signInWait.start(std::chrono::milliseconds(first));
}

void WebServer::noteFailedSignIn(int slot, const HttpRequest &request)
{
    // A browser asks without credentials until it is told to sign in: no guess.
    if (request.hasAuthorization)
        m_signIns.failed(m_sckServer.remoteHostIP(slot), m_uptime.elapsed());
}

bool WebServer::canSend(int slot) const
{
    const SocketArray::State state = m_sckServer.state(slot);
    return state != SocketArray::Closed && state != SocketArray::Error;
}

void WebServer::handOver(int slot, const QString &answer)
{
    handOver(slot, codepage::toAnsi(answer));
}

void WebServer::handOver(int slot, const QByteArray &bytes)
{
    if (!canSend(slot))
        return;
    Slot &s = m_slots[slot];
    if (!s.bCloseAfterSend || s.download) {
        // An answer the socket does not take would leave the client waiting forever.
        if (!m_sckServer.sendData(slot, bytes))
            closeSlot(slot);
        return;
    }
    // A whole answer: once the system has taken it, the connection ends at once.
    switch (m_sckServer.send(slot, bytes)) {
    case SocketArray::Sent::Refused:
    case SocketArray::Sent::Out:
        closeSlot(slot);
        return;
    case SocketArray::Sent::Pending:
        // The send-complete event closes it; a peer that takes nothing meets the idle limit.
        s.unsentAtLastCheck = -1;
        s.idle.start(m_requestTimeoutMs);
        return;
    }
}

void WebServer::sckServer_SendComplete(int slot)
{
    Slot &s = m_slots[slot];
    if (s.bCloseAfterSend)
        closeSlot(slot);
    s.bSendDone = true;
    if (s.download)
        sendNextChunk(slot);
}

void WebServer::sckServer_Close(int slot)
{
    if (m_sckServer.state(slot) != SocketArray::Closing)
        return;
    // A peer that closed only its side after asking for a file still takes all of it;
    // the download closes the connection when it ends. A waiting sign-in is answered too.
    const Slot &s = m_slots[slot];
    if ((s.download || !s.waitingSignIn.isEmpty()) && m_sckServer.peerStillReads(slot))
        return;
    closeSlot(slot);
}

void WebServer::sckServer_Error(int slot)
{
    // Nothing more arrives on it: what it gathered is let go.
    forgetRequest(slot);
    m_slots[slot].idle.stop();
    // The slot keeps its error state until the next InitWebServer, unless a
    // download on it ends, which closes its connection.
    if (m_slots[slot].download)
        endDownload(slot, true);
}

void WebServer::timObjMove_Timer()
{
    m_timObjMove.stop();
    m_bRedirected = false;
}

void WebServer::closeSlot(int slot)
{
    m_sckServer.close(slot);
    Slot &s = m_slots[slot];
    s.idle.stop();
    forgetRequest(slot);
    if (m_slots[slot].download)
        endDownload(slot, false);
}
