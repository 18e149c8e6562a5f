/*
 * Sends one HTTP/1.1 request over a fresh non-blocking TCP connection and gives back the answer,
 * or nothing on failure, timeout or abandonment. get() and post() both go through exchange(),
 * where targetOf() turns the URL into a socket address and request parts, and answerOf(), helped
 * by dechunk(), judges after every successful read whether the bytes so far make a whole answer.
 * Each wait polls the socket together with an event descriptor, so that abandon() can cut it
 * short. Abandoning is final: nothing here clears the flag or drains the descriptor, so later
 * requests fail at once.
 */
#include "platform/routerhttp.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{

struct Target {
    sockaddr_storage address {};
    socklen_t addressLength = 0;
    QByteArray hostHeader;
    QByteArray path;
};

std::optional<Target> targetOf(const QByteArray &url)
{
    const QUrl parsed(QString::fromLatin1(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http")
        || !parsed.userInfo().isEmpty())
        return std::nullopt;
    // Only a literal IP address passes: QHostAddress is null for a host name, so no name lookup
    // can block past the deadline.
    const QHostAddress host(parsed.host());
    const int port = parsed.port(80);
    if (host.isNull() || port < 1 || port > 65535)
        return std::nullopt;
    Target target;
    if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&target.address);
        in->sin_family = AF_INET;
        in->sin_port = htons(quint16(port));
        // toIPv4Address() gives host byte order, hence htonl; the IPv6 bytes below are in network
        // order already and are copied unchanged.
        in->sin_addr.s_addr = htonl(host.toIPv4Address());
        target.addressLength = sizeof(sockaddr_in);
        target.hostHeader = host.toString().toLatin1();
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&target.address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(quint16(port));
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        target.addressLength = sizeof(sockaddr_in6);
        // The brackets keep the address's colons apart from the port's, as in "[fe80::1]:5000".
        target.hostHeader = '[' + host.toString().toLatin1() + ']';
    } else {
        return std::nullopt;
    }
    if (port != 80)
        target.hostHeader += ':' + QByteArray::number(port);
    // Stays percent-encoded, since a bare blank would split the request line.
    target.path = parsed.path(QUrl::FullyEncoded).toLatin1();
    if (target.path.isEmpty())
        target.path = "/";
    if (parsed.hasQuery())
        target.path += '?' + parsed.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

// What a response holds so far.
enum class Framing { Incomplete, Complete, Broken };

// Decodes a chunked body; Incomplete until its last chunk has come.
Framing dechunk(const QByteArray &raw, QByteArray &body)
{
    // Decoding starts over on each call, because the caller passes the whole body received so far.
    body.clear();
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = raw.indexOf("\r\n", at);
        if (lineEnd < 0)
            return Framing::Incomplete;
        QByteArray sizeText = raw.mid(at, lineEnd - at);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        // The upper bound also keeps the additions below from overflowing.
        if (!ok || size < 0 || size > RouterHttp::MaxAnswerBytes)
            return Framing::Broken;
        if (size == 0)
            return Framing::Complete; // trailers are not needed
        const qsizetype dataStart = lineEnd + 2;
        // The 2 is the line end after the data. For "5\r\nhello\r\n0\r\n" the data starts at 3 and
        // the next size line at 3 + 5 + 2 = 10, where the 0 ends the body.
        if (raw.size() < dataStart + size + 2)
            return Framing::Incomplete;
        body += raw.mid(dataStart, size);
        at = dataStart + size + 2;
    }
}

// The answer once it is complete: by its length, its last chunk, or the end
// of the connection (closed).
Framing answerOf(const QByteArray &raw, bool closed, RouterHttp::Answer &answer)
{
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return closed ? Framing::Broken : Framing::Incomplete;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine.first().startsWith("HTTP/"))
        return Framing::Broken;
    bool ok = false;
    answer.status = statusLine.at(1).toInt(&ok);
    if (!ok)
        return Framing::Broken;
    qlonglong length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            chunked = true;
    }
    const QByteArray rest = raw.mid(headEnd + 4);
    // Chunked framing wins over a Content-Length when both are given.
    if (chunked) {
        const Framing framing = dechunk(rest, answer.body);
        // After a close no more bytes can come, so an incomplete body is broken. With closed set,
        // no path here gives Incomplete, which is what ends the read loop in exchange().
        return framing == Framing::Incomplete && closed ? Framing::Broken : framing;
    }
    if (length >= 0) {
        if (rest.size() < length)
            return closed ? Framing::Broken : Framing::Incomplete;
        answer.body = rest.left(length);
        return Framing::Complete;
    }
    // With neither a length nor chunks, only the end of the connection marks the end of the body.
    if (!closed)
        return Framing::Incomplete;
    answer.body = rest;
    return Framing::Complete;
}

// Closes the socket on every path.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

RouterHttp::RouterHttp()
    : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

RouterHttp::~RouterHttp()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void RouterHttp::abandon()
{
    // Set before the write, so that a wait woken by the descriptor finds the flag already up.
    m_abandoned = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

std::optional<RouterHttp::Answer> RouterHttp::get(const QByteArray &url)
{
    // An error status such as 404 still comes back as an answer; exchange() does not judge the
    // status.
    return exchange(url, "GET", {}, {});
}

std::optional<RouterHttp::Answer> RouterHttp::post(
    const QByteArray &url, const QByteArray &soapAction, const QByteArray &body)
{
    // The quotes around the action are added here, so the caller passes it without them.
    return exchange(url, "POST",
        "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + soapAction + "\"\r\n",
        body);
}

std::optional<RouterHttp::Answer> RouterHttp::exchange(const QByteArray &url,
    const QByteArray &method, const QByteArray &extraHead, const QByteArray &body)
{
    // Without the event descriptor a wait could not be interrupted, so no request is started.
    if (m_abandoned || m_wakeFd < 0)
        return std::nullopt;
    const std::optional<Target> target = targetOf(url);
    if (!target)
        return std::nullopt;
    // One deadline covers connecting, sending and receiving together; progress does not extend it.
    const QDeadlineTimer deadline(MaxAnswerTime);

    Socket socket;
    socket.fd = ::socket(
        target->address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket.fd < 0)
        return std::nullopt;
    // Waits until the socket is ready for events, within the deadline and
    // unless the exchange is abandoned.
    const auto waitFor = [&](short events) {
        pollfd fds[2] = { { socket.fd, events, 0 }, { m_wakeFd, POLLIN, 0 } };
        for (;;) {
            if (m_abandoned || deadline.hasExpired())
                return false;
            // At least 1 ms, so that a remainder rounded down to 0 does not make the loop spin. A
            // timeout gives 0 and goes round to the deadline check.
            const int r = ::poll(fds, 2, int(std::max<qint64>(1, deadline.remainingTime())));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || fds[1].revents != 0)
                return false;
            // A hang-up or error counts as ready too: the socket call that follows then reports
            // it.
            if (r > 0)
                return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
        }
    };

    if (::connect(
            socket.fd, reinterpret_cast<const sockaddr *>(&target->address), target->addressLength)
        != 0) {
        // A non-blocking connect normally goes on in the background. The socket turns writable
        // when the attempt ends, well or badly, and SO_ERROR tells which.
        if (errno != EINPROGRESS || !waitFor(POLLOUT))
            return std::nullopt;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }

    QByteArray request = method + ' ' + target->path + " HTTP/1.1\r\nHost: " + target->hostHeader
        + "\r\nUser-Agent: Linux UPnP/1.1 Vantolo/1.0\r\nConnection: close\r\n" + extraHead;
    if (method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    for (qsizetype sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL makes a connection closed by the peer an EPIPE error instead of a SIGPIPE,
        // which would by default end the program. A send may take only part of the request, so the
        // loop goes on from sent.
        const ssize_t n = ::send(
            socket.fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return std::nullopt;
        if (!waitFor(POLLOUT))
            return std::nullopt;
    }

    QByteArray raw;
    Answer answer;
    char buffer[8192];
    for (;;) {
        if (!waitFor(POLLIN))
            return std::nullopt;
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return std::nullopt;
        }
        // The limit covers the head and chunk sizes as well as the body, and is checked before the
        // bytes are added.
        if (raw.size() + n > MaxAnswerBytes)
            return std::nullopt;
        raw.append(buffer, n);
        // A read of 0 bytes is the peer's close; it adds nothing to raw but can complete an answer
        // that has no length.
        const Framing framing = answerOf(raw, n == 0, answer);
        if (framing == Framing::Complete)
            return answer;
        if (framing == Framing::Broken)
            return std::nullopt;
    }
}
