#pragma once

#include "platform/slotsocket.h"
#include "web/requestparser.h"
#include "web/signinthrottle.h"

#include <QByteArray>
#include <QDeadlineTimer>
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
    // What all requests not answered yet (unfinished, or whole but waiting for their
    // sign-in) together may hold; beyond it the largest is dropped.
    static constexpr qint64 MaxHeldRequestBytes = 16 * 1024 * 1024;
    // How long a connection may stay silent while it delivers its request, and may stay
    // idle after its answer, before it is closed.
    static constexpr int RequestTimeoutMs = 15000;
    // How long a request may take in all, however steadily it comes: time for a whole
    // 1 MiB form at 14 kbit/s.
    static constexpr int RequestLimitMs = 10 * 60 * 1000;

    explicit WebServer(AppContext &context, QObject *parent = nullptr);
    ~WebServer() override;

    // (Re)opens the server on the saved port, closing every connection.
    void InitWebServer();
    // One socket option read with getsockopt; the system's error number when that fails.
    static int GetSocketOption(qintptr lSocket, int lLevel, int lOption);

    // No router: every page is empty.
    void setRouter(PageRouter *router) { m_router = router; }
    // The web credentials in force. While the password is empty or the shipped
    // one, or the stored password cannot be decrypted, no password matches. Other
    // credentials than those in force forget the failed sign-ins counted so far.
    void setCredentials(const QString &user, const QString &password);
    // Whether the password in force is the one shipped in defaults.ini.
    bool shippedPasswordInForce() const { return m_bPassShipped; }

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

    // Bytes held by requests that are not answered yet.
    qint64 heldRequestBytes() const { return m_heldBytes; }

    // Tests shorten the time a download waits for a chunk to go out.
    void setStallLimitForTest(int milliseconds) { m_stallLimitMs = milliseconds; }
    // Tests shorten the time a connection may stay silent or idle.
    void setRequestTimeoutForTest(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    // Tests shorten the time a request may take in all.
    void setRequestLimitForTest(int milliseconds) { m_requestLimitMs = milliseconds; }
    // Tests lengthen the first wait of a slowed address's sign-ins.
    void setFirstSignInWaitForTest(qint64 milliseconds);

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
        QDeadlineTimer requestDeadline; // when the request must be whole
        qint64 unsentAtLastCheck = -1;
        // A whole request whose sign-in waits while its address is slowed.
        QByteArray waitingSignIn;
        // What the slot holds of requests not answered yet.
        qsizetype bytesHeld() const { return strRecvBuf.size() + waitingSignIn.size(); }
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
    void handleRequest(int slot, const QByteArray &raw);
    bool waitsForSignIn(int slot, const HttpRequest &request, const QByteArray &raw);
    void checkWaitingSignIns();
    void armSignInWait();
    void noteFailedSignIn(int slot, const HttpRequest &request);
    void idleTimeout(int slot);
    void dropLargestRequests();
    void forgetRequest(int slot);
    // Whether credentials sent match those in force, read in the ANSI code page or as UTF-8.
    bool CheckUser(const CredentialText &user, const CredentialText &password) const;
    void handOver(int slot, const QString &answer);
    void handOver(int slot, const QByteArray &bytes);
    bool canSend(int slot) const;
    void closeSlot(int slot);

    struct MappedPath {
        QString base;
        QString file;
        bool recordings = false; // base is the recording folder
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
    bool m_bPassShipped = false;
    bool m_bPassRefused = false; // no password matches
    int m_stallLimitMs = 30000;
    int m_requestTimeoutMs = RequestTimeoutMs;
    int m_requestLimitMs = RequestLimitMs;
    SignInThrottle m_signIns;
    QTimer m_signInWait; // ends the first wait of a sign-in
    QElapsedTimer m_uptime; // the throttle's clock
    qint64 m_heldBytes = 0;
    quint64 m_accepted = 0;
};
