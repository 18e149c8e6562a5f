#include "app/program.h"

#include "app/frmpowerpass.h"
#include "core/appcontext.h"
#include "core/presetids.h"
#include "encoder/encoderdevices.h"
#include "encoder/terminateprocess.h"
#include "pages/reservespage.h"
#include "platform/encoder/wmencoder.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

Program::Program(AppContext &context, std::unique_ptr<HidAccess> hid,
    std::unique_ptr<DenySleep> denySleep, std::function<void()> endProgram)
    : m_ctx(context)
    , m_hid(std::move(hid))
    , m_denySleep(std::move(denySleep))
    , m_radio(context, *m_hid)
    , m_player(context)
    , m_settings(context, m_player)
    , m_lamps(m_settings, m_player)
    , m_encoderView(m_settings, m_player)
    , m_encoder(context, m_encoderView, m_radio, *m_denySleep, std::move(endProgram))
    , m_recorder(context, m_encoder, m_radio, m_lamps)
    , m_schedulerLinks(m_encoder, m_radio, m_lamps)
    , m_scheduler(context, m_schedulerLinks)
    , m_pages(context, *this)
    , m_web(context)
    , m_wakeArmer(createWakeArmer())
    , m_wakeComponent(WakeJobStore::folderOf(context.programDir), *m_wakeArmer)
    , m_wakeUp(context, m_batch, m_wakeComponent)
    , m_sleep(context, m_wakeUp, *this, m_power)
    , m_suspend(m_sleep)
    , m_mp3(context, m_launcher)
    , m_addresses(context.ini, *context.platform.clock, m_interfaces, m_fetcher)
    , m_portMapper(context.ini, *context.platform.clock, m_nat, m_interfaces)
{
    m_sleep.setView(&m_suspend);
    m_radio.setDisplay(&m_player);
    m_player.setServices(this);
    m_web.setRouter(this);
    m_pages.setReservesPage([this](const QStringList &values) {
        return ReservesPage(m_ctx, m_scheduler.files(), values);
    });
    QObject::connect(m_settings.Command2, &QPushButton::clicked, &m_settings,
        [this] { m_encoder.Command2_Click(); });
    QObject::connect(m_settings.Command3, &QPushButton::clicked, &m_settings,
        [this] { m_encoder.Command3_Click(); });
    QObject::connect(
        m_settings.MSleep, &QAction::triggered, &m_settings, [this] { m_sleep.MSleep_Click(); });
    // Ticking the wake-up box asks for the wake-up account (not while start-up ticks it).
    QObject::connect(m_settings.chkWakeUp, &QCheckBox::toggled, &m_settings, [this](bool ticked) {
        if (!ticked || m_settings.bLoading)
            return;
        frmPowerPass dialog(
            m_ctx, [this] { m_settings.chkWakeUp->setChecked(false); }, &m_settings);
        dialog.exec();
    });
    m_schedulerLinks.setWakeUpRenewal([this] { return m_wakeUp.renewWakeTask(); });
    m_schedulerLinks.setSleepComputer([this] { m_sleep.SleepComputer(); });
}

Program::~Program()
{
    // The player window's exit sequence has asked the router to remove both
    // mappings; those calls end here. A start that ended early (a second copy)
    // asked nothing and leaves the running copy's mappings alone.
    m_portMapper.finishRouterCalls();
    if (m_denySleep->bDenySleep)
        m_denySleep->StopDenySleep();
    if (m_ctx.bEncoding)
        m_encoder.Command3_Click();
    m_radio.CloseDevice();
}

void Program::WindowLamps::setRecordingLamps(bool lit)
{
    m_settings.setRecordingLamp(lit);
    frmDesign::setLabelColor(m_player.Label7, lit ? frmDesign::RedLit : frmDesign::RedUnlit);
}

bool Program::start(InstanceLock &instanceLock)
{
    if (!m_settings.Form_Load(*this, instanceLock))
        return false;
    m_scheduler.start();
    m_player.lblWanAddr_Change(m_settings.lblWanAddr->text(), m_settings.lblLanAddr->text());
    return true;
}

void Program::WindowEncoderView::showEncoderState(bool onAir)
{
    m_settings.showEncoderState(onAir);
    m_player.lblEncState_Change(m_settings.lblEncState->text());
}

void Program::WindowEncoderView::showClientCount(int count)
{
    m_settings.showClientCount(count);
    m_player.lblConnection_Change(m_settings.lblConnection->text());
}

bool Program::encoderInstalled()
{
    return WMEncProfileManager::create(m_ctx.programDir) != nullptr;
}

void Program::InstallProfiles()
{
    encoderdevices::InstallProfiles(m_ctx);
}

encoderdevices::ChoiceList Program::EnumAudioDevices()
{
    return encoderdevices::EnumAudioDevices(m_ctx);
}

encoderdevices::ChoiceList Program::ListQualities()
{
    return encoderdevices::ListQualities(m_ctx);
}

void Program::TerminateByTitle(const QString &title)
{
    terminateprocess::TerminateByTitle(m_processWindows, title);
}

QualityDecision Program::qualityChosen(const QString &quality)
{
    return ::qualityChosen(quality, *m_ctx.platform.messages, m_ctx.ini, m_mp3, m_processWindows);
}

void Program::InitWebServer()
{
    m_web.setCredentials(m_settings.strWebUser, m_settings.strWebPass);
    m_web.InitWebServer();
}

void Program::armFirstMapping()
{
    m_portMapper.armFirstMapping();
}

QString Program::GetLanAddress()
{
    return m_addresses.GetLanAddress();
}

QString Program::GetReachableAddress()
{
    return m_addresses.GetReachableAddress();
}

QString Program::hostOf(int slot) const
{
    return m_web.strHostOf(slot);
}

void Program::TuneToPreset(const QString &id)
{
    m_radio.TuneToPreset(id);
}

bool Program::encoderIdle() const
{
    return m_encoder.encoderIdle();
}

void Program::startIdleEncoder()
{
    m_encoder.startIdleEncoder();
}

void Program::stationNamesChanged(const QStringList &names)
{
    for (int i = 0; i < PresetCount && i < names.size(); ++i)
        m_player.Option1[i]->setToolTip(names.at(i));
}

QString Program::runningArchivePath() const
{
    return m_ctx.bEncoding ? m_encoder.runArchive() : QString();
}

QString Program::Router(const QString &target, int slot, const QString &postBody)
{
    return m_pages.Router(target, slot, postBody);
}

bool Program::applyPending() const
{
    return m_settings.Command1->isEnabled();
}

// Runs the handler of the settings window's Apply button, also while the button
// is disabled (the player's browser buttons apply whenever the server does not listen).
void Program::Apply()
{
    emit m_settings.Command1->clicked();
}

QString Program::lanAddressText() const
{
    return m_settings.lblLanAddr->text();
}

void Program::showSettingsWindow()
{
    m_settings.show();
    m_settings.raise();
    m_settings.activateWindow();
}

void Program::stopEncoder()
{
    m_encoder.Command3_Click();
}

void Program::ManualRecording()
{
    m_recorder.ManualRecording();
}

void Program::ManualRecordingStop()
{
    m_recorder.ManualRecordingStop();
}

void Program::sleepNow()
{
    m_settings.MSleep->trigger();
}

void Program::DeleteMappingPort(const QString &strPort, const QString &strProtocol)
{
    m_portMapper.DeleteMappingPort(strPort, strProtocol);
}

void Program::CloseDevice()
{
    m_radio.CloseDevice();
}

// The address lookup has no hidden window of its own yet.
void Program::unloadHiddenWindow()
{
}

void Program::unloadSettingsWindow()
{
    m_settings.close();
    QCoreApplication::quit();
}

void Program::switchRecTimerOn()
{
    m_scheduler.timRec.start();
}
