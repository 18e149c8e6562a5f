#pragma once

#include "app/frmmain.h"
#include "app/subsystems.h"
#include "encoder/encoderrun.h"
#include "pages/pagedispatcher.h"
#include "pages/pageservices.h"
#include "platform/hid.h"
#include "player/frmdesign.h"
#include "radio/radiocontrol.h"
#include "recording/denysleep.h"
#include "recording/manualrecorder.h"
#include "web/pagerouter.h"
#include "web/webserver.h"

#include <functional>
#include <memory>

class AppContext;
class InstanceLock;

// The whole program over one context: its windows and subsystems, and the
// wiring between them.
class Program : public Subsystems, public PageServices, public PageRouter
{
public:
    // endProgram: ends the program in order (the encoder refused to start).
    Program(AppContext &context, std::unique_ptr<HidAccess> hid,
        std::unique_ptr<DenySleep> denySleep, std::function<void()> endProgram);
    ~Program() override;

    // Runs the start-up; false when the program must end.
    bool start(InstanceLock &instanceLock);

    frmMain &settings() { return m_settings; }
    frmDesign &player() { return m_player; }
    RadioControl &radio() { return m_radio; }
    EncoderRun &encoder() { return m_encoder; }
    ManualRecorder &recorder() { return m_recorder; }
    WebServer &web() { return m_web; }

    // Subsystems
    bool encoderInstalled() override;
    void InstallProfiles() override;
    void EnumAudioDevices(QComboBox &deviceBox) override;
    void ListQualities(QComboBox &qualityBox) override;
    void TerminateByTitle(const QString &title) override;
    void InitWebServer() override;
    QString GetLanAddress() override;
    QString GetReachableAddress() override;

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
    std::unique_ptr<HidAccess> m_hid;
    std::unique_ptr<DenySleep> m_denySleep;
    RadioControl m_radio;
    frmDesign m_player;
    frmMain m_settings;
    EncoderRun m_encoder;
    ManualRecorder m_recorder;
    PageDispatcher m_pages;
    WebServer m_web;
};
