#include "app/program.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "encoder/encoderdevices.h"
#include "platform/encoder/wmencoder.h"

#include <QPushButton>

Program::Program(AppContext &context, std::unique_ptr<HidAccess> hid,
    std::unique_ptr<DenySleep> denySleep, std::function<void()> endProgram)
    : m_ctx(context)
    , m_hid(std::move(hid))
    , m_denySleep(std::move(denySleep))
    , m_radio(context, *m_hid)
    , m_player(context)
    , m_settings(context, m_player)
    , m_lamps(m_settings, m_player)
    , m_encoder(context, m_settings, m_radio, *m_denySleep, std::move(endProgram))
    , m_recorder(context, m_encoder, m_radio, m_lamps)
    , m_pages(context, *this)
    , m_web(context)
{
    m_radio.setDisplay(&m_player);
    m_web.setRouter(this);
    QObject::connect(m_settings.Command2, &QPushButton::clicked, &m_settings,
        [this] { m_encoder.Command2_Click(); });
    QObject::connect(m_settings.Command3, &QPushButton::clicked, &m_settings,
        [this] { m_encoder.Command3_Click(); });
    QObject::connect(m_player.Command1, &QPushButton::clicked, &m_player, [this] {
        m_settings.show();
        m_settings.raise();
    });
    QObject::connect(m_player.Command2, &QPushButton::clicked, &m_player,
        [this] { m_recorder.ManualRecordingStop(); });
}

Program::~Program()
{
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
    return m_settings.Form_Load(*this, instanceLock);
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

// Ending the converter by its window title is not built yet; a converter left
// running from an earlier session goes on.
void Program::TerminateByTitle(const QString &)
{
}

void Program::InitWebServer()
{
    m_web.setCredentials(m_settings.strWebUser, m_settings.strWebPass);
    m_web.InitWebServer();
}

// The address lookups are not built yet: both report that no address was found.
QString Program::GetLanAddress()
{
    return QStringLiteral("Failed");
}

QString Program::GetReachableAddress()
{
    return QStringLiteral("Error");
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
