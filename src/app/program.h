#pragma once

#include "app/frmmain.h"
#include "app/frmsuspend.h"
#include "app/pagelinks.h"
#include "app/playerlinks.h"
#include "app/settingslinks.h"
#include "app/statusviews.h"
#include "encoder/encoderrun.h"
#include "encoder/mp3capability.h"
#include "network/addresses.h"
#include "network/portmapper.h"
#include "pages/pagedispatcher.h"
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
#include "radio/radiocontrol.h"
#include "recording/denysleep.h"
#include "recording/manualrecorder.h"
#include "recording/recordingcutshort.h"
#include "recording/recordingscheduler.h"
#include "recording/schedulerlinks.h"
#include "recording/sleeplinks.h"
#include "recording/sleepnow.h"
#include "recording/wakeup.h"
#include "web/webserver.h"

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
// and binds each consumer to the subsystems it needs through its links.
class Program
{
public:
    Program(AppContext &context, ProgramPlatform platform);
    ~Program();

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

private:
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
    RecordingCutShort m_cutShort;
    // Holds the dispatcher and the web server before they are built; it uses
    // them only once a request comes.
    PageLinks m_pageLinks;
    PageDispatcher m_pages;
    WebServer m_web;
    std::unique_ptr<WakeArmer> m_wakeArmer;
    ProcessBatchRunner m_batch;
    JobStoreWakeTaskComponent m_wakeComponent;
    WakeUp m_wakeUp;
    LogindPower m_power;
    SleepLinks m_sleepLinks;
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
    SettingsLinks m_settingsLinks;
    PlayerLinks m_playerLinks;
};
