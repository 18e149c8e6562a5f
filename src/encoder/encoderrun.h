#pragma once

#include <QString>

#include <functional>
#include <memory>

class AppContext;
class DenySleep;
class frmMain;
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
// archive file, the Start and Stop buttons of the settings window, and the
// listener watch that stops an on-demand run nobody listens to.
class EncoderRun
{
public:
    // endProgram: called when the encoder refuses to start (after the message).
    EncoderRun(AppContext &context, frmMain &window, RadioControl &radio, DenySleep &denySleep,
        std::function<void()> endProgram);
    ~EncoderRun();

    void CreateEncoder();
    void StartEncoding(bool bArchive);
    void ReleaseEncoder();

    // Start: a broadcast without archive.
    void Command2_Click();
    // Stop: every stopping path ends here; an MP3 archive goes to the converter.
    void Command3_Click();

    // The current streaming client count, shown in lblConnection; 0 without a run.
    int ClientsCount();
    void timClientCount_Timer();
    void timCloseEncode_Timer();

    static inline const QString DefaultQuality
        = QStringLiteral("Windows Media Audio 8 for Dial-up Modem (CD quality, 64 Kbps)");

    // The archive file of the run now going; empty when it has none.
    const QString &runArchive() const { return m_runArchive; }

    // Path of the archive of the last run that had one.
    QString strArchivePath;
    QString strQuality;

private:
    void showEncoderState(bool onAir);
    QString stationText(const QString &presetId) const;

    AppContext &m_ctx;
    frmMain &m_window;
    RadioControl &m_radio;
    DenySleep &m_denySleep;
    std::function<void()> m_endProgram;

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
};
