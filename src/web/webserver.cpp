#include "web/webserver.h"

#include "core/appcontext.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/secretprotector.h"
#include "web/httpdate.h"
#include "web/httprequest.h"
#include "web/httpresponse.h"
#include "web/pagerouter.h"

#include <QThread>

#include <sys/socket.h>

#include <cerrno>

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
}

WebServer::~WebServer() = default;

void WebServer::setCredentials(const QString &user, const QString &password)
{
    m_strWebUser = user;
    m_strWebPass = password;
    // A stored password that cannot be decrypted (key lost, changed or unsafe) lets nobody in.
    const SecretProtector *secrets = m_context.platform.secrets;
    m_bPassUnreadable = secrets && !secrets->unprotect(m_context.ini.get(settings::WebPass));
}

QString WebServer::strHostOf(int slot) const
{
    return slot >= 0 && slot < SocketArray::SlotCount ? m_slots[slot].strHostOf : QString();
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
    const QString port = m_context.ini.GetIni(QStringLiteral("WebServer"), QStringLiteral("Port"));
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
    if (chosen == 0) {
        if (m_lSockCount >= MaxClientSlot)
            return; // every client slot is taken: refused
        chosen = ++m_lSockCount;
    }
    m_sckServer.load(chosen);
    // A failed accept leaves the slot closed, so the next request may take it.
    if (!m_sckServer.accept(chosen, requestId))
        return;
    Slot &s = m_slots[chosen];
    s.strRecvBuf.clear();
    s.answered = false;
    EnlargeSendBuffer(chosen);
    if (refusedByLanFilter(chosen))
        closeSlot(chosen);
}

bool WebServer::refusedByLanFilter(int slot) const
{
    if (m_context.ini.GetIni(QStringLiteral("Options"), QStringLiteral("Internet"))
        != QLatin1String("0"))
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
    QByteArray request = s.strRecvBuf + data;
    if (!httprequest::isComplete(request)) {
        if (request.size() > MaxRequestBytes) {
            s.strRecvBuf.clear();
            closeSlot(slot);
            return;
        }
        s.strRecvBuf = std::move(request);
        QThread::msleep(100);
        return;
    }
    s.strRecvBuf.clear();
    s.answered = true;
    handleRequest(slot, codepage::fromAnsi(request));
}

bool WebServer::CheckUser(const QString &user, const QString &password) const
{
    return !m_bPassUnreadable && user == m_strWebUser && password == m_strWebPass;
}

void WebServer::handleRequest(int slot, const QString &request)
{
    Slot &s = m_slots[slot];
    const quint64 connection = m_sckServer.connectionId(slot);
    const QString date = HttpDate(*m_context.platform.clock);

    bool hasHost = false;
    const QString host = httprequest::hostValue(request, &hasHost);
    if (hasHost)
        s.strHostOf = host;

    if (m_sckServer.remoteHostIP(slot) != QLatin1String("127.0.0.1")) {
        bool hasAuthorization = false;
        const auto credentials = httprequest::basicCredentials(request, &hasAuthorization);
        if (!hasAuthorization || !CheckUser(credentials.user, credentials.password)) {
            s.bCloseAfterSend = true;
            handOver(slot, httpresponse::refusalAnswer(date, host));
            return;
        }
    }

    const httprequest::Target target = httprequest::target(request);
    switch (httprequest::classify(target.path, m_bRedirected)) {
    case httprequest::Kind::Page: {
        const QString body
            = m_router ? m_router->Router(target.path, slot, target.postBody) : QString();
        // The page's work may have let events run; answer only the connection that asked.
        if (m_sckServer.connectionId(slot) != connection)
            return;
        s.bCloseAfterSend = true;
        handOver(slot, httpresponse::pageAnswer(HttpDate(*m_context.platform.clock), body));
        return;
    }
    case httprequest::Kind::Redirect:
        m_bRedirected = true;
        s.bCloseAfterSend = true;
        handOver(slot, httpresponse::redirectAnswer(host));
        m_timObjMove.start();
        return;
    case httprequest::Kind::File:
        break;
    }

    const qint64 start = httprequest::rangeStart(request);
    const qint64 size = FileSize(target.path);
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
    handOver(slot, httpresponse::fileHead(date, target.path, size, start));
    FileSend(target.path, slot, start);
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
    // An answer the socket does not take would leave the client waiting forever.
    if (!m_sckServer.sendData(slot, bytes))
        closeSlot(slot);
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
    if (m_sckServer.state(slot) == SocketArray::Closing)
        closeSlot(slot);
}

void WebServer::sckServer_Error(int slot)
{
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
    if (m_slots[slot].download)
        endDownload(slot, false);
}
