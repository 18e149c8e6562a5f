#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <deque>
#include <thread>

// Serves a live ASF stream over HTTP on its own thread. Every client that asks
// with GET gets the stream header first, then at once the last two whole data
// packets published (so that players start without waiting for the next one),
// then every packet published after its request. Each client has its own bounded
// queue: a client that falls too far behind is dropped, never waited for.
//
// Windows Media players (and VLC's and FFmpeg's mms clients) ask in two steps,
// as Windows Media HTTP streaming has it: a describe request (user agent
// NSPlayer) gets the header alone in a $H chunk; a play request (Pragma
// xPlayStrm=1) gets the header, then each packet in a $D chunk, and $E when the
// broadcast ends. Everybody else gets plain ASF.
class BroadcastServer
{
public:
    struct Limits {
        int maxClients = 5; // streaming clients; later ones get 503
        qint64 backlogBytes = 1 << 20; // per client, beyond what the socket holds
    };

    BroadcastServer() = default;
    ~BroadcastServer();
    BroadcastServer(const BroadcastServer &) = delete;
    BroadcastServer &operator=(const BroadcastServer &) = delete;

    // Opens the listening socket on every address; false with the reason when
    // the port cannot be listened on, and inUse set when another socket holds it.
    bool listen(quint16 port, QString *error, bool *inUse = nullptr);
    // Starts serving; the header goes to every client before its first packet.
    void start(const QByteArray &streamHeader, Limits limits);
    // Queues one whole data packet for every streaming client. Any thread.
    void publish(const QByteArray &packet);
    // Closes every connection and the listening socket, and waits for the thread.
    void close();

    // Clients that are being streamed to.
    int clientCount() const { return m_clientCount; }

private:
    struct Client;
    void run();
    // Answers a whole request; recent: the last packets published.
    void answer(Client &client, int streamingClients, const std::deque<QByteArray> &recent);
    void wake();

    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_quit { false };
    std::atomic<bool> m_serving { false }; // the thread runs and takes packets
    std::atomic<int> m_clientCount { 0 };
    QByteArray m_header;
    Limits m_limits;

    QMutex m_mutex; // guards m_pending
    QList<QByteArray> m_pending;
};
