#include "platform/slotsocket.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

class SocketArray::Listener : public QTcpServer
{
public:
    Listener(SocketArray *owner, int slot)
        : QTcpServer(owner)
        , m_owner(owner)
        , m_slot(slot)
    {
    }

protected:
    void incomingConnection(qintptr handle) override { m_owner->onIncoming(m_slot, handle); }

private:
    SocketArray *m_owner;
    int m_slot;
};

SocketArray::SocketArray(QObject *parent)
    : QObject(parent)
{
}

SocketArray::~SocketArray()
{
    for (Element &e : m_elements)
        dropSocket(e);
    qDeleteAll(m_retired);
}

SocketArray::Dispatch::~Dispatch()
{
    // The emitting socket is still on the stack here; the event loop deletes it.
    if (--owner->m_dispatchDepth == 0) {
        for (QObject *object : std::exchange(owner->m_retired, {}))
            object->deleteLater();
    }
}

void SocketArray::retire(QObject *object)
{
    if (m_dispatchDepth == 0)
        object->deleteLater();
    else
        m_retired.append(object);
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

bool SocketArray::listen(int slot, int port)
{
    if (!exists(slot) || port < 0 || port > 65535)
        return false;
    Element &e = m_elements[slot];
    dropSocket(e);
    e.listener = new Listener(this, slot);
    if (!e.listener->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
        dropSocket(e);
        return false;
    }
    e.state = Listening;
    return true;
}

int SocketArray::localPort(int slot) const
{
    if (!exists(slot))
        return 0;
    const Element &e = m_elements[slot];
    if (e.listener)
        return e.listener->serverPort();
    return e.socket ? e.socket->localPort() : 0;
}

void SocketArray::onIncoming(int slot, qintptr handle)
{
    Dispatch dispatch(this);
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
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(requestId)) {
        delete socket;
        return false;
    }
    m_pendingRequest = -1;
    e.socket = socket;
    e.state = Connected;
    ++e.connectionId;
    wire(slot, socket);
    return true;
}

void SocketArray::wire(int slot, QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, slot, socket] {
        Dispatch dispatch(this);
        emit dataArrival(slot, socket->bytesAvailable());
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, slot, socket] {
        // A send reports what it got out at once itself (see sendData).
        if (m_sending || socket->bytesToWrite() != 0)
            return;
        Dispatch dispatch(this);
        emit sendComplete(slot);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, slot, socket] {
        later(slot, [this, slot, socket] { onPeerClosed(slot, socket); });
    });
    connect(socket, &QTcpSocket::errorOccurred, this,
        [this, slot, socket](QAbstractSocket::SocketError code) {
            later(slot, [this, slot, socket, code] { onSocketError(slot, socket, code); });
        });
}

// Runs an event's handling now, or from the event loop when the event came up
// inside one of our own sends, whose caller does not expect the slot to change.
void SocketArray::later(int slot, std::function<void()> handle)
{
    if (!m_sending) {
        Dispatch dispatch(this);
        handle();
        return;
    }
    const quint64 connection = m_elements[slot].connectionId;
    QMetaObject::invokeMethod(
        this,
        [this, slot, connection, handle = std::move(handle)] {
            if (m_elements[slot].connectionId != connection)
                return;
            Dispatch dispatch(this);
            handle();
        },
        Qt::QueuedConnection);
}

void SocketArray::onSocketError(int slot, QTcpSocket *socket, QAbstractSocket::SocketError code)
{
    // A reset by the peer is its way of closing, not a fault of the slot.
    if (code == QAbstractSocket::RemoteHostClosedError) {
        onPeerClosed(slot, socket);
        return;
    }
    Element &e = m_elements[slot];
    if (e.socket != socket || e.state == Error)
        return;
    e.state = Error;
    emit error(slot, static_cast<int>(code), socket->errorString());
}

void SocketArray::onPeerClosed(int slot, QTcpSocket *socket)
{
    Element &e = m_elements[slot];
    if (e.socket != socket || e.state != Connected)
        return;
    e.state = Closing;
    emit peerClosed(slot);
}

SocketArray::State SocketArray::state(int slot) const
{
    return exists(slot) ? m_elements[slot].state : Closed;
}

QString SocketArray::remoteHostIP(int slot) const
{
    if (!exists(slot) || !m_elements[slot].socket)
        return {};
    QHostAddress address = m_elements[slot].socket->peerAddress();
    bool isV4 = false;
    quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

qintptr SocketArray::socketHandle(int slot) const
{
    if (!exists(slot))
        return -1;
    const Element &e = m_elements[slot];
    if (e.socket)
        return e.socket->socketDescriptor();
    return e.listener ? e.listener->socketDescriptor() : -1;
}

quint64 SocketArray::connectionId(int slot) const
{
    return exists(slot) ? m_elements[slot].connectionId : 0;
}

QByteArray SocketArray::getData(int slot)
{
    if (!exists(slot) || !m_elements[slot].socket)
        return {};
    return m_elements[slot].socket->readAll();
}

bool SocketArray::sendData(int slot, const QByteArray &bytes)
{
    const Sent sent = send(slot, bytes.constData(), bytes.size());
    if (sent == Sent::Out) {
        // All out already: reported from the event loop, never from inside the send.
        const quint64 connection = m_elements[slot].connectionId;
        QMetaObject::invokeMethod(
            this,
            [this, slot, connection] {
                // A later send still going out is reported once it is out, with this one.
                if (m_elements[slot].connectionId != connection || !m_elements[slot].socket
                    || m_elements[slot].socket->bytesToWrite() != 0)
                    return;
                Dispatch dispatch(this);
                emit sendComplete(slot);
            },
            Qt::QueuedConnection);
    }
    return sent != Sent::Refused;
}

SocketArray::Sent SocketArray::send(int slot, const char *data, qint64 size)
{
    if (!exists(slot))
        return Sent::Refused;
    QTcpSocket *socket = m_elements[slot].socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || size <= 0)
        return Sent::Refused;
    emit handedOver(slot, size);
    // Straight on to the system socket, as the Windows control sends: what the peer
    // asked for then still goes out when it closes its side right after asking, and
    // a send the system takes at once costs no trip through the event loop.
    qint64 taken = 0;
    if (socket->bytesToWrite() == 0) {
        while (taken < size) {
            const ssize_t n = ::send(static_cast<int>(socket->socketDescriptor()), data + taken,
                static_cast<size_t>(size - taken), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                taken += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break; // full, or failed: the socket's own writing reports a failure
        }
        if (taken == size)
            return Sent::Out;
    }
    m_sending = true;
    const bool accepted = socket->write(data + taken, size - taken) == size - taken;
    m_sending = false;
    if (!accepted)
        return Sent::Refused;
    return Sent::Pending;
}

qint64 SocketArray::bytesToWrite(int slot) const
{
    if (!exists(slot) || !m_elements[slot].socket)
        return 0;
    return m_elements[slot].socket->bytesToWrite();
}

void SocketArray::close(int slot)
{
    if (exists(slot))
        dropSocket(m_elements[slot]);
}

void SocketArray::dropSocket(Element &e)
{
    if (e.socket) {
        e.socket->disconnect(this);
        e.socket->flush();
        e.socket->abort();
        retire(e.socket);
        e.socket = nullptr;
    }
    if (e.listener) {
        e.listener->close();
        retire(e.listener);
        e.listener = nullptr;
    }
    e.state = Closed;
}
