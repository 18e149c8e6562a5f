#pragma once

#include "pages/formtext.h"
#include "web/pagerouter.h"

#include <QString>
#include <QStringList>

#include <functional>

class AppContext;
class PageServices;

// Turns a request for a dynamic page into page text: reads the form (each value
// decoded on its own), picks the pages by name in the path, hands their form values to the page
// builders and, for the tuning page, starts an idle encoder. A request from
// another site gets its page as without its form.
class PageDispatcher : public PageRouter
{
public:
    PageDispatcher(AppContext &app, PageServices &services);

    // The page text, empty when no page matched.
    PageBytes Router(const PageRequest &request) override;

    // The reservations page builder, called with its 19 values in form order.
    // Until one is set, a reservations request leaves the page text as it was.
    using ReservesPageBuilder = std::function<PageBytes(const QStringList &values)>;
    void setReservesPage(ReservesPageBuilder builder) { m_reservesPage = std::move(builder); }

    // The form of the last request, as sent.
    const FormText &formText() const { return m_formText; }

private:
    PageBytes tuningPage(const QString &host);

    AppContext &m_app;
    PageServices &m_services;
    ReservesPageBuilder m_reservesPage;
    FormText m_formText;
};
