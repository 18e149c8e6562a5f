#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <array>

class QSocketNotifier;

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
    // Hands bytes to the slot's socket; a send-complete event follows once they are out.
    bool sendData(int slot, const QByteArray &bytes);

    // What became of bytes handed over with send().
    enum class Sent {
        Refused, // not taken: the socket is neither connected nor closing
        Out, // the system took every byte at once; no send-complete event follows
        Pending, // part waits in the socket; a send-complete event follows once it is out
    };
    // Hands bytes straight to the system socket when nothing else waits in it.
    Sent send(int slot, const char *data, qint64 size);
    // The same; what waits keeps a share of the bytes instead of a copy.
    Sent send(int slot, const QByteArray &bytes);
    // Bytes handed over that the system has not taken yet.
    qint64 bytesToWrite(int slot) const;
    // The peer closed only its side (it did not reset the connection): what is
    // sent still reaches it.
    bool peerStillReads(int slot) const;
    void close(int slot);

signals:
    void connectionRequest(int slot, qintptr requestId);
    void dataArrival(int slot, qint64 bytes);
    void sendComplete(int slot);
    // The peer closed its side; the slot is then in the closing state, and what
    // is sent still goes out.
    void peerClosed(int slot);
    // The connection failed: the system's error number and its text.
    void error(int slot, int number, const QString &description);
    // Every hand-over of bytes to a slot's socket, as it was handed over.
    void handedOver(int slot, qint64 bytes);

private:
    Sent send(int slot, const char *data, qint64 size, const QByteArray *whole);
    struct Element {
        bool loaded = false;
        State state = Closed;
        int fd = -1;
        bool listening = false;
        quint64 connectionId = 0;
        quint32 peerAddress = 0; // IPv4, host order
        QByteArray received; // read from the system, not yet taken with getData
        QByteArray unsent; // handed over, not yet taken by the system
        qsizetype unsentAt = 0;
        bool peerDone = false; // the peer closed its side
        bool peerReset = false; // ... by resetting the connection: it reads nothing more
        // Kept for the slot's lifetime and pointed at each new descriptor, so that
        // a connection costs no notifier objects and none is deleted under its event.
        QSocketNotifier *reader = nullptr;
        QSocketNotifier *writer = nullptr;
    };

    bool valid(int slot) const { return slot >= 0 && slot < SlotCount; }
    void watch(int slot, int fd);
    void onAcceptable(int slot);
    void onIncoming(int slot, qintptr handle);
    void onReadable(int slot);
    void onWritable(int slot);
    // Writes what waits; false when the connection failed (already reported).
    bool flush(int slot);
    void onPeerClosed(int slot);
    void onFailure(int slot, int number);
    void dropSocket(Element &e);

    std::array<Element, SlotCount> m_elements;
    qintptr m_pendingRequest = -1;
    quint32 m_pendingPeer = 0;
};
