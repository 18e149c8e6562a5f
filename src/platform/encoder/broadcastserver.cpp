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

constexpr int MaxRequestBytes = 8192;
constexpr qint64 RequestTimeoutMs = 10000;
constexpr int SendBufferBytes = 128 * 1024;
// Whole packets a new listener gets right after the stream header, so that its
// player starts at once instead of waiting for the next packet.
constexpr size_t BurstPackets = 2;

const QByteArray StreamHead = "HTTP/1.0 200 OK\r\n"
                              "Server: Vantolo-Encoder/1.0\r\n"
                              "Content-Type: video/x-ms-asf\r\n"
                              "Cache-Control: no-cache\r\n"
                              "Pragma: no-cache\r\n"
                              "Connection: close\r\n\r\n";

QByteArray errorAnswer(const char *status)
{
    return QByteArray("HTTP/1.0 ") + status
        + "\r\nServer: Vantolo-Encoder/1.0\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

struct BroadcastServer::Client {
    int fd = -1;
    QByteArray request;
    bool streaming = false;
    bool closeWhenSent = false;
    bool dropped = false;
    std::deque<QByteArray> queue;
    qsizetype sentOfFront = 0;
    qint64 queued = 0;
    qint64 connectedAt = 0;

    void enqueue(const QByteArray &bytes)
    {
        queue.push_back(bytes);
        queued += bytes.size();
    }
};

BroadcastServer::~BroadcastServer()
{
    close();
}

bool BroadcastServer::listen(quint16 port, QString *error)
{
    close();
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (port == 0 || m_listenFd < 0
        || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0
        || ::listen(m_listenFd, 64) < 0) {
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
    m_header = streamHeader;
    m_limits = limits;
    m_quit = false;
    m_serving = true;
    m_thread = std::thread([this] { run(); });
}

void BroadcastServer::publish(const QByteArray &packet)
{
    if (!m_serving)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_pending.append(packet);
    }
    wake();
}

void BroadcastServer::wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void BroadcastServer::close()
{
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

void BroadcastServer::run()
{
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<pollfd> fds;
    std::deque<QByteArray> recent; // the last packets published, oldest first
    while (!m_quit) {
        fds.assign({ { m_wakeFd, POLLIN, 0 }, { m_listenFd, POLLIN, 0 } });
        for (const auto &c : clients) {
            short events = c->streaming ? POLLIN : (c->closeWhenSent ? 0 : POLLIN);
            if (!c->queue.empty())
                events |= POLLOUT;
            fds.push_back({ c->fd, events, 0 });
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            uint64_t count;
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
                if (!c->streaming || c->closeWhenSent)
                    continue;
                for (const QByteArray &p : packets)
                    c->enqueue(p);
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
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    c.dropped = true;
                    continue;
                }
                if (n > 0 && !c.streaming && !c.closeWhenSent) {
                    c.request.append(buf, n);
                    if (c.request.contains("\r\n\r\n")) {
                        const QByteArray method = c.request.left(c.request.indexOf(' '));
                        if (method == "GET") {
                            c.streaming = true;
                            c.enqueue(StreamHead);
                            c.enqueue(m_header);
                            for (const QByteArray &p : recent)
                                c.enqueue(p);
                        } else if (method == "HEAD") {
                            c.enqueue(StreamHead);
                            c.closeWhenSent = true;
                        } else {
                            c.enqueue(errorAnswer("405 Method Not Allowed"));
                            c.closeWhenSent = true;
                        }
                    } else if (c.request.size() > MaxRequestBytes) {
                        c.enqueue(errorAnswer("400 Bad Request"));
                        c.closeWhenSent = true;
                    }
                }
            } else if (re & (POLLERR | POLLHUP)) {
                c.dropped = true;
                continue;
            }
            while (!c.queue.empty()) {
                const QByteArray &front = c.queue.front();
                const ssize_t n = ::send(c.fd, front.constData() + c.sentOfFront,
                    front.size() - c.sentOfFront, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EINTR)
                        c.dropped = true;
                    break;
                }
                c.sentOfFront += n;
                c.queued -= n;
                if (c.sentOfFront < front.size())
                    break;
                c.queue.pop_front();
                c.sentOfFront = 0;
            }
            if (c.closeWhenSent && c.queue.empty())
                c.dropped = true;
            if (!c.streaming && !c.closeWhenSent && now - c.connectedAt > RequestTimeoutMs)
                c.dropped = true;
        }

        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int fd
                    = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                if (int(clients.size()) >= m_limits.maxClients) {
                    const QByteArray refusal = errorAnswer("503 Service Unavailable");
                    [[maybe_unused]] auto n
                        = ::send(fd, refusal.constData(), refusal.size(), MSG_NOSIGNAL);
                    ::close(fd);
                    continue;
                }
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SendBufferBytes, sizeof SendBufferBytes);
                auto c = std::make_unique<Client>();
                c->fd = fd;
                c->connectedAt = now;
                clients.push_back(std::move(c));
            }
        }

        std::erase_if(clients, [](const std::unique_ptr<Client> &c) {
            if (c->dropped)
                ::close(c->fd);
            return c->dropped;
        });
        m_clientCount = int(clients.size());
    }
    for (const auto &c : clients)
        ::close(c->fd);
    m_serving = false;
}
