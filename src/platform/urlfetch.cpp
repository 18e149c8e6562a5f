/*
 * Performs one GET in a nested event loop that ends when the reply finishes, fails or times out.
 */
#include "platform/urlfetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

QByteArray NetworkUrlFetcher::fetch(const QString &url)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request { QUrl(url) };
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = manager.get(request);
    // Timers, clicks and other events are delivered while this loop runs, so the caller's own
    // handlers may be entered again before fetch returns.
    QEventLoop loop;
    // finished is emitted after errors too.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body
        = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}
