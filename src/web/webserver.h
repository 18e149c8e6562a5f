#pragma once

#include "platform/slotsocket.h"
#include "web/requestparser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>

class AppContext;
class PageRouter;

// The program's own web server: a listening slot and up to 255 client slots,
// one request per connection, Basic authentication for every peer but the
// local one, pages from the page dispatcher, files in chunks.
class WebServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxClientSlot = SocketArray::SlotCount - 1;
    static constexpr qint64 ChunkSize = 2704;
    // What one request may gather before the connection is dropped.
    static constexpr qsizetype MaxRequestBytes = 1024 * 1024;
    // What all unfinished requests together may hold; beyond it the largest is dropped.
    static constexpr qint64 MaxHeldRequestBytes = 16 * 1024 * 1024;
    // How long a connection may take to deliver its request, and may stay idle after
    // its answer, before it is closed.
    static constexpr int RequestTimeoutMs = 15000;

    explicit WebServer(AppContext &context, QObject *parent = nullptr);
    ~WebServer() override;

    // (Re)opens the server on the saved port, closing every connection.
    void InitWebServer();
    // One socket option read with getsockopt; the system's error number when that fails.
    static int GetSocketOption(qintptr lSocket, int lLevel, int lOption);

    // No router: every page is empty.
    void setRouter(PageRouter *router) { m_router = router; }
    // The web credentials in force. While the stored password cannot be decrypted,
    // no password matches.
    void setCredentials(const QString &user, const QString &password);
    // The password that requests from other machines are checked against.
    const QString &passwordInForce() const { return m_strWebPass; }

    int lWebPort() const { return m_lWebPort; }
    // The port the server listens on now; 0 when it does not listen.
    int listeningPort() const;
    int lSockCount() const { return m_lSockCount; }
    bool bRedirected() const { return m_bRedirected; }
    SocketArray &sckServer() { return m_sckServer; }
    QTimer &timObjMove() { return m_timObjMove; }

    // Whether the LAN-only filter closes a peer of this dotted address.
    static bool outsideLan(const QString &address);
    // The size of the next chunk of a download with this many bytes left.
    static qint64 nextChunkSize(qint64 remaining)
    {
        return remaining > ChunkSize + 1 ? ChunkSize : remaining;
    }

    // Whether a Host value names this machine's loopback: "localhost" or a loopback
    // address, with any port.
    static bool loopbackHost(const QString &host);
    // Whether an Origin or Referer URL names the host and port of a Host value.
    static bool sameHost(const QString &url, const QString &host);
    // Whether a request comes from a page of another site, by what the browser says
    // of it: its Sec-Fetch-Site, Origin or Referer. Such a request may not act here.
    static bool fromAnotherSite(const HttpRequest &request);

    // The file a request path names; the empty text when the path is refused.
    QString mapRequestPath(const QString &path) const;
    // The real path of the file served for a request path: a regular file inside
    // the real folder it maps into, never a settings or data file of the program
    // folder. Empty when there is none.
    QString servedFile(const QString &path) const;
    qint64 FileSize(const QString &path) const;

    // Bytes held by requests that are not complete yet.
    qint64 heldRequestBytes() const { return m_heldBytes; }

    // Tests shorten the time a download waits for a chunk to go out.
    void setStallLimitForTest(int milliseconds) { m_stallLimitMs = milliseconds; }
    // Tests shorten the time a connection may take for its request or stay idle.
    void setRequestTimeoutForTest(int milliseconds) { m_requestTimeoutMs = milliseconds; }

private:
    // One file being sent on a slot.
    struct Download {
        Download()
            : stall(new QTimer)
        {
            stall->setSingleShot(true);
        }
        // The stall timer may be what ends the download, so it goes after its own event.
        ~Download()
        {
            stall->stop();
            stall->deleteLater();
        }
        QFile file;
        qint64 length = 0;
        qint64 next = 0;
        quint64 connection = 0;
        // The file is read ahead in blocks; chunks are cut from them.
        QByteArray ahead;
        qsizetype aheadAt = 0;
        QElapsedTimer handedOver; // when the chunk now waiting went to the socket
        bool resumeQueued = false;
        QTimer *stall;
    };
    struct Slot {
        RequestGatherer strRecvBuf; // as received; read as text once complete
        QString strHostOf; // the Host value of the last request on the slot that carried one
        bool bCloseAfterSend = false;
        bool bSendDone = true;
        bool answered = false; // one request per connection
        quint64 acceptedAt = 0; // the order in which connections were accepted
        std::unique_ptr<Download> download;
        // Runs while the request is unfinished, and again after the answer is handed over.
        QTimer idle;
        qint64 unsentAtLastCheck = -1;
    };

    void sckServer_ConnectionRequest(int slot, qintptr requestId);
    void sckServer_DataArrival(int slot);
    void sckServer_SendComplete(int slot);
    void sckServer_Close(int slot);
    void sckServer_Error(int slot);
    void timObjMove_Timer();

    void EnlargeSendBuffer(int slot);
    int freeOldestUnanswered();
    bool refusedByLanFilter(int slot) const;
    void handleRequest(int slot, const HttpRequest &request);
    void idleTimeout(int slot);
    void dropLargestRequests();
    void forgetRequest(int slot);
    bool CheckUser(const QString &user, const QString &password) const;
    void handOver(int slot, const QString &answer);
    void handOver(int slot, const QByteArray &bytes);
    bool canSend(int slot) const;
    void closeSlot(int slot);

    struct MappedPath {
        QString base;
        QString file;
    };
    MappedPath mapDecodedPath(QString path, bool backslashSeparates) const;

    // Sends the bytes from start up to length, the file's length as the head gave it.
    void FileSend(const QString &path, int slot, qint64 start, qint64 length);
    void sendNextChunk(int slot);
    static const char *nextChunk(Download &download, qint64 size);
    void checkStall(int slot);
    void endDownload(int slot, bool stalled);

    AppContext &m_context;
    PageRouter *m_router = nullptr;
    SocketArray m_sckServer;
    std::array<Slot, SocketArray::SlotCount> m_slots;
    int m_lSockCount = 0;
    int m_lWebPort = 0;
    bool m_bRedirected = false;
    QTimer m_timObjMove;
    QString m_strWebUser;
    QString m_strWebPass;
    bool m_bPassUnreadable = false; // the stored password cannot be decrypted: no one matches
    int m_stallLimitMs = 30000;
    int m_requestTimeoutMs = RequestTimeoutMs;
    qint64 m_heldBytes = 0;
    quint64 m_accepted = 0;
};
