#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class AppContext;
class PageServices;

// Turns a request for a dynamic page into page text: decodes the form once,
// picks the pages by name in the path, hands their form values to the page
// builders and, for the tuning page, starts an idle encoder.
class PageDispatcher
{
public:
    PageDispatcher(AppContext &app, PageServices &services);

    // target: path and query as sent; slot: the connection's socket slot;
    // postBody: the request's form body (empty for a GET). Returns the page text,
    // empty when no page matched.
    QString Router(const QString &target, int slot, const QString &postBody);

    // The reservations page builder, called with its 19 values in form order.
    // Until one is set, a reservations request leaves the page text as it was.
    using ReservesPageBuilder = std::function<QString(const QStringList &values)>;
    void setReservesPage(ReservesPageBuilder builder) { m_reservesPage = std::move(builder); }

    // The decoded form text of the last request.
    const QString &formText() const { return m_formText; }

private:
    QString tuningPage(int slot);

    AppContext &m_app;
    PageServices &m_services;
    ReservesPageBuilder m_reservesPage;
    QString m_formText;
};
