#pragma once

#include "pages/pageservices.h"

class AppContext;
class EncoderRun;
class frmDesign;
class RadioControl;

// The pages' links to the radio, the encoder run and the player window.
class PageLinks : public PageServices
{
public:
    PageLinks(AppContext &context, RadioControl &radio, EncoderRun &encoder, frmDesign &player);

    // PageServices
    void TuneToPreset(const QString &id) override;
    bool encoderIdle() const override;
    void startIdleEncoder() override;
    void stationNamesChanged(const QStringList &names) override;
    QString runningArchivePath() const override;

private:
    AppContext &m_ctx;
    RadioControl &m_radio;
    EncoderRun &m_encoder;
    frmDesign &m_player;
};
