#pragma once

#include "platform/encoder/encoderprofile.h"
#include "platform/encoder/encodingengine.h"
#include "platform/encoder/wmencregistry.h"
#include "platform/regrw.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class WMEncoder;

// The encoder's automation objects, as the program drives them: a source group
// with an audio source and a profile, display information, an output file, an
// HTTP broadcast port, Start and Stop, and the network client count. The work
// itself (capture, encoding, broadcast, archive) runs on threads of its own.

enum WMENC_SOURCE_TYPE { WMENC_AUDIO = 1, WMENC_VIDEO = 2 };
enum WMENC_BROADCAST_PROTOCOL { WMENC_PROTOCOL_HTTP = 1 };
enum WMENC_ENCODER_STATE {
    WMENC_ENCODER_RUNNING = 2,
    WMENC_ENCODER_STOPPED = 5,
};
enum WMENC_ARCHIVE_TYPE { WMENC_ARCHIVE_LOCAL = 1 };
enum WMENC_ARCHIVE_STATE {
    WMENC_ARCHIVE_RUNNING = 1,
    WMENC_ARCHIVE_STOPPED = 3,
};

class WMEncSource
{
public:
    // input: "Device://" and a capture device name; scheme and initialisation
    // texts are accepted for the caller's sake and not needed here.
    void SetInput(const QString &input, const QString &scheme = {}, const QString &initData = {});
    const QString &Input() const { return m_input; }

private:
    QString m_input;
};

class WMEncProfile
{
public:
    explicit WMEncProfile(EncoderProfile profile)
        : m_profile(std::move(profile))
    {
    }
    const QString &Name() const { return m_profile.name; }
    const EncoderProfile &settings() const { return m_profile; }

private:
    EncoderProfile m_profile;
};

class WMEncSourceGroup
{
public:
    explicit WMEncSourceGroup(QString name)
        : m_name(std::move(name))
    {
    }
    const QString &Name() const { return m_name; }
    // Only audio sources exist here; any other type gives nullptr. One audio
    // source per group: a second call gives the same source.
    WMEncSource *AddSource(WMENC_SOURCE_TYPE type);
    WMEncSource *audioSource() const { return m_audio.get(); }
    void setProfile(const WMEncProfile *profile) { m_profile = profile; }
    const WMEncProfile *Profile() const { return m_profile; }

private:
    QString m_name;
    std::unique_ptr<WMEncSource> m_audio;
    const WMEncProfile *m_profile = nullptr;
};

class WMEncSourceGroupCollection
{
public:
    WMEncSourceGroup *Add(const QString &name);
    int Count() const { return int(m_groups.size()); }
    WMEncSourceGroup *Item(int index) const;

private:
    std::vector<std::unique_ptr<WMEncSourceGroup>> m_groups;
};

class WMEncProfileCollection
{
public:
    explicit WMEncProfileCollection(const QList<EncoderProfile> &profiles);
    int Count() const { return int(m_profiles.size()); }
    const WMEncProfile *Item(int index) const;

private:
    std::vector<std::unique_ptr<WMEncProfile>> m_profiles;
};

// The five texts, in their declaration order; they go into the stream's and
// the archive's metadata.
class WMEncDisplayInfo
{
public:
    QString Title, Author, Copyright, Description, Rating;
};

class WMEncFile
{
public:
    // Full path of the archive file; empty: no archive.
    QString LocalFileName;
};

class WMEncBroadcast
{
public:
    int PortNumber(WMENC_BROADCAST_PROTOCOL) const { return m_port; }
    void setPortNumber(WMENC_BROADCAST_PROTOCOL, int port) { m_port = port; }

private:
    int m_port = 0;
};

class WMEncNetConnectionStats
{
public:
    explicit WMEncNetConnectionStats(const WMEncoder &encoder)
        : m_encoder(encoder)
    {
    }
    int ClientCount() const;

private:
    const WMEncoder &m_encoder;
};

class WMEncStatistics
{
public:
    explicit WMEncStatistics(const WMEncoder &encoder)
        : m_net(encoder)
    {
    }
    const WMEncNetConnectionStats &NetConnectionStats() const { return m_net; }

private:
    WMEncNetConnectionStats m_net;
};

// The capture devices, as one plug-in of scheme "DEVICE" whose resources are
// the device names.
class WMEncPluginInfo
{
public:
    WMEncPluginInfo(QString schemeType, bool resources, int mediaType, QStringList names)
        : m_scheme(std::move(schemeType))
        , m_resources(resources)
        , m_mediaType(mediaType)
        , m_names(std::move(names))
    {
    }
    const QString &SchemeType() const { return m_scheme; }
    bool Resources() const { return m_resources; }
    int MediaType() const { return m_mediaType; }
    int Count() const { return int(m_names.size()); }
    QString Item(int index) const { return m_names.value(index); }

private:
    QString m_scheme;
    bool m_resources;
    int m_mediaType;
    QStringList m_names;
};

class WMEncSourcePluginInfoManager
{
public:
    WMEncSourcePluginInfoManager();
    int Count() const { return int(m_plugins.size()); }
    const WMEncPluginInfo *Item(int index) const;

private:
    std::vector<WMEncPluginInfo> m_plugins;
};

// Holds the profile folder: programDir/Encoder/Profiles, where ".prx" profile
// files are installed.
class WMEncProfileManager
{
public:
    // Nothing when the encoder cannot work on this machine (the WMA encoder or the
    // ASF muxer missing, or the profile folder cannot be made).
    static std::unique_ptr<WMEncProfileManager> create(const QString &programDir);
    static QString profileFolderOf(const QString &programDir);
    // The encoder's folder in the program folder, which holds the profile folder.
    static inline const QString FolderName = QStringLiteral("Encoder");
    const QString &ProfileDirectory() const { return m_folder; }

private:
    explicit WMEncProfileManager(QString folder)
        : m_folder(std::move(folder))
    {
    }
    QString m_folder;
};

class WMEncoder
{
public:
    // registry: where the connection limit and the MP3 switches are read;
    // engine: what runs the capture, encoding, broadcast and archive.
    WMEncoder(const QString &programDir, RegistryStore &registry, EncodingEngine &engine);
    ~WMEncoder();
    WMEncoder(const WMEncoder &) = delete;
    WMEncoder &operator=(const WMEncoder &) = delete;

    WMEncSourceGroupCollection &SourceGroupCollection() { return m_sourceGroups; }
    const WMEncProfileCollection &ProfileCollection() const { return m_profiles; }
    WMEncDisplayInfo &DisplayInfo() { return m_displayInfo; }
    WMEncFile &File() { return m_file; }
    WMEncBroadcast &Broadcast() { return m_broadcast; }
    const WMEncStatistics &Statistics() const { return m_statistics; }
    WMEncSourcePluginInfoManager SourcePluginInfoManager() const { return {}; }

    // Archive runs: with it false an output file is not written.
    bool EnableAutoArchive = false;
    // With it true a source that ends or fails ends the whole run (the port is
    // released at once); false keeps the port until Stop.
    bool AutoStop = false;

    // Starts the run of the first source group. False, with ErrorText, when the
    // device cannot be opened, the port cannot be listened on, no profile is
    // set or the profile is not allowed on this machine.
    bool Start();
    // Ends the run: capture, encoder flush, archive, connections and port.
    void Stop();
    WMENC_ENCODER_STATE RunState() const;
    // Running while the run writes its archive file; stopped without one, and
    // once the file could not be written further or the source ended.
    WMENC_ARCHIVE_STATE ArchiveState(WMENC_ARCHIVE_TYPE type) const;
    // Why the last Start failed, or what went wrong in the run (its source
    // ended, the archive could not be written).
    QString ErrorText() const;
    // What kept the last Start from starting the run: its device, its port, its
    // archive file, or anything else (Other).
    EncodingStartError::Cause StartFailure() const { return m_startFailure; }

    int clientCount() const;

private:
    bool refuse(const QString &reason, EncodingStartError::Cause cause = EncodingStartError::Other);
    bool profileAllowed(const EncoderProfile &profile, QString *reason) const;
    int maxClientConnections() const;

    RegistryStore &m_registryStore;
    RegRW m_reg;
    WMEncSourceGroupCollection m_sourceGroups;
    WMEncProfileCollection m_profiles;
    WMEncDisplayInfo m_displayInfo;
    WMEncFile m_file;
    WMEncBroadcast m_broadcast;
    WMEncStatistics m_statistics;
    EncodingEngine &m_engine;
    std::unique_ptr<EncodingSession> m_run;
    bool m_archiving = false; // the run was started with an archive file
    QString m_error;
    EncodingStartError::Cause m_startFailure = EncodingStartError::Other;
};
