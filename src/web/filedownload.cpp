// File download of the web server: path mapping, size, and the chunked sender.
#include "web/webserver.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "platform/codepage.h"
#include "web/ownfiles.h"
#include "web/servedfiles.h"
#include "web/urldecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace
{
// Chunks handed over in one go before the rest of the program gets its turn.
constexpr int BurstChunks = 64;
// What one read of the file takes ahead: the chunks of one turn.
constexpr qint64 ReadAheadBytes = BurstChunks * WebServer::ChunkSize;

bool holdsParentSegment(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    return segments.contains(QLatin1String(".."));
}

// The readings of a request path: its escaped bytes in the ANSI code page first,
// then in UTF-8, which browsers use for the paths they escape themselves.
QStringList decodedReadings(const QString &requestPath)
{
    if (!requestPath.contains(QLatin1Char('%')))
        return { requestPath };
    QByteArray bytes;
    URLDecode(requestPath, bytes);
    const QString ansi = codepage::fromAnsi(bytes);
    QStringList readings { ansi };
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError() && text != ansi)
        readings.append(text);
    return readings;
}
} // namespace

WebServer::MappedPath WebServer::mapDecodedPath(QString path, bool backslashSeparates) const
{
    QString base = m_context.programDir;
    const bool recordings = path.contains(QLatin1String("/Files"));
    if (recordings) {
        base = m_context.ini.get(settings::RecordingFolder);
        // Only the first: the rest belongs to the name, as in the link of "Files2.wma".
        path.remove(path.indexOf(QLatin1String("/Files")), 6);
    }
    // Both separators of the request count, as they do on Windows.
    if (backslashSeparates)
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (base.isEmpty() || holdsParentSegment(path) || path.contains(QLatin1Char(':'))
        || path.contains(QChar(0)))
        return {};
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    // "./" and doubled separators still name the same file.
    if (!recordings && ownfiles::isOwnName(QDir::cleanPath(path).section(QLatin1Char('/'), 0, 0)))
        return {};
    return { base, base + QLatin1Char('/') + path, recordings };
}

QString WebServer::mapRequestPath(const QString &requestPath) const
{
    return mapDecodedPath(decodedReadings(requestPath).constFirst(), true).file;
}

QString WebServer::servedFile(const QString &requestPath) const
{
    QList<MappedPath> candidates;
    for (const QString &reading : decodedReadings(requestPath)) {
        // A "\\" may also be part of a name, as Linux allows: that file, when there is
        // one, is the one the file list links to.
        if (reading.contains(QLatin1Char('\\')))
            candidates.append(mapDecodedPath(reading, false));
        candidates.append(mapDecodedPath(reading, true));
    }
    for (const MappedPath &mapped : std::as_const(candidates)) {
        if (mapped.file.isEmpty() || !QFileInfo::exists(mapped.file))
            continue;
        // The first reading that names a file decides. Of the recording folder, only
        // what the file list shows is served.
        const ServedFolder folder(m_context.programDir, mapped.base);
        const QString inside = mapped.file.mid(mapped.base.size() + 1);
        const QString real
            = mapped.recordings ? folder.listedFile(inside) : folder.realFile(inside);
        if (real.isEmpty() || !QFileInfo(real).isReadable())
            return {};
        return real;
    }
    return {};
}

qint64 WebServer::FileSize(const QString &path) const
{
    const QString file = servedFile(path);
    return file.isEmpty() ? 0 : QFileInfo(file).size();
}

void WebServer::FileSend(const QString &path, int slot, qint64 start, qint64 length)
{
    Slot &s = m_slots[slot];
    auto download = std::make_unique<Download>();
    const QString name = servedFile(path);
    download->file.setFileName(name);
    if (name.isEmpty() || !download->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        closeSlot(slot); // the head is out; without the file the answer cannot go on
        return;
    }
    // Exactly what the head announced, also of a recording that has grown since.
    download->length = length;
    if (download->length < ChunkSize) {
        QByteArray piece;
        if (download->file.seek(start))
            piece = download->file.read(length - start);
        s.bCloseAfterSend = true;
        if (piece.isEmpty())
            closeSlot(slot);
        else
            handOver(slot, piece);
        return;
    }
    if (!download->file.seek(start)) {
        closeSlot(slot);
        return;
    }
    download->next = start;
    download->connection = m_sckServer.connectionId(slot);
    connect(download->stall, &QTimer::timeout, this, [this, slot] { checkStall(slot); });
    s.download = std::move(download);
    s.bSendDone = true;
    sendNextChunk(slot);
}

// Hands the next chunks of the slot's download to its socket, one at a time: a
// chunk goes only once the one before it is out. A chunk the system takes at
// once is complete at once; one that waits in the socket ends the turn, and the
// send-complete event calls this again.
void WebServer::sendNextChunk(int slot)
{
    Slot &s = m_slots[slot];
    if (!s.download || !s.bSendDone)
        return;
    Download &d = *s.download;
    for (int burst = 0; burst < BurstChunks; ++burst) {
        // Never send into another connection that took the slot meanwhile.
        if (d.connection != m_sckServer.connectionId(slot) || !canSend(slot)) {
            endDownload(slot, false);
            return;
        }
        const qint64 remaining = d.length - d.next;
        if (remaining <= 0) {
            // Nothing (more) to send: the answer is complete, so the connection ends.
            endDownload(slot, true);
            return;
        }
        const qint64 size = nextChunkSize(remaining);
        const bool final = size == remaining;
        const char *chunk = nextChunk(d, size);
        if (!chunk) {
            endDownload(slot, true); // unreadable now: end the answer short
            return;
        }
        s.bCloseAfterSend = final;
        s.bSendDone = false;
        d.next += size;
        switch (m_sckServer.send(slot, chunk, size)) {
        case SocketArray::Sent::Refused:
            // Not taken: the client would wait for the rest forever.
            closeSlot(slot);
            return;
        case SocketArray::Sent::Pending:
            d.handedOver.start(); // the stall limit counts from here
            if (!d.stall->isActive())
                d.stall->start(m_stallLimitMs);
            return;
        case SocketArray::Sent::Out:
            s.bSendDone = true;
            // After the final chunk the connection ends.
            if (final) {
                closeSlot(slot);
                return;
            }
            break;
        }
    }
    // The rest of the program gets its turn before the next chunks.
    if (d.resumeQueued)
        return;
    d.resumeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, slot, connection = d.connection] {
            Slot &resumed = m_slots[slot];
            if (!resumed.download || resumed.download->connection != connection)
                return;
            resumed.download->resumeQueued = false;
            sendNextChunk(slot);
        },
        Qt::QueuedConnection);
}

// The next size bytes of the download, from the block read ahead; a new block is
// read when it runs out. Null when the file ends short of them.
const char *WebServer::nextChunk(Download &d, qint64 size)
{
    if (d.ahead.size() - d.aheadAt < size) {
        d.ahead.remove(0, d.aheadAt);
        d.aheadAt = 0;
        const qsizetype kept = d.ahead.size();
        // The block starts at the file position just after what is kept.
        const qint64 want = std::min<qint64>(ReadAheadBytes, d.length - d.next) - kept;
        if (want > 0) {
            d.ahead.resize(kept + want);
            const qint64 got = d.file.read(d.ahead.data() + kept, want);
            d.ahead.resize(kept + std::max<qint64>(got, 0));
        }
        if (d.ahead.size() < size)
            return nullptr;
    }
    const char *chunk = d.ahead.constData() + d.aheadAt;
    d.aheadAt += size;
    return chunk;
}

// A chunk that has waited in the socket for the whole stall limit ends the download.
void WebServer::checkStall(int slot)
{
    Slot &s = m_slots[slot];
    if (!s.download || s.bSendDone)
        return;
    const qint64 waited = s.download->handedOver.elapsed();
    if (waited >= m_stallLimitMs)
        endDownload(slot, true);
    else
        s.download->stall->start(static_cast<int>(m_stallLimitMs - waited));
}

void WebServer::endDownload(int slot, bool closeConnection)
{
    Slot &s = m_slots[slot];
    if (!s.download)
        return;
    const quint64 connection = s.download->connection;
    s.download.reset();
    if (closeConnection && connection == m_sckServer.connectionId(slot)
        && m_sckServer.state(slot) != SocketArray::Closed)
        closeSlot(slot);
}
