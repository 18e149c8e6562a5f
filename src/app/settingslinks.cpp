/*
 * Gives the settings window its calls for start-up, for its handlers and for its exit, by passing
 * each to the subsystem that does the work. One object serves both interfaces, and it owns none of
 * the subsystems. Only endProcess changes shared state itself: it marks the context as ended and
 * then leaves the event loops.
 */
#include "app/settingslinks.h"

#include "core/appcontext.h"
#include "encoder/encoderdevices.h"
#include "encoder/mp3capability.h"
#include "encoder/qualitychange.h"
#include "encoder/terminateprocess.h"
#include "network/addresses.h"
#include "network/portmapper.h"
#include "platform/encoder/wmencoder.h"
#include "platform/processes.h"
#include "radio/radiocontrol.h"
#include "recording/denysleep.h"
#include "web/webserver.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

SettingsLinks::SettingsLinks(AppContext &context, WebServer &web, AddressLookup &addresses,
    PortMapper &mappings, Mp3Capability &mp3, ProcessWindows &processWindows, RadioControl &radio,
    DenySleep &denySleep)
    : m_ctx(context)
    , m_web(web)
    , m_addresses(addresses)
    , m_mappings(mappings)
    , m_mp3(mp3)
    , m_processWindows(processWindows)
    , m_radio(radio)
    , m_denySleep(denySleep)
{
}

bool SettingsLinks::encoderInstalled()
{
    // The encoder counts as installed when a profile manager can be created for the program
    // folder; the manager is wanted only for this test.
    return WMEncProfileManager::create(m_ctx.programDir) != nullptr;
}

void SettingsLinks::InstallProfiles()
{
    encoderdevices::InstallProfiles(m_ctx);
}

encoderdevices::ChoiceList SettingsLinks::EnumAudioDevices()
{
    return encoderdevices::EnumAudioDevices(m_ctx);
}

encoderdevices::ChoiceList SettingsLinks::ListQualities()
{
    return encoderdevices::ListQualities(m_ctx);
}

void SettingsLinks::TerminateByTitle(const QString &title)
{
    // The search runs over the process windows given at construction.
    terminateprocess::TerminateByTitle(m_processWindows, title);
}

QString SettingsLinks::GetLanAddress()
{
    return m_addresses.GetLanAddress();
}

QString SettingsLinks::GetReachableAddress()
{
    return m_addresses.GetReachableAddress();
}

void SettingsLinks::openInBrowser(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void SettingsLinks::putCredentialsInForce(const QString &user, const QString &password)
{
    m_web.setCredentials(user, password);
}

void SettingsLinks::InitWebServer()
{
    m_web.InitWebServer();
}

void SettingsLinks::removeMappings()
{
    m_mappings.removeMappings();
}

void SettingsLinks::armFirstMapping()
{
    m_mappings.armFirstMapping();
}

QualityChoice::Result SettingsLinks::qualityChosen(const QString &quality)
{
    // The leading colons pick the free function. Without them the name would mean this method,
    // which takes one argument, and the call would not compile.
    return ::qualityChosen(quality, *m_ctx.platform.messages, m_ctx.ini, m_mp3, m_processWindows);
}

bool SettingsLinks::denySleepHookInstalled() const
{
    // Read anew at each call, so it tells the hook's state at that moment.
    return m_denySleep.bDenySleep;
}

void SettingsLinks::StopDenySleep()
{
    m_denySleep.StopDenySleep();
}

void SettingsLinks::CloseDevice()
{
    m_radio.CloseDevice();
}

void SettingsLinks::endProcess()
{
    // The flag is needed besides the exit call: exit does nothing to a main loop that has not
    // begun. Form_Load tests the flag after its address lookup, during which the user can already
    // end the program.
    m_ctx.bEnded = true;
    QCoreApplication::exit(0);
}
