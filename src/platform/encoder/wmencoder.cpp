/*
 * Gathers the settings of a live encoding in a tree of small objects and turns them into one run
 * of the engine. Callers fill in a source group, its profile, the texts, the file and the port;
 * Start checks these, copies them into an EncodingSettings and hands that to the engine. Later
 * changes therefore wait for the next Start, except AutoStop, which RunState also reads during the
 * run. While m_run is set, the client count and the states come from it; Stop keeps its failure
 * text and then drops it.
 */
#include "platform/encoder/wmencoder.h"

#include "platform/encoder/audiocapture.h"
#include "platform/encoder/encodingrun.h"

#include <QDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace
{

const QString DevicePrefix = QStringLiteral("Device://");
constexpr int LimitedCodecMaxBitRate = 56000;

} // namespace

using namespace wmencregistry;

void WMEncSource::SetInput(const QString &input, const QString &, const QString &)
{
    m_input = input;
}

WMEncSource *WMEncSourceGroup::AddSource(WMENC_SOURCE_TYPE type)
{
    if (type != WMENC_AUDIO)
        return nullptr;
    if (!m_audio)
        m_audio = std::make_unique<WMEncSource>();
    return m_audio.get();
}

WMEncSourceGroup *WMEncSourceGroupCollection::Add(const QString &name)
{
    // Each group has its own allocation, so the pointer returned here stays valid when the vector
    // grows.
    m_groups.push_back(std::make_unique<WMEncSourceGroup>(name));
    return m_groups.back().get();
}

WMEncSourceGroup *WMEncSourceGroupCollection::Item(int index) const
{
    // Null for a bad index also covers the empty collection, which Start relies on when it asks
    // for group 0.
    return index >= 0 && index < Count() ? m_groups[index].get() : nullptr;
}

WMEncProfileCollection::WMEncProfileCollection(const QList<EncoderProfile> &profiles)
{
    // Source groups keep bare pointers to these objects, so they must live as long as any group
    // that uses them.
    for (const EncoderProfile &p : profiles)
        m_profiles.push_back(std::make_unique<WMEncProfile>(p));
}

const WMEncProfile *WMEncProfileCollection::Item(int index) const
{
    return index >= 0 && index < Count() ? m_profiles[index].get() : nullptr;
}

int WMEncNetConnectionStats::ClientCount() const
{
    return m_encoder.clientCount();
}

WMEncSourcePluginInfoManager::WMEncSourcePluginInfoManager()
{
    m_plugins.emplace_back(
        QStringLiteral("DEVICE"), true, int(WMENC_AUDIO), audiocapture::deviceNames());
}

const WMEncPluginInfo *WMEncSourcePluginInfoManager::Item(int index) const
{
    return index >= 0 && index < Count() ? &m_plugins[index] : nullptr;
}

QString WMEncProfileManager::profileFolderOf(const QString &programDir)
{
    return programDir + QLatin1Char('/') + FolderName + QStringLiteral("/Profiles");
}

std::unique_ptr<WMEncProfileManager> WMEncProfileManager::create(const QString &programDir)
{
    const QString folder = profileFolderOf(programDir);
    // The folder is made last, so nothing is created on a machine that lacks the codec or the
    // muxer; mkpath also succeeds when the folder already exists.
    if (!avcodec_find_encoder_by_name("wmav2") || !av_guess_format("asf", nullptr, nullptr)
        || !QDir().mkpath(folder))
        return nullptr;
    return std::unique_ptr<WMEncProfileManager>(new WMEncProfileManager(folder));
}

// The profile list is taken once, here. m_statistics keeps a reference to this object, which is
// one reason it must not be copied.
WMEncoder::WMEncoder(const QString &programDir, RegistryStore &registry, EncodingEngine &engine)
    : m_registryStore(registry)
    , m_reg(registry)
    , m_profiles(encoderprofiles::available(WMEncProfileManager::profileFolderOf(programDir)))
    , m_statistics(*this)
    , m_engine(engine)
{
}

WMEncoder::~WMEncoder()
{
    Stop();
}

// Records text and cause together and returns false, so that Start can leave with a single return
// statement.
bool WMEncoder::refuse(const QString &reason, EncodingStartError::Cause cause)
{
    m_error = reason;
    m_startFailure = cause;
    return false;
}

bool WMEncoder::profileAllowed(const EncoderProfile &profile, QString *reason) const
{
    if (!profile.isMp3())
        return true;
    // MP3 encoding needs its enabling value; rates above the limited codec's
    // also need another codec registered.
    const bool enabled = m_registryStore.keyExists(RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey)
        && m_reg.RegReadStringOrNoEntry(
               RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue)
            != QLatin1String("NoEntry");
    if (!enabled) {
        *reason = QStringLiteral("MP3 encoding is not enabled");
        return false;
    }
    // A rate of exactly 56000 passes here without the codec lookup; 64000 goes on to it.
    if (profile.bitRate <= LimitedCodecMaxBitRate)
        return true;
    const QString codec
        = m_reg.RegReadStringOrNoEntry(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue);
    // The file name may stand anywhere in the value, so a full path to the limited codec is caught
    // too.
    if (codec.isEmpty() || codec == QLatin1String("NoEntry") || codec.contains(LimitedCodecFile)) {
        *reason = QStringLiteral("MP3 above 56 Kbps needs the full MP3 codec registered");
        return false;
    }
    return true;
}

int WMEncoder::maxClientConnections() const
{
    bool ok = false;
    const int n
        = m_reg.RegReadString(RegistryStore::HKEY_CLASSES_ROOT, MaxClientConnectionsKey, QString())
              .toInt(&ok);
    // "20" gives 20; "0" converts but is not positive, and "abc" does not convert, so both give
    // the default of 5.
    return ok && n > 0 ? n : DefaultMaxClientConnections;
}

bool WMEncoder::Start()
{
    // A run whose source has ended still counts as running here, even when RunState reports it
    // stopped: Stop must be called before the next Start.
    if (m_run)
        return refuse(QStringLiteral("the encoder is already running"));
    m_error.clear();
    m_startFailure = EncodingStartError::Other;
    const WMEncSourceGroup *group = m_sourceGroups.Item(0);
    const WMEncSource *source = group ? group->audioSource() : nullptr;
    if (!source || !source->Input().startsWith(DevicePrefix, Qt::CaseInsensitive))
        return refuse(QStringLiteral("no audio device source is set"));
    if (!group->Profile())
        return refuse(QStringLiteral("no profile is set"));
    EncodingSettings settings;
    settings.profile = group->Profile()->settings();
    QString reason;
    if (!profileAllowed(settings.profile, &reason))
        return refuse(reason);
    const int port = m_broadcast.PortNumber(WMENC_PROTOCOL_HTTP);
    // The port is 0 until it is set, so this catches a forgotten one as well; the range also keeps
    // the cast to quint16 below from cutting the number.
    if (port < 1 || port > 65535)
        return refuse(QStringLiteral("no broadcast port is set"));

    settings.deviceName = source->Input().mid(DevicePrefix.size());
    settings.port = quint16(port);
    if (EnableAutoArchive)
        settings.archivePath = m_file.LocalFileName;
    settings.metadata = { { "title", m_displayInfo.Title }, { "author", m_displayInfo.Author },
        { "copyright", m_displayInfo.Copyright }, { "comment", m_displayInfo.Description },
        { "rating", m_displayInfo.Rating } };
    // For the backlog below, 128000 bit/s gives 480000 bytes, while 64000 bit/s would give 240000
    // and is raised to 262144.
    settings.limits.maxClients = maxClientConnections();
    // About half a minute of stream, but never less than 256 KiB.
    settings.limits.backlogBytes
        = std::max<qint64>(256 * 1024, qint64(settings.profile.bitRate) / 8 * 30);
    settings.closeBroadcastWhenSourceEnds = AutoStop;

    EncodingStartError refusal;
    m_run = m_engine.start(settings, &refusal);
    if (!m_run)
        return refuse(refusal.text, refusal.cause);
    // Taken from the settings of this run, because EnableAutoArchive and the file name can change
    // while it goes on.
    m_archiving = !settings.archivePath.isEmpty();
    return true;
}

void WMEncoder::Stop()
{
    if (!m_run)
        return;
    // The order matters: the failure is read after stop, so that it can include trouble met while
    // finishing, and before reset destroys the session. A run without failure leaves the error
    // text empty.
    m_run->stop();
    m_error = m_run->failure();
    m_run.reset();
}

WMENC_ENCODER_STATE WMEncoder::RunState() const
{
    if (!m_run || (AutoStop && m_run->sourceEnded()))
        return WMENC_ENCODER_STOPPED;
    return WMENC_ENCODER_RUNNING;
}

WMENC_ARCHIVE_STATE WMEncoder::ArchiveState(WMENC_ARCHIVE_TYPE) const
{
    if (!m_run || !m_archiving || m_run->archiveEnded() || m_run->sourceEnded())
        return WMENC_ARCHIVE_STOPPED;
    return WMENC_ARCHIVE_RUNNING;
}

QString WMEncoder::ErrorText() const
{
    // A failure of the present run comes first; otherwise the text left by the last refused Start
    // or by the last Stop is given.
    if (m_run && !m_run->failure().isEmpty())
        return m_run->failure();
    return m_error;
}

int WMEncoder::clientCount() const
{
    return m_run ? m_run->clientCount() : 0;
}
