/*
 * Builds the windows and subsystems over one context, ties them together, and starts and ends
 * them. Parts built early that need a part built later get it through a setter or a callback once
 * all members exist. Starting loads the settings window first and the scheduler after it. The
 * destructor finishes the router calls, stops a running encoder and closes the radio while all
 * members are still alive.
 */
#include "app/program.h"

#include "app/frmpowerpass.h"
#include "app/headless.h"
#include "core/appcontext.h"
#include "pages/reservespage.h"
#include "recording/recordnames.h"
#include "recording/wakeupaccount.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

// Members are built in the order in which the class declares them, not in the order of this list.
// A member may use only those declared above it while it is being built; the callbacks that name
// later members, such as the one given to the encoder, must not run before construction ends.
// Moving a declaration in the header can therefore break this constructor.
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
    , m_encoder(context, m_encoderView, m_radio, *m_denySleep, recordnames::archiveName,
          [this] {
              // The encoder could not start: the program ends as from its menu, but failed.
              m_settingsLinks.endProcess();
              // endProcess has just asked the event loops to leave with code 0; this second call
              // replaces that code with 1.
              QCoreApplication::exit(1);
          })
    , m_recorder(context, m_encoder, m_radio, m_lamps)
    , m_schedulerLinks(m_encoder, m_radio, m_lamps)
    , m_scheduler(context, m_schedulerLinks)
    , m_cutShort(context, m_encoder, m_scheduler, m_lamps)
    , m_pageLinks(context, m_radio, m_encoder, m_player)
    , m_pages(context, m_pageLinks)
    , m_web(context)
    , m_wakeArmer(createWakeArmer())
    , m_wakeComponent(WakeJobStore::folderOf(context.programDir), *m_wakeArmer)
    , m_wakeUp(context, m_batch, m_wakeComponent)
    , m_sleepLinks(m_recorder, m_encoder, m_scheduler)
    , m_sleep(context, m_wakeUp, m_sleepLinks, m_power)
    , m_suspend(m_sleep)
    , m_mp3(context, m_launcher)
    , m_interfaces(platform.interfaces ? std::move(platform.interfaces)
                                       : std::make_unique<SystemNetworkInterfaces>())
    , m_addresses(context.ini, *context.platform.clock, *m_interfaces, m_fetcher)
    , m_portMapper(context.ini, *context.platform.clock, m_nat, *m_interfaces,
          [this] { return m_web.shippedPasswordInForce(); })
    , m_settingsLinks(
          context, m_web, m_addresses, m_portMapper, m_mp3, m_processWindows, m_radio, *m_denySleep)
    , m_playerLinks(m_settings, m_encoder, m_recorder, m_portMapper, m_radio)
{
    // These setters close the circles: m_suspend is built from m_sleep, for example, so m_sleep
    // can learn of its view only now.
    m_sleep.setView(&m_suspend);
    m_radio.setDisplay(&m_player);
    m_player.setServices(&m_playerLinks);
    m_web.setRouter(&m_pages);
    m_settings.setExitSteps(&m_settingsLinks);
    // The handler runs anew for each call, so it takes the scheduler's files as they are then.
    m_pages.setReservesPage([this](const QStringList &values) {
        return ReservesPage(m_ctx, m_scheduler.files(), values);
    });
    QObject::connect(m_settings.Command2, &QPushButton::clicked, &m_settings,
        [this] { m_encoder.Command2_Click(); });
    QObject::connect(m_settings.Command3, &QPushButton::clicked, &m_settings,
        [this] { m_encoder.Command3_Click(); });
    QObject::connect(
        m_settings.MSleep, &QAction::triggered, &m_settings, [this] { m_sleep.MSleep_Click(); });
    // Ticking the wake-up box asks for the wake-up account (not while start-up ticks it),
    // after telling a user whom this computer does not let arm a wake.
    QObject::connect(m_settings.chkWakeUp, &QCheckBox::toggled, &m_settings, [this](bool ticked) {
        // The dialog's callback unticks the box, which fires this handler again with ticked false;
        // it ends here and opens no second dialog.
        if (!ticked || m_settings.bLoading)
            return;
        tellWhenNoWakeCanBeArmed(m_ctx, *m_wakeArmer);
        frmPowerPass dialog(
            m_ctx, [this] { m_settings.chkWakeUp->setChecked(false); }, &m_settings);
        dialog.exec();
    });
    m_encoder.setArchiveEndedHandler([this] { m_cutShort.archiveEnded(); });
    // The scheduler's links are built before the wake-up and sleep parts, so they reach both
    // through callbacks.
    m_schedulerLinks.setWakeUpRenewal([this] { return m_wakeUp.renewWakeTask(); });
    m_schedulerLinks.setSleepComputer([this] { m_sleep.SleepComputer(); });
}

Program::~Program()
{
    // The player window's exit sequence has asked the router to remove both
    // mappings; those calls end here. A start that ended early (a second copy)
    // asked nothing and leaves the running copy's mappings alone.
    m_portMapper.finishRouterCalls();
    // An archive still running is ended before the radio that feeds it is closed.
    if (m_ctx.bEncoding)
        m_encoder.Command3_Click();
    m_radio.CloseDevice();
}

bool Program::start(InstanceLock &instanceLock)
{
    if (!m_settings.Form_Load(m_settingsLinks, instanceLock))
        return false;
    // Form_Load has by now created missing reservation files. When it returns false, the scheduler
    // is never started.
    m_scheduler.start();
    return true;
}

void Program::startWithoutDisplay()
{
    // Form_Load leaves Apply pending after a first start, and no user is there to press the
    // button.
    if (m_ctx.status.applyPending())
        m_settings.Command1_Click();
    // The port is read after the apply, which may have changed it. Port 0 means that the server
    // does not listen: the address lookup is skipped and an empty address is announced.
    const int port = m_web.listeningPort();
    headless::announce(port, port != 0 ? m_addresses.GetLanAddress() : QString(),
        m_settings.txtUser->text(), m_settings.madePassword());
}
