#pragma once

#include "app/frmmain.h"
#include "app/frmsuspend.h"
#include "core/statusmodel.h"
#include "encoder/encoderrun.h"
#include "encoder/encoderview.h"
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
#include "settings/settingswindowexit.h"
#include "settings/subsystems.h"
#include "web/pagerouter.h"
#include "web/webserver.h"

#include <functional>
#include <memory>

class AppContext;
class InstanceLock;

// The platform parts that the program is handed; a part left null is the system's own.
struct ProgramPlatform {
    std::unique_ptr<HidAccess> hid;
    std::unique_ptr<DenySleep> denySleep;
    std::unique_ptr<NetworkInterfaces> interfaces;
};

// The composition root: builds the windows and the subsystems over one context
// and binds the windows to the subsystems' view interfaces.
class Program : public Subsystems,
                public PageServices,
                public PageRouter,
                public PlayerServices,
                public SleepServices,
                public SettingsWindowExit
{
public:
    Program(AppContext &context, ProgramPlatform platform);
    ~Program() override;

    // Runs the start-up; false when the program must end.
    bool start(InstanceLock &instanceLock);
    // Where nobody can press Apply: a first start applies what the settings
    // window shows, and the address of the pages is printed.
    void startWithoutDisplay();

    frmMain &settings() { return m_settings; }
    frmDesign &player() { return m_player; }
    RadioControl &radio() { return m_radio; }
    EncoderRun &encoder() { return m_encoder; }
    ManualRecorder &recorder() { return m_recorder; }
    RecordingScheduler &scheduler() { return m_scheduler; }
    WebServer &web() { return m_web; }
    PortMapper &portMapper() { return m_portMapper; }
    WakeUp &wakeUp() { return m_wakeUp; }

    // Subsystems
    bool encoderInstalled() override;
    void InstallProfiles() override;
    encoderdevices::ChoiceList EnumAudioDevices() override;
    encoderdevices::ChoiceList ListQualities() override;
    void TerminateByTitle(const QString &title) override;

    // WebServing
    void putCredentialsInForce(const QString &user, const QString &password) override;
    void InitWebServer() override;
    QString GetLanAddress() override;
    QString GetReachableAddress() override;
    void openInBrowser(const QString &url) override;

    // PortMappings
    void removeMappings() override;
    void armFirstMapping() override;

    // QualityChoice
    Result qualityChosen(const QString &quality) override;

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
    void Apply() override;
    void showSettingsWindow() override;
    void stopEncoder() override;
    void ManualRecording() override;
    void ManualRecordingStop() override;
    void sleepNow() override;
    void DeleteMappingPort(const QString &strPort, const QString &strProtocol) override;
    void CloseDevice() override;
    void unloadSettingsWindow() override;

    // SleepServices (ManualRecordingStop and stopEncoder as above)
    void switchRecTimerOn() override;

    // SettingsWindowExit (TerminateByTitle and CloseDevice as above)
    bool denySleepHookInstalled() const override;
    void StopDenySleep() override;
    void endProcess() override;

private:
    // The recording lamps, as the status model shows them on both windows.
    class StatusLamps : public RecordingLamps
    {
    public:
        explicit StatusLamps(StatusModel &status)
            : m_status(status)
        {
        }
        void setRecordingLamps(bool lit) override { m_status.setRecording(lit); }

    private:
        StatusModel &m_status;
    };

    // The encoder's state and listeners go to the status model; its buttons
    // and the deny-sleep box are the settings window's.
    class StatusEncoderView : public EncoderView
    {
    public:
        StatusEncoderView(StatusModel &status, frmMain &settings)
            : m_status(status)
            , m_settings(settings)
        {
        }
        void showEncoderState(bool onAir) override { m_status.setOnAir(onAir); }
        void showClientCount(int count) override { m_status.setListeners(count); }
        void setStartEnabled(bool enabled) override { m_settings.setStartEnabled(enabled); }
        void setStopEnabled(bool enabled) override { m_settings.setStopEnabled(enabled); }
        bool denySleepTicked() const override { return m_settings.denySleepTicked(); }

    private:
        StatusModel &m_status;
        frmMain &m_settings;
    };

    AppContext &m_ctx;
    std::unique_ptr<HidAccess> m_hid;
    std::unique_ptr<DenySleep> m_denySleep;
    RadioControl m_radio;
    frmDesign m_player;
    frmMain m_settings;
    StatusLamps m_lamps;
    StatusEncoderView m_encoderView;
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
    std::unique_ptr<NetworkInterfaces> m_interfaces;
    NetworkUrlFetcher m_fetcher;
    MiniUPnPNat m_nat;
    AddressLookup m_addresses;
    // After the router client: its queued removals reach the router when it ends.
    PortMapper m_portMapper;
};
