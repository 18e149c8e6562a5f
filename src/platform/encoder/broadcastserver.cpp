/*
 * Serves one live stream over HTTP to many sockets from a single poll() thread. listen() opens the
 * socket and an eventfd, start() hands over the stream header and launches run(), and publish()
 * passes packets to that thread through m_pending, guarded by the mutex, then wakes it through the
 * eventfd. Only run() and what it calls touch the clients, so their queues need no lock. In the
 * loop a client that fails or is finished is just marked dropped, then closed and erased at the
 * end of the round. listen() must succeed before start().
 */
#include "platform/encoder/broadcastserver.h"

#include <QMutexLocker>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Checked only when a read leaves the request incomplete, so a whole request can be longer than
// this by up to one read buffer.
constexpr int MaxRequestBytes = 8192;
// A connection that has not sent its whole request by then is closed, and at
// most so many wait for theirs: beyond, the oldest waiting one makes room.
constexpr qint64 RequestTimeoutMs = 4000;
constexpr size_t MaxWaitingConnections = 32;
// Limits what the kernel holds for a slow client; the rest stays in the client's own queue and
// counts towards backlogBytes.
constexpr int SendBufferBytes = 128 * 1024;
// Whole packets a new listener gets right after the stream header, so that its
// player starts at once instead of waiting for the next packet.
constexpr size_t BurstPackets = 2;

// There is no Content-Length because the stream's length is unknown: the end of the connection
// marks the end of the body.
const QByteArray StreamHead = "HTTP/1.0 200 OK\r\n"
                              "Server: Vantolo-Encoder/1.0\r\n"
                              "Content-Type: video/x-ms-asf\r\n"
                              "Cache-Control: no-cache\r\n"
                              "Pragma: no-cache\r\n"
                              "Connection: close\r\n\r\n";

QByteArray mmsHead(const char *contentType)
{
    return QByteArray("HTTP/1.0 200 OK\r\n"
                      "Server: Vantolo-Encoder/1.0\r\n"
                      "Content-Type: ")
        + contentType
        + "\r\n"
          "Cache-Control: no-cache\r\n"
          "Pragma: no-cache\r\n"
          "Pragma: features=\"broadcast\"\r\n"
          "Connection: close\r\n\r\n";
}

QByteArray errorAnswer(const char *status)
{
    return QByteArray("HTTP/1.0 ") + status
        + "\r\nServer: Vantolo-Encoder/1.0\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void appendLittleEndian(QByteArray &bytes, quint32 value, int size)
{
    // Bytes of the value beyond size are cut off: 0x1234 with size 2 gives 34 12.
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// The framing of Windows Media HTTP streaming: '$', the packet type, the length
// of what follows; for header ($H) and data ($D) chunks then the chunk's
// sequence number, incarnation, flags and the length once more.
QByteArray chunkHead(char type, quint32 sequence, quint8 flags, qsizetype payloadSize)
{
    QByteArray head;
    head.append('$');
    head.append(type);
    // The 8 counts what follows this field before the payload: sequence 4, incarnation 1, flags 1,
    // second length 2. A payload of 1000 bytes gives 1008, sent as f0 03. The field has 16 bits,
    // so a payload may have at most 65,527 bytes.
    appendLittleEndian(head, quint32(payloadSize + 8), 2);
    appendLittleEndian(head, sequence, 4);
    head.append(char(0));
    head.append(char(flags));
    appendLittleEndian(head, quint32(payloadSize + 8), 2);
    return head;
}

// The stream header as $H chunks (a chunk holds at most 65,527 bytes).
QByteArray headerChunks(const QByteArray &header)
{
    constexpr qsizetype MaxChunk = 0xffff - 8;
    QByteArray chunks;
    // A header of 70,000 bytes becomes two chunks, of 65,527 and 4,473 bytes; an empty one gives
    // no chunk.
    for (qsizetype at = 0; at < header.size(); at += MaxChunk) {
        const QByteArray part = header.mid(at, MaxChunk);
        chunks += chunkHead('H', 0, 0x0c, part.size()) + part;
    }
    return chunks;
}

// $E: the broadcast has ended (reason 0: no more data will follow).
QByteArray endChunk()
{
    // Built by hand since this chunk has no sequence, flags or second length; its length of 4
    // covers the reason alone.
    QByteArray end("$E");
    appendLittleEndian(end, 4, 2);
    appendLittleEndian(end, 0, 4);
    return end;
}

enum class Ask { Plain, MmsDescribe, MmsPlay };

// What a GET asks for, from its header lines.
Ask askOf(const QByteArray &request)
{
    bool windowsMediaPlayer = false;
    const QList<QByteArray> lines = request.split('\n');
    // Starts at 1 to pass over the request line. Names and values are lower-cased below, so the
    // words compared with must be lower case too.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        // Play wins at once, whereas the user agent is only remembered: a play request may name
        // the same player in an earlier line.
        if (name == "pragma" && value.contains("xplaystrm=1"))
            return Ask::MmsPlay;
        if (name == "user-agent" && value.startsWith("nsplayer"))
            windowsMediaPlayer = true;
    }
    return windowsMediaPlayer ? Ask::MmsDescribe : Ask::Plain;
}

// True while the bytes can still be the start of an HTTP request line: a
// method of capital letters first. Anything else (an MMS-over-TCP client, say)
// is answered at once, not left waiting for the timeout.
bool mayBeHttp(const QByteArray &request)
{
    // "GE" may still grow into a method and passes, as does "GET /"; "get" or a binary first byte
    // fails.
    for (const char c : request) {
        if (c == ' ')
            return true;
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

qint64 nowMs()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so only differences between two
    // results mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// One connection. It waits for its request while neither streaming nor closeWhenSent is set;
// answer() or a bad request then moves it to one of the two. Nothing here closes fd on
// destruction, so run() must do it before it lets a client go.
struct BroadcastServer::Client {
    int fd = -1;
    QByteArray request;
    bool streaming = false;
    bool framed = false; // packets go out as $D chunks
    quint32 sequence = 0; // of the next $D chunk
    bool closeWhenSent = false;
    bool dropped = false;
    std::deque<QByteArray> queue;
    // Bytes of the first queue entry already sent; queued is the sum of all entries less this
    // number.
    qsizetype sentOfFront = 0;
    qint64 queued = 0;
    qint64 connectedAt = 0;

    void enqueue(const QByteArray &bytes)
    {
        // QByteArray shares its data, so one packet waiting in several queues is held in memory
        // once.
        queue.push_back(bytes);
        queued += bytes.size();
    }
    void enqueuePacket(const QByteArray &packet)
    {
        // Head and packet are separate entries, which leaves the packet's shared data uncopied.
        // The sequence starts at 0 for each client, whatever was published before it came.
        if (framed)
            enqueue(chunkHead('D', sequence++, 0, packet.size()));
        enqueue(packet);
    }
    // Sends what the socket takes now; false when the connection failed.
    bool sendQueued()
    {
        while (!queue.empty()) {
            const QByteArray &front = queue.front();
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // could end the whole program.
            const ssize_t n = ::send(
                fd, front.constData() + sentOfFront, front.size() - sentOfFront, MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            sentOfFront += n;
            queued -= n;
            // The socket took only a part. If it took 600 of 1000 bytes, the next call goes on at
            // byte 600.
            if (sentOfFront < front.size())
                return true;
            queue.pop_front();
            sentOfFront = 0;
        }
        return true;
    }
};

BroadcastServer::~BroadcastServer()
{
    close();
}

bool BroadcastServer::listen(quint16 port, QString *error, bool *inUse)
{
    close();
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a new run take the port while old connections linger in TIME_WAIT; bind
    // still fails when another socket listens there.
    int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 is refused because bind would pick an arbitrary port for it.
    if (port == 0 || m_listenFd < 0
        || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0
        || ::listen(m_listenFd, 64) < 0) {
        // errno still belongs to the call that failed; ::close() comes after its last use because
        // it could overwrite it.
        if (inUse)
            *inUse = port != 0 && errno == EADDRINUSE;
        if (error)
            *error = QStringLiteral("cannot listen on port %1: %2")
                         .arg(port)
                         .arg(QString::fromLocal8Bit(port == 0 ? "no port" : strerror(errno)));
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return true;
}

void BroadcastServer::start(const QByteArray &streamHeader, Limits limits)
{
    // All of this is set before the thread exists, so run() sees it without a lock. m_serving is
    // already true here so that a packet published right after start() is not discarded.
    m_header = streamHeader;
    m_limits = limits;
    m_quit = false;
    m_serving = true;
    m_thread = std::thread([this] { run(); });
}

void BroadcastServer::publish(const QByteArray &packet)
{
    // Without a serving thread nobody would empty m_pending, so packets are discarded.
    if (!m_serving)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_pending.append(packet);
    }
    // Comes after the append, so that the woken thread finds the packet, and outside the lock, so
    // that it need not wait for the mutex.
    wake();
}

void BroadcastServer::wake()
{
    if (m_wakeFd >= 0) {
        // An eventfd takes 8-byte writes and adds them up, so several wakes may end in one read. A
        // write refused because the counter is full loses nothing: the descriptor is then readable
        // already.
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void BroadcastServer::close()
{
    // The flag is set before the wake, so that the loop sees it when poll returns. The join must
    // come before the descriptors are closed, since the thread polls them.
    if (m_thread.joinable()) {
        m_quit = true;
        wake();
        m_thread.join();
    }
    for (int *fd : { &m_listenFd, &m_wakeFd }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_pending.clear();
    m_clientCount = 0;
}

void BroadcastServer::answer(Client &c, int streamingClients, const std::deque<QByteArray> &recent)
{
    const QByteArray method = c.request.left(c.request.indexOf(' '));
    // The default for one-off answers; only the streaming path below takes it back.
    c.closeWhenSent = true;
    if (method == "HEAD") {
        c.enqueue(StreamHead);
        return;
    }
    if (method != "GET") {
        c.enqueue(errorAnswer("405 Method Not Allowed"));
        return;
    }
    const Ask ask = askOf(c.request);
    // Answered before the limit is checked, so a describe request takes no streaming place and
    // works even when all are taken.
    if (ask == Ask::MmsDescribe) {
        c.enqueue(mmsHead("application/vnd.ms.wms-hdr.asfv1"));
        c.enqueue(headerChunks(m_header));
        return;
    }
    if (streamingClients >= m_limits.maxClients) {
        c.enqueue(errorAnswer("503 Service Unavailable"));
        return;
    }
    c.closeWhenSent = false;
    c.streaming = true;
    c.framed = ask == Ask::MmsPlay;
    if (c.framed) {
        c.enqueue(mmsHead("application/x-mms-framed"));
        c.enqueue(headerChunks(m_header));
    } else {
        c.enqueue(StreamHead);
        c.enqueue(m_header);
    }
    // run() has added this round's packets to recent and to the streaming clients' queues before
    // it reads requests, so a new client gets each packet once, without a gap.
    for (const QByteArray &p : recent)
        c.enqueuePacket(p);
}

void BroadcastServer::run()
{
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<pollfd> fds;
    std::deque<QByteArray> recent; // the last packets published, oldest first
    int streamingClients = 0;
    while (!m_quit) {
        // Rebuilt each round: 0 is the eventfd, 1 the listening socket, and client i stands at i +
        // 2.
        fds.assign({ { m_wakeFd, POLLIN, 0 }, { m_listenFd, POLLIN, 0 } });
        for (const auto &c : clients) {
            short events = c->closeWhenSent ? 0 : POLLIN;
            if (!c->queue.empty())
                events |= POLLOUT;
            fds.push_back({ c->fd, events, 0 });
        }
        // The timeout lets the loop check for overdue requests even when nothing happens on the
        // sockets.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Resets the counter, without which poll would return at once forever. It must come
            // before the swap: a packet published after the swap then raises the counter again and
            // is not overlooked.
            [[maybe_unused]] auto n = ::read(m_wakeFd, &count, sizeof count);
            QList<QByteArray> packets;
            {
                QMutexLocker lock(&m_mutex);
                packets.swap(m_pending);
            }
            for (const QByteArray &p : packets) {
                recent.push_back(p);
                if (recent.size() > BurstPackets)
                    recent.pop_front();
            }
            for (const auto &c : clients) {
                if (!c->streaming)
                    continue;
                for (const QByteArray &p : packets)
                    c->enqueuePacket(p);
                if (c->queued > m_limits.backlogBytes)
                    c->dropped = true; // too far behind: it would only hold the others' memory
            }
        }

        const qint64 now = nowMs();
        for (size_t i = 2; i < fds.size(); ++i) {
            Client &c = *clients[i - 2];
            const short re = fds[i].revents;
            if (c.dropped)
                continue;
            if (re & POLLIN) {
                char buf[4096];
                // Streaming clients are read too, though their bytes are ignored, because a result
                // of 0 shows that they have hung up.
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    c.dropped = true;
                    continue;
                }
                if (n > 0 && !c.streaming && !c.closeWhenSent) {
                    c.request.append(buf, n);
                    if (c.request.contains("\r\n\r\n")) {
                        answer(c, streamingClients, recent);
                        // Counted at once, so the limit holds for the next client answered in the
                        // same round.
                        if (c.streaming)
                            ++streamingClients;
                    } else if (c.request.size() > MaxRequestBytes || !mayBeHttp(c.request)) {
                        c.enqueue(errorAnswer("400 Bad Request"));
                        c.closeWhenSent = true;
                    }
                }
            } else if (re & (POLLERR | POLLHUP)) {
                c.dropped = true;
                continue;
            }
            // Tried without looking at POLLOUT, so that what was queued in this round leaves now;
            // POLLOUT serves to wake the poll for the rest.
            if (!c.sendQueued())
                c.dropped = true;
            if (c.closeWhenSent && c.queue.empty())
                c.dropped = true;
            if (!c.streaming && !c.closeWhenSent && now - c.connectedAt > RequestTimeoutMs)
                c.dropped = true;
        }

        if (fds[1].revents & POLLIN) {
            // Takes every connection that is ready; the listening socket does not block, so
            // accept4 fails when none is left.
            for (;;) {
                const int fd
                    = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                std::vector<Client *> waiting;
                for (const auto &c : clients)
                    if (!c->streaming && !c->closeWhenSent && !c->dropped)
                        waiting.push_back(c.get());
                if (waiting.size() >= MaxWaitingConnections)
                    waiting.front()->dropped = true; // clients are in the order they came
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SendBufferBytes, sizeof SendBufferBytes);
                auto c = std::make_unique<Client>();
                c->fd = fd;
                c->connectedAt = now;
                clients.push_back(std::move(c));
            }
        }

        // The predicate runs exactly once per client, which the close and the count rely on.
        // Erasing waits until here because the loop above needs clients and fds in step.
        std::erase_if(clients, [&](const std::unique_ptr<Client> &c) {
            if (c->dropped) {
                ::close(c->fd);
                if (c->streaming)
                    --streamingClients;
            }
            return c->dropped;
        });
        m_clientCount = streamingClients;
    }
    // A framed client learns that the broadcast ended; what its socket does
    // not take at once is not waited for.
    for (const auto &c : clients) {
        if (c->framed && !c->dropped) {
            // Goes behind packets still unsent, so a client in arrears may not receive it.
            c->enqueue(endChunk());
            c->sendQueued();
        }
        ::close(c->fd);
    }
    m_serving = false;
}
