/*
 * Serves the dynamic pages: the form is read once, the lower-cased path is tested for the page
 * names, and the matching builder gets its form values and returns the page. The tests are
 * independent, so a path that holds two names runs both builders and keeps the page of the later
 * one.
 */
#include "pages/pagedispatcher.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "core/settings.h"
#include "pages/defaultpage.h"
#include "pages/filelistpage.h"
#include "pages/formtext.h"
#include "pages/pageservices.h"
#include "pages/presetpage.h"

PageDispatcher::PageDispatcher(AppContext &app, PageServices &services)
    : m_app(app)
    , m_services(services)
{
}

PageBytes PageDispatcher::Router(const PageRequest &request)
{
    const PageForm form = readPageForm(request);
    // Set before the path tests, because tuningPage takes its buttons from this member.
    m_formText = form.form;
    const QString &path = form.path;

    PageBytes page;
    // A path without an extension lands here too: readPageForm turns "/" into "//default.asp".
    if (path.contains(QLatin1String("default.asp")))
        page = tuningPage(request.host);
    if (path.contains(QLatin1String("preset.asp"))) {
        page = PresetPage(m_app, m_services, presetValues(m_formText),
            presetValues(m_formText, QStringLiteral("n")),
            formValue(m_formText, QStringLiteral("set")));
    }
    if (path.contains(QLatin1String("reserves.asp")) && m_reservesPage)
        page = m_reservesPage(reservesValues(m_formText));
    if (path.contains(QLatin1String("filelist.asp"))) {
        const TickedFiles ticked = tickedFiles(m_formText);
        page = FileListPage(m_app, m_services, formValue(m_formText, QStringLiteral("B1")),
            ticked.names, ticked.boxes);
    }
    return page;
}

PageBytes PageDispatcher::tuningPage(const QString &host)
{
    PageBytes page;
    QStringList buttons = presetValues(m_formText);
    bool build = true;
    // With no button pressed the stored station stands in for the press, or AM1 when none is
    // stored.
    if (buttons.join(QString()).isEmpty()) {
        const QString stored = m_app.ini.get(settings::CurrentStation);
        if (stored.isEmpty()) {
            buttons[0] = QStringLiteral("AM1");
        } else {
            // A stored text that matches no preset id leaves the page empty, yet the encoder check
            // below still runs.
            build = false;
            for (int i = 0; i < PresetCount; ++i) {
                if (stored == presetId(i)) {
                    buttons[i] = stored;
                    build = true;
                }
            }
        }
    }
    if (build)
        page = DefaultPage(m_app, m_services, buttons, host);
    // A listener is coming: broadcast, and let the client-count poll end it again.
    if (m_services.encoderIdle())
        m_services.startIdleEncoder();
    return page;
}
