#include "platform/slotsocket.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
// What one readiness of a connection reads at most before its event; the rest
// comes with the next one.
constexpr qsizetype ReadPerEvent = 1024 * 1024;

// A failure that means the peer is gone, which is its way of closing.
bool peerGone(int number)
{
    return number == ECONNRESET || number == EPIPE;
}
} // namespace

SocketArray::SocketArray(QObject *parent)
    : QObject(parent)
{
}

SocketArray::~SocketArray()
{
    for (Element &e : m_elements)
        dropSocket(e);
}

void SocketArray::load(int slot)
{
    if (valid(slot))
        m_elements[slot].loaded = true;
}

bool SocketArray::exists(int slot) const
{
    return valid(slot) && m_elements[slot].loaded;
}

// Points the slot's notifiers at a descriptor; the writer waits until a send must.
void SocketArray::watch(int slot, int fd)
{
    Element &e = m_elements[slot];
    if (!e.reader) {
        e.reader = new QSocketNotifier(QSocketNotifier::Read, this);
        e.writer = new QSocketNotifier(QSocketNotifier::Write, this);
        connect(e.reader, &QSocketNotifier::activated, this, [this, slot] {
            if (m_elements[slot].listening)
                onAcceptable(slot);
            else
                onReadable(slot);
        });
        connect(e.writer, &QSocketNotifier::activated, this, [this, slot] { onWritable(slot); });
    }
    e.reader->setSocket(fd);
    e.reader->setEnabled(true);
    e.writer->setSocket(fd);
}

bool SocketArray::listen(int slot, int port)
{
    if (!exists(slot) || port < 0 || port > 65535)
        return false;
    Element &e = m_elements[slot];
    dropSocket(e);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    e.fd = fd;
    e.listening = true;
    e.state = Listening;
    watch(slot, fd);
    return true;
}

int SocketArray::localPort(int slot) const
{
    if (!exists(slot) || m_elements[slot].fd < 0)
        return 0;
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(m_elements[slot].fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// One connection each time: the notifier fires again while more wait.
void SocketArray::onAcceptable(int slot)
{
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    int fd = -1;
    do {
        fd = ::accept4(m_elements[slot].fd, reinterpret_cast<sockaddr *>(&peer), &length,
            SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return; // gone already, or out of descriptors until one closes
    m_pendingPeer = ntohl(peer.sin_addr.s_addr);
    onIncoming(slot, fd);
}

void SocketArray::onIncoming(int slot, qintptr handle)
{
    m_pendingRequest = handle;
    emit connectionRequest(slot, handle);
    if (m_pendingRequest == handle) {
        // Nobody took it: refuse the peer.
        ::close(static_cast<int>(handle));
    }
    m_pendingRequest = -1;
}

bool SocketArray::accept(int slot, qintptr requestId)
{
    if (!exists(slot) || requestId < 0 || requestId != m_pendingRequest)
        return false;
    Element &e = m_elements[slot];
    if (e.state != Closed)
        return false;
    m_pendingRequest = -1;
    e.fd = static_cast<int>(requestId);
    e.state = Connected;
    e.peerAddress = m_pendingPeer;
    e.peerDone = false;
    e.peerReset = false;
    ++e.connectionId;
    watch(slot, e.fd);
    return true;
}

void SocketArray::onReadable(int slot)
{
    Element &e = m_elements[slot];
    const quint64 connection = e.connectionId;
    bool closed = false;
    int failure = 0;
    qsizetype got = 0;
    while (got < ReadPerEvent) {
        const qsizetype had = e.received.size();
        e.received.resize(had + 65536);
        const ssize_t n = ::recv(e.fd, e.received.data() + had, 65536, 0);
        e.received.resize(had + std::max<ssize_t>(n, 0));
        if (n > 0) {
            got += n;
            if (n < 65536)
                break; // all there is now; the notifier fires again for more
            continue;
        }
        if (n == 0)
            closed = true;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            failure = errno;
        break;
    }
    if (got > 0)
        emit dataArrival(slot, e.received.size());
    // The handler may have closed the slot, or another connection took it.
    if (e.connectionId != connection || e.state == Closed)
        return;
    if (peerGone(failure))
        e.peerReset = true;
    if (closed || peerGone(failure))
        onPeerClosed(slot);
    else if (failure)
        onFailure(slot, failure);
}

void SocketArray::onPeerClosed(int slot)
{
    Element &e = m_elements[slot];
    e.reader->setEnabled(false); // nothing more comes; the end would be reported again and again
    e.peerDone = true;
    // What waits still goes out first, as a socket closing gracefully does.
    if (e.state != Connected || e.unsentAt < e.unsent.size())
        return;
    e.state = Closing;
    emit peerClosed(slot);
}

void SocketArray::onFailure(int slot, int number)
{
    Element &e = m_elements[slot];
    if (e.state == Error || e.state == Closed)
        return;
    e.reader->setEnabled(false);
    e.writer->setEnabled(false);
    e.state = Error;
    emit error(slot, number, QString::fromLocal8Bit(std::strerror(number)));
}

SocketArray::State SocketArray::state(int slot) const
{
    return exists(slot) ? m_elements[slot].state : Closed;
}

QString SocketArray::remoteHostIP(int slot) const
{
    if (!exists(slot) || m_elements[slot].listening || m_elements[slot].fd < 0)
        return {};
    return QHostAddress(m_elements[slot].peerAddress).toString();
}

qintptr SocketArray::socketHandle(int slot) const
{
    return exists(slot) ? m_elements[slot].fd : -1;
}

quint64 SocketArray::connectionId(int slot) const
{
    return exists(slot) ? m_elements[slot].connectionId : 0;
}

QByteArray SocketArray::getData(int slot)
{
    if (!exists(slot))
        return {};
    return std::exchange(m_elements[slot].received, {});
}

bool SocketArray::sendData(int slot, const QByteArray &bytes)
{
    const Sent sent = send(slot, bytes);
    if (sent == Sent::Out) {
        // All out already: reported from the event loop, never from inside the send.
        const quint64 connection = m_elements[slot].connectionId;
        QMetaObject::invokeMethod(
            this,
            [this, slot, connection] {
                // A later send still going out is reported once it is out, with this one.
                const Element &e = m_elements[slot];
                if (e.connectionId != connection || e.fd < 0 || e.unsentAt < e.unsent.size())
                    return;
                emit sendComplete(slot);
            },
            Qt::QueuedConnection);
    }
    return sent != Sent::Refused;
}

SocketArray::Sent SocketArray::send(int slot, const char *data, qint64 size)
{
    return send(slot, data, size, nullptr);
}

SocketArray::Sent SocketArray::send(int slot, const QByteArray &bytes)
{
    return send(slot, bytes.constData(), bytes.size(), &bytes);
}

SocketArray::Sent SocketArray::send(
    int slot, const char *data, qint64 size, const QByteArray *whole)
{
    if (!exists(slot))
        return Sent::Refused;
    Element &e = m_elements[slot];
    // A peer that has closed only its side still reads what is sent.
    if (e.fd < 0 || (e.state != Connected && e.state != Closing) || size <= 0)
        return Sent::Refused;
    emit handedOver(slot, size);
    // Straight on to the system socket, as the Windows control sends: a send the
    // system takes at once costs no trip through the event loop.
    qint64 taken = 0;
    if (e.unsentAt == e.unsent.size()) {
        while (taken < size) {
            const ssize_t n = ::send(
                e.fd, data + taken, static_cast<size_t>(size - taken), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                taken += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break; // full, or failed: the writer meets the failure and reports it
        }
        if (taken == size)
            return Sent::Out;
        if (whole) {
            e.unsent = *whole;
            e.unsentAt = taken;
            e.writer->setEnabled(true);
            return Sent::Pending;
        }
        e.unsent.clear();
        e.unsentAt = 0;
    }
    e.unsent.append(data + taken, size - taken);
    e.writer->setEnabled(true);
    return Sent::Pending;
}

void SocketArray::onWritable(int slot)
{
    Element &e = m_elements[slot];
    if (!flush(slot))
        return;
    if (e.unsentAt < e.unsent.size())
        return;
    const quint64 connection = e.connectionId;
    emit sendComplete(slot);
    if (e.connectionId == connection && e.peerDone && e.state == Connected) {
        e.state = Closing;
        emit peerClosed(slot);
    }
}

bool SocketArray::flush(int slot)
{
    Element &e = m_elements[slot];
    while (e.unsentAt < e.unsent.size()) {
        const ssize_t n = ::send(e.fd, e.unsent.constData() + e.unsentAt,
            static_cast<size_t>(e.unsent.size() - e.unsentAt), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            e.unsentAt += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // The bytes cannot go anywhere any more.
        const int number = n < 0 ? errno : EPIPE;
        e.unsent.clear();
        e.unsentAt = 0;
        e.writer->setEnabled(false);
        // A peer gone after its close was reported is a failure: nothing else would end it.
        if (peerGone(number) && e.state == Connected) {
            e.peerReset = true;
            onPeerClosed(slot);
        } else
            onFailure(slot, number);
        return false;
    }
    e.unsent.clear();
    e.unsentAt = 0;
    e.writer->setEnabled(false);
    return true;
}

bool SocketArray::peerStillReads(int slot) const
{
    return state(slot) == Closing && !m_elements[slot].peerReset;
}

qint64 SocketArray::bytesToWrite(int slot) const
{
    if (!exists(slot))
        return 0;
    return m_elements[slot].unsent.size() - m_elements[slot].unsentAt;
}

void SocketArray::close(int slot)
{
    if (exists(slot))
        dropSocket(m_elements[slot]);
}

void SocketArray::dropSocket(Element &e)
{
    if (e.reader) {
        e.reader->setEnabled(false);
        e.writer->setEnabled(false);
    }
    if (e.fd >= 0) {
        // What waits gets one last chance, as far as the system takes it now.
        if (e.unsentAt < e.unsent.size())
            ::send(e.fd, e.unsent.constData() + e.unsentAt,
                static_cast<size_t>(e.unsent.size() - e.unsentAt), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(e.fd);
        e.fd = -1;
    }
    e.listening = false;
    e.received.clear();
    e.unsent.clear();
    e.unsentAt = 0;
    e.peerDone = false;
    e.peerReset = false;
    e.state = Closed;
}
