#pragma once

#include "app/frmmain.h"
#include "app/frmsuspend.h"
#include "app/subsystems.h"
#include "encoder/encoderrun.h"
#include "encoder/mp3capability.h"
#include "encoder/qualitychange.h"
#include "network/addresses.h"
#include "network/portmapper.h"
#include "pages/pagedispatcher.h"
#include "pages/pageservices.h"
#include "platform/batchrunner.h"
#include "platform/hid.h"
#include "platform/netinterfaces.h"
#include "platform/power.h"
#include "platform/powerwake.h"
#include "platform/powerwakelet.h"
#include "platform/processes.h"
#include "platform/upnp.h"
#include "platform/urlfetch.h"
#include "player/frmdesign.h"
#include "player/playerservices.h"
#include "radio/radiocontrol.h"
#include "recording/denysleep.h"
#include "recording/manualrecorder.h"
#include "recording/recordinglamps.h"
#include "recording/recordingscheduler.h"
#include "recording/schedulerlinks.h"
#include "recording/sleepnow.h"
#include "recording/sleepservices.h"
#include "recording/wakeup.h"
#include "web/pagerouter.h"
#include "web/webserver.h"

#include <functional>
#include <memory>

class AppContext;
class InstanceLock;

// The composition root: builds the windows and the subsystems over one context
// and binds the windows to the subsystems' view interfaces.
class Program : public Subsystems,
                public PageServices,
                public PageRouter,
                public PlayerServices,
                public SleepServices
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
    RecordingScheduler &scheduler() { return m_scheduler; }
    WebServer &web() { return m_web; }
    PortMapper &portMapper() { return m_portMapper; }
    WakeUp &wakeUp() { return m_wakeUp; }

    // The quality box's handler (a choice from its list); the box shows what
    // the decision says.
    QualityDecision qualityChosen(const QString &quality);

    // Subsystems
    bool encoderInstalled() override;
    void InstallProfiles() override;
    encoderdevices::ChoiceList EnumAudioDevices() override;
    encoderdevices::ChoiceList ListQualities() override;
    void TerminateByTitle(const QString &title) override;
    void InitWebServer() override;
    void armFirstMapping() override;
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

    // PlayerServices
    bool applyPending() const override;
    void Apply() override;
    QString lanAddressText() const override;
    void showSettingsWindow() override;
    void stopEncoder() override;
    void ManualRecording() override;
    void ManualRecordingStop() override;
    void sleepNow() override;
    void DeleteMappingPort(const QString &strPort, const QString &strProtocol) override;
    void CloseDevice() override;
    void unloadHiddenWindow() override;
    void unloadSettingsWindow() override;

    // SleepServices (ManualRecordingStop and stopEncoder as above)
    void switchRecTimerOn() override;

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

    // The settings window's encoder status, mirrored onto the player window.
    class WindowEncoderView : public EncoderView
    {
    public:
        WindowEncoderView(frmMain &settings, frmDesign &player)
            : m_settings(settings)
            , m_player(player)
        {
        }
        void showEncoderState(bool onAir) override;
        void showClientCount(int count) override;
        void setStartEnabled(bool enabled) override { m_settings.setStartEnabled(enabled); }
        void setStopEnabled(bool enabled) override { m_settings.setStopEnabled(enabled); }
        bool denySleepTicked() const override { return m_settings.denySleepTicked(); }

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
    WindowEncoderView m_encoderView;
    EncoderRun m_encoder;
    ManualRecorder m_recorder;
    SchedulerLinks m_schedulerLinks;
    RecordingScheduler m_scheduler;
    PageDispatcher m_pages;
    WebServer m_web;
    std::unique_ptr<WakeArmer> m_wakeArmer;
    ProcessBatchRunner m_batch;
    JobStoreWakeTaskComponent m_wakeComponent;
    WakeUp m_wakeUp;
    LogindPower m_power;
    SleepNow m_sleep;
    frmSuspend m_suspend;
    LinuxProcessWindows m_processWindows;
    DetachedLauncher m_launcher;
    Mp3Capability m_mp3;
    SystemNetworkInterfaces m_interfaces;
    NetworkUrlFetcher m_fetcher;
    MiniUPnPNat m_nat;
    AddressLookup m_addresses;
    // After the router client: its queued removals reach the router when it ends.
    PortMapper m_portMapper;
};
