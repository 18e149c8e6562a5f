#pragma once

#include "pages/pageservices.h"
#include "web/pagerouter.h"

class AppContext;
class EncoderRun;
class frmDesign;
class PageDispatcher;
class RadioControl;
class WebServer;

// The pages' links to the web server, the radio, the encoder run and the
// player window, and the web server's link to the page dispatcher.
class PageLinks : public PageServices, public PageRouter
{
public:
    PageLinks(AppContext &context, WebServer &web, RadioControl &radio, EncoderRun &encoder,
        frmDesign &player, PageDispatcher &pages);

    // PageServices
    QString hostOf(int slot) const override;
    void TuneToPreset(const QString &id) override;
    bool encoderIdle() const override;
    void startIdleEncoder() override;
    void stationNamesChanged(const QStringList &names) override;
    QString runningArchivePath() const override;

    // PageRouter
    QString Router(const QString &target, int slot, const QString &postBody) override;

private:
    AppContext &m_ctx;
    WebServer &m_web;
    RadioControl &m_radio;
    EncoderRun &m_encoder;
    frmDesign &m_player;
    PageDispatcher &m_pages;
};
