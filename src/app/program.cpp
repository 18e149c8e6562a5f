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
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>

Program::Program(AppContext &context, ProgramPlatform platform)
    : m_ctx(context)
    , m_hid(platform.hid ? std::move(platform.hid) : createHidAccess())
    , m_denySleep(
          platform.denySleep ? std::move(platform.denySleep) : std::make_unique<LogindDenySleep>())
    , m_radio(context, *m_hid)
    , m_player(context)
    , m_settings(context, m_player)
    , m_lamps(context.status)
    , m_encoderView(context.status, m_settings)
    , m_encoder(context, m_encoderView, m_radio, *m_denySleep, [this] { endProcess(); })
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
    , m_interfaces(platform.interfaces ? std::move(platform.interfaces)
                                       : std::make_unique<SystemNetworkInterfaces>())
    , m_addresses(context.ini, *context.platform.clock, *m_interfaces, m_fetcher)
    , m_portMapper(context.ini, *context.platform.clock, m_nat, *m_interfaces)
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
    m_settings.setExitSteps(this);
}

Program::~Program()
{
    // The player window's exit sequence has asked the router to remove both
    // mappings; those calls end here. A start that ended early (a second copy)
    // asked nothing and leaves the running copy's mappings alone.
    m_portMapper.finishRouterCalls();
    if (m_ctx.bEncoding)
        m_encoder.Command3_Click();
    m_radio.CloseDevice();
}

bool Program::start(InstanceLock &instanceLock)
{
    if (!m_settings.Form_Load(*this, instanceLock))
        return false;
    m_scheduler.start();
    return true;
}

void Program::startWithoutDisplay()
{
    if (m_ctx.status.applyPending())
        m_settings.Command1_Click();
    const int port = m_web.listeningPort();
    if (port == 0)
        return;
    const QString suffix = (port == 80 ? QString() : QStringLiteral(":%1").arg(port))
        + QStringLiteral("/default.asp");
    QString lines = QStringLiteral("Vantolo: web pages at http://127.0.0.1") + suffix;
    const QString lan = GetLanAddress();
    if (lan != QLatin1String("Failed") && !lan.isEmpty())
        lines += QStringLiteral(" and http://") + lan + suffix;
    const QByteArray text = lines.toUtf8() + '\n';
    fwrite(text.constData(), 1, size_t(text.size()), stdout);
    fflush(stdout);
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

void Program::putCredentialsInForce(const QString &user, const QString &password)
{
    m_web.setCredentials(user, password);
}

void Program::InitWebServer()
{
    m_web.InitWebServer();
}

QString Program::GetLanAddress()
{
    return m_addresses.GetLanAddress();
}

QString Program::GetReachableAddress()
{
    return m_addresses.GetReachableAddress();
}

void Program::openInBrowser(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void Program::removeMappings()
{
    m_portMapper.removeMappings();
}

void Program::armFirstMapping()
{
    m_portMapper.armFirstMapping();
}

QualityChoice::Result Program::qualityChosen(const QString &quality)
{
    return ::qualityChosen(quality, *m_ctx.platform.messages, m_ctx.ini, m_mp3, m_processWindows);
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
    m_player.showStationNames(names);
}

QString Program::runningArchivePath() const
{
    return m_ctx.bEncoding ? m_encoder.runArchive() : QString();
}

QString Program::Router(const QString &target, int slot, const QString &postBody)
{
    return m_pages.Router(target, slot, postBody);
}

// Runs Apply also while its button is disabled (the player's browser buttons
// apply whenever the server does not listen).
void Program::Apply()
{
    m_settings.Command1_Click();
}

void Program::showSettingsWindow()
{
    m_settings.ReadPreset();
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

// The settings window's close and unload steps end the program.
void Program::unloadSettingsWindow()
{
    m_settings.close();
}

void Program::switchRecTimerOn()
{
    m_scheduler.timRec.start();
}

bool Program::denySleepHookInstalled() const
{
    return m_denySleep->bDenySleep;
}

void Program::StopDenySleep()
{
    m_denySleep->StopDenySleep();
}

// Leaving the event loops ends the program: no handler runs after this, and
// the files still open (a running archive) close as the program object goes.
void Program::endProcess()
{
    m_ctx.bEnded = true;
    QCoreApplication::exit(0);
}
