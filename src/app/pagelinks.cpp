/*
 * Forwards what the pages ask for to the radio, the encoder run and the player window. Each call
 * goes straight to one of the references given at construction, and nothing is kept between calls.
 */
#include "app/pagelinks.h"

#include "core/appcontext.h"
#include "encoder/encoderrun.h"
#include "player/frmdesign.h"
#include "radio/radiocontrol.h"

PageLinks::PageLinks(
    AppContext &context, RadioControl &radio, EncoderRun &encoder, frmDesign &player)
    : m_ctx(context)
    , m_radio(radio)
    , m_encoder(encoder)
    , m_player(player)
{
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
    // Outside an encoder run the path is an empty string, and the encoder is not asked.
    return m_ctx.bEncoding ? m_encoder.runArchive() : QString();
}
