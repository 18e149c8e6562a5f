#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <array>
#include <functional>
#include <memory>

class QTcpSocket;

// Stand-in for the Windows socket control array: numbered TCP elements, one
// listening (slot 0) and the others each holding one accepted connection.
// Event-driven on the caller's thread; every event names its slot.
class SocketArray : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 256;

    enum State { Closed = 0, Listening = 2, Connected = 7, Closing = 8, Error = 9 };

    explicit SocketArray(QObject *parent = nullptr);
    ~SocketArray() override;

    // Creates the element of a slot; creating one that exists is no error.
    void load(int slot);
    bool exists(int slot) const;

    // Listens on every IPv4 address; port 0 takes any free port.
    bool listen(int slot, int port);
    int localPort(int slot) const;

    // Takes the pending connection of a connection-request event into a
    // closed element. A request that no handler accepts is refused.
    bool accept(int slot, qintptr requestId);

    State state(int slot) const;
    QString remoteHostIP(int slot) const;
    qintptr socketHandle(int slot) const;
    // Counts the connections accepted on the slot, so that a caller can tell
    // the connection it served from a later one on the same slot.
    quint64 connectionId(int slot) const;

    QByteArray getData(int slot);
    bool sendData(int slot, const QByteArray &bytes);
    void close(int slot);

signals:
    void connectionRequest(int slot, qintptr requestId);
    void dataArrival(int slot, qint64 bytes);
    void sendComplete(int slot);
    // The peer closed its side; the slot is then in the closing state.
    void peerClosed(int slot);
    void error(int slot, int number, const QString &description);

private:
    class Listener;
    struct Element {
        bool loaded = false;
        State state = Closed;
        QTcpSocket *socket = nullptr;
        Listener *listener = nullptr;
        quint64 connectionId = 0;
    };

    bool valid(int slot) const { return slot >= 0 && slot < SlotCount; }
    void onIncoming(int slot, qintptr handle);
    void onPeerClosed(int slot, QTcpSocket *socket);
    void onSocketError(int slot, QTcpSocket *socket, QAbstractSocket::SocketError code);
    void later(int slot, std::function<void()> handle);
    void wire(int slot, QTcpSocket *socket);
    void dropSocket(Element &e);

    // A closed socket is handed to deleteLater only once no handler of ours is
    // running: a handler may close its own slot and then run a nested event
    // loop, which would otherwise delete the socket under its own event.
    struct Dispatch {
        explicit Dispatch(SocketArray *array)
            : owner(array)
        {
            ++owner->m_dispatchDepth;
        }
        ~Dispatch();
        SocketArray *owner;
    };
    void retire(QObject *object);

    std::array<Element, SlotCount> m_elements;
    int m_dispatchDepth = 0;
    bool m_sending = false;
    QList<QObject *> m_retired;
    qintptr m_pendingRequest = -1;
};
