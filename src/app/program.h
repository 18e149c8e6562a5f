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
#include "recording/recordinglamps.h"
#include "web/pagerouter.h"
#include "web/webserver.h"

#include <functional>
#include <memory>

class AppContext;
class InstanceLock;

// The composition root: builds the windows and the subsystems over one context
// and binds the windows to the subsystems' view interfaces.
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
    encoderdevices::ChoiceList EnumAudioDevices() override;
    encoderdevices::ChoiceList ListQualities() override;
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
    // Both windows' recording lamps.
    class WindowLamps : public RecordingLamps
    {
    public:
        WindowLamps(frmMain &settings, frmDesign &player)
            : m_settings(settings)
            , m_player(player)
        {
        }
        void setRecordingLamps(bool lit) override;

    private:
        frmMain &m_settings;
        frmDesign &m_player;
    };

    AppContext &m_ctx;
    std::unique_ptr<HidAccess> m_hid;
    std::unique_ptr<DenySleep> m_denySleep;
    RadioControl m_radio;
    frmDesign m_player;
    frmMain m_settings;
    WindowLamps m_lamps;
    EncoderRun m_encoder;
    ManualRecorder m_recorder;
    PageDispatcher m_pages;
    WebServer m_web;
};
