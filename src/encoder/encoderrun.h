#pragma once

#include "encoder/archivehooks.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class AppContext;
class EncoderView;
class RadioControl;
class WMEncBroadcast;
class WMEncDisplayInfo;
class WMEncFile;
class WMEncoder;
class WMEncProfileCollection;
class WMEncSource;
class WMEncSourceGroup;
class WMEncSourceGroupCollection;
class WMEncProfile;

// One encoder run at a time: its object graph, its start with or without an
// archive file, the Start and Stop commands, and the listener watch
// (timClientCount, timCloseEncode) that stops an on-demand run nobody listens to.
class EncoderRun
{
public:
    // endProgram: called when the encoder refuses to start for its capture
    // device or any reason other than its port or archive file (after the message).
    EncoderRun(AppContext &context, EncoderView &view, RadioControl &radio, DenySleep &denySleep,
        ArchiveNamer archiveName, std::function<void()> endProgram);
    ~EncoderRun();

    void CreateEncoder();
    // False when the encoder refused to start, and the caller's further steps
    // must not run. A port that another program holds or an archive file that
    // cannot be made leaves the encoder idle and tells the user; any other
    // refusal ends the program.
    bool StartEncoding(bool bArchive);
    void ReleaseEncoder();

    // Start: a broadcast without archive. False as StartEncoding.
    bool Command2_Click();
    // Stop: every stopping path ends here; an MP3 archive goes to the converter.
    void Command3_Click();

    // The Start command is available: no run is on.
    bool encoderIdle() const { return m_startEnabled; }
    // Start (and Stop) made available or not, as every path that starts or ends a run does.
    void setStartEnabled(bool enabled);
    void setStopEnabled(bool enabled);
    // Starts a broadcast without archive as Start does, then lets the client-count
    // poll stop it again once nobody listens.
    void startIdleEncoder();
    // Lets the client-count poll stop the run once nobody listens and nothing records.
    void watchListeners();

    // Called when the run's archive file could not be written further (a full
    // disk): the file is closed and handed on, and the broadcast goes on.
    void setArchiveEndedHandler(std::function<void()> handler)
    {
        m_archiveEnded = std::move(handler);
    }

    // The current streaming client count, shown in lblConnection; 0 without a run.
    int ClientsCount();
    void timClientCount_Timer();
    void timCloseEncode_Timer();

    QTimer timClientCount;
    QTimer timCloseEncode;

    // The archive file of the run now going; empty when it has none.
    const QString &runArchive() const { return m_runArchive; }

    // Path of the archive of the last run that had one.
    QString strArchivePath;
    QString strQuality;

private:
    QString stationText(const QString &presetId) const;
    void watchArchive();
    // After a refused start that the program survives: no run, the buttons and
    // the label as idle, and no index entry (recordedSection, when not empty)
    // for the file never made.
    void standByAfterRefusal(const QString &recordedSection);
    // The encoder idle, as Stop leaves it: the label, Start enabled, and no
    // sleep refused for it any more.
    void showIdle();
    void tellStartFailure(const QString &text);
    // The archive of the run is done: an MP3 recording goes to the converter.
    void handOverArchive();

    AppContext &m_ctx;
    EncoderView &m_view;
    RadioControl &m_radio;
    DenySleep &m_denySleep;
    ArchiveNamer m_archiveName;
    std::function<void()> m_endProgram;
    std::function<void()> m_archiveEnded;
    // Looks at the archive of a running recording each second.
    QTimer m_archiveWatch;

    std::unique_ptr<WMEncoder> objEncoder;
    WMEncSourceGroupCollection *objSourceGroups = nullptr;
    WMEncSourceGroup *objSourceGroup = nullptr;
    WMEncSource *objAudioSource = nullptr;
    const WMEncProfileCollection *objProfiles = nullptr;
    const WMEncProfile *objProfile = nullptr;
    WMEncBroadcast *objBroadcast = nullptr;
    WMEncDisplayInfo *objDisplayInfo = nullptr;
    WMEncFile *objArchiveFile = nullptr;
    // The archive of the run now going, handed to the converter at its Stop.
    QString m_runArchive;
    bool m_startEnabled = true;
    bool m_tellingStartFailure = false;
};
