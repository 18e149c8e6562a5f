// File download of the web server: path mapping, size, and the chunked sender.
#include "web/webserver.h"

#include "core/appcontext.h"
#include "web/urldecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
// Files of the program folder that are never served: settings, data, the
// registry stand-in and the shipped initial password.
const char *const privateFiles[] = { "setting.ini", "recorded.ini", "reserve_day.dat",
    "reserve_week.dat", "AddTask.bat", "registry.dat", "defaults.ini" };

bool holdsParentSegment(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    return segments.contains(QLatin1String(".."));
}
} // namespace

QString WebServer::mapRequestPath(const QString &requestPath) const
{
    QString path = requestPath;
    if (path.contains(QLatin1Char('%')))
        path = urlDecodedText(path);
    QString base = m_context.programDir;
    const bool recordings = path.contains(QLatin1String("/Files"));
    if (recordings) {
        base = m_context.ini.GetIni(QStringLiteral("Files"), QStringLiteral("Location"));
        path.remove(QLatin1String("/Files"));
    }
    // Both separators of the request count, as they do on Windows.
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
    if (!recordings) {
        // "./" and doubled separators still name the same file.
        const QString name = QDir::cleanPath(path);
        for (const char *privateName : privateFiles) {
            if (name.compare(QLatin1String(privateName), Qt::CaseInsensitive) == 0)
                return {};
        }
    }
    return base + QLatin1Char('/') + path;
}

qint64 WebServer::FileSize(const QString &path) const
{
    const QString file = mapRequestPath(path);
    if (file.isEmpty())
        return 0;
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return 0;
    return info.size();
}

void WebServer::FileSend(const QString &path, int slot, qint64 start)
{
    Slot &s = m_slots[slot];
    auto download = std::make_unique<Download>();
    const QString name = mapRequestPath(path);
    download->file.setFileName(name);
    if (name.isEmpty() || !download->file.open(QIODevice::ReadOnly)) {
        closeSlot(slot); // the head is out; without the file the answer cannot go on
        return;
    }
    // The length is taken again: a recording in progress may have grown since the head.
    download->length = download->file.size();
    if (download->length < ChunkSize) {
        QByteArray piece;
        if (download->file.seek(start))
            piece = download->file.readAll();
        s.bCloseAfterSend = true;
        if (piece.isEmpty())
            closeSlot(slot);
        else
            handOver(slot, piece);
        return;
    }
    download->next = start;
    download->connection = m_sckServer.connectionId(slot);
    download->stall->setInterval(m_stallLimitMs);
    connect(download->stall, &QTimer::timeout, this, [this, slot] { endDownload(slot, true); });
    s.download = std::move(download);
    sendNextChunk(slot);
}

// Hands the next chunk of the slot's download to its socket. At most one chunk
// is out at a time; the send-complete event calls this again for the next one.
void WebServer::sendNextChunk(int slot)
{
    Slot &s = m_slots[slot];
    Download &d = *s.download;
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
    QByteArray chunk;
    if (d.file.seek(d.next))
        chunk = d.file.read(size);
    if (chunk.size() != size) {
        endDownload(slot, true); // unreadable now: end the answer short
        return;
    }
    s.bCloseAfterSend = final;
    s.bSendDone = false;
    d.next += size;
    d.stall->start();
    // After the final chunk the send-complete event closes the connection.
    handOver(slot, chunk);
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
