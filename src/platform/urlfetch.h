#pragma once

#include <QByteArray>
#include <QString>

// A synchronous GET of a URL that keeps the event loop running while it waits,
// so a request to this program's own web server is answered meanwhile. Nothing is
// cached and no proxy is used.
class UrlFetcher
{
public:
    virtual ~UrlFetcher() = default;
    // The body of the answer; empty when the request failed.
    virtual QByteArray fetch(const QString &url) = 0;
};

class NetworkUrlFetcher : public UrlFetcher
{
public:
    // timeoutMs: how long one request may take before it counts as failed.
    explicit NetworkUrlFetcher(int timeoutMs = 30000)
        : m_timeoutMs(timeoutMs)
    {
    }
    QByteArray fetch(const QString &url) override;

private:
    int m_timeoutMs;
};
