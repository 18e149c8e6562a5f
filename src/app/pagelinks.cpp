#include "app/pagelinks.h"

#include "core/appcontext.h"
#include "encoder/encoderrun.h"
#include "pages/pagedispatcher.h"
#include "player/frmdesign.h"
#include "radio/radiocontrol.h"
#include "web/webserver.h"

PageLinks::PageLinks(AppContext &context, WebServer &web, RadioControl &radio, EncoderRun &encoder,
    frmDesign &player, PageDispatcher &pages)
    : m_ctx(context)
    , m_web(web)
    , m_radio(radio)
    , m_encoder(encoder)
    , m_player(player)
    , m_pages(pages)
{
}

QString PageLinks::hostOf(int slot) const
{
    return m_web.strHostOf(slot);
}

void PageLinks::TuneToPreset(const QString &id)
{
    m_radio.TuneToPreset(id);
}

bool PageLinks::encoderIdle() const
{
    return m_encoder.encoderIdle();
}

void PageLinks::startIdleEncoder()
{
    m_encoder.startIdleEncoder();
}

void PageLinks::stationNamesChanged(const QStringList &names)
{
    m_player.showStationNames(names);
}

QString PageLinks::runningArchivePath() const
{
    return m_ctx.bEncoding ? m_encoder.runArchive() : QString();
}

QString PageLinks::Router(const QString &target, int slot, const QString &postBody)
{
    return m_pages.Router(target, slot, postBody);
}
