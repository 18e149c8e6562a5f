/*
 * Takes an encoder from the building of its object graph through Start to Stop. StartEncoding sets
 * the device, profile, display texts, port and, for a recording, the archive file and its index
 * entry, and only then starts; Command3_Click stops, releases the graph and hands the archive
 * over. Timers watch the run in between: one polls for listeners, one waits before an unused run
 * is stopped, and one notices an archive that ended while the broadcast goes on. The bEncoding and
 * bRecording flags of the shared context link the run to the rest of the program.
 */
#include "encoder/encoderrun.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "core/recordingfolder.h"
#include "encoder/encoderview.h"
#include "platform/clock.h"
#include "platform/encoder/wmencoder.h"
#include "platform/messagebox.h"
#include "radio/radiocontrol.h"

#include <QProcess>

namespace
{

// Serves both as the extension asked for an MP3 quality and as the mark by which handOverArchive
// knows such a file, so both uses must keep the same text.
const QString Mp3Archive = QStringLiteral(".mp3.wma");

} // namespace

EncoderRun::EncoderRun(AppContext &context, EncoderView &view, RadioControl &radio,
    DenySleep &denySleep, ArchiveNamer archiveName, std::function<void()> endProgram)
    : m_ctx(context)
    , m_view(view)
    , m_radio(radio)
    , m_denySleep(denySleep)
    , m_archiveName(std::move(archiveName))
    , m_endProgram(std::move(endProgram))
{
    // The listener poll runs every 5 seconds, and an unused run gets 30 seconds before it is
    // stopped. The lambdas below may capture this without a context object because the timers are
    // members: their connections end with the run.
    timClientCount.setInterval(5000);
    timCloseEncode.setInterval(30000);
    QObject::connect(&timClientCount, &QTimer::timeout, [this] { timClientCount_Timer(); });
    QObject::connect(&timCloseEncode, &QTimer::timeout, [this] { timCloseEncode_Timer(); });
    m_archiveWatch.setInterval(1000);
    QObject::connect(&m_archiveWatch, &QTimer::timeout, [this] { watchArchive(); });
}

// Stops an encoder that is still there, but does not touch the window, the settings or the
// converter as Command3_Click does.
EncoderRun::~EncoderRun()
{
    if (objEncoder)
        objEncoder->Stop();
}

// The raw pointers are taken from the new objEncoder and are of use only as long as it lives.
// objProfile and objBroadcast are not set here but in StartEncoding.
void EncoderRun::CreateEncoder()
{
    objEncoder = std::make_unique<WMEncoder>(
        m_ctx.programDir, m_ctx.registryStore, *m_ctx.platform.encoding);
    objSourceGroups = &objEncoder->SourceGroupCollection();
    objSourceGroup = objSourceGroups->Add(QStringLiteral("SG_1"));
    objAudioSource = objSourceGroup->AddSource(WMENC_AUDIO);
    objProfiles = &objEncoder->ProfileCollection();
    objDisplayInfo = &objEncoder->DisplayInfo();
    objArchiveFile = &objEncoder->File();
}

// Clears the pointers before the encoder they came from is destroyed, so that none is left
// dangling. It does not call Stop, which Command3_Click therefore does first.
void EncoderRun::ReleaseEncoder()
{
    objArchiveFile = nullptr;
    objDisplayInfo = nullptr;
    objBroadcast = nullptr;
    objProfile = nullptr;
    objProfiles = nullptr;
    objAudioSource = nullptr;
    objSourceGroup = nullptr;
    objSourceGroups = nullptr;
    objEncoder.reset();
}

// A preset "AB" named "News" gives "AB(News)"; an unknown preset or one without a name gives the
// bare id.
QString EncoderRun::stationText(const QString &presetId) const
{
    const int index = presetIndex(presetId);
    const QString name = index >= 0 ? m_ctx.ini.get(settings::stationName(index)) : QString();
    return name.isEmpty() ? presetId : presetId + QLatin1Char('(') + name + QLatin1Char(')');
}

bool EncoderRun::StartEncoding(bool bArchive)
{
    IniEdit &ini = m_ctx.ini;
    // Set before anything can go wrong, so that Command3_Click takes its full path and releases
    // the encoder even when the method returns early for want of a port.
    m_ctx.bEncoding = true;
    // Forgets an earlier archive, so that a run without one has nothing to hand over at its Stop.
    m_runArchive.clear();
    if (!objEncoder)
        CreateEncoder();
    // The flag keeps a hook that is already installed from being installed again.
    if (bArchive && m_view.denySleepTicked() && !m_denySleep.bDenySleep)
        m_denySleep.StartDenySleep();

    objAudioSource->SetInput(
        QStringLiteral("Device://") + ini.get(settings::AudioDevice), QString(), QString());
    strQuality = ini.get(settings::Quality);
    // The first profile whose name contains the quality text wins; the name may hold more than
    // that text.
    for (int i = 0; i < objProfiles->Count(); ++i) {
        if (objProfiles->Item(i)->Name().contains(strQuality)) {
            objProfile = objProfiles->Item(i);
            objSourceGroup->setProfile(objProfile);
            break;
        }
    }

    // One clock reading serves the display text, the file name and the index entry.
    const QDateTime now = m_ctx.platform.clock->now();
    const QString startText = now.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    const QString current = ini.get(settings::CurrentStation);
    objDisplayInfo->Title = QStringLiteral("ラジオ");
    objDisplayInfo->Author = QStringLiteral("Vantolo");
    objDisplayInfo->Copyright = QString();
    objDisplayInfo->Description = QString();
    objDisplayInfo->Rating = startText + QLatin1Char(' ') + current;

    objBroadcast = &objEncoder->Broadcast();
    bool portIsNumber = false;
    const int port = ini.get(settings::StreamingPort).trimmed().toInt(&portIsNumber);
    // Before the first Apply no streaming port is saved: the run is not started,
    // and the caller goes on with its next step.
    if (!portIsNumber)
        return true;
    objBroadcast->setPortNumber(WMENC_PROTOCOL_HTTP, port);

    QString folder;
    QString newSection;
    if (bArchive) {
        folder = recordingFolder(ini);
        // Trailing slashes go before the name is joined on: "D:/rec//" becomes "D:/rec". The size
        // test keeps a bare "/" from becoming empty.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const QString name = m_archiveName(folder, now, current,
            strQuality.contains(QLatin1String("MP3")) ? Mp3Archive : QStringLiteral(".wma"));
        objArchiveFile->LocalFileName = folder + QLatin1Char('/') + name;
        // strArchivePath stays readable after the run, while m_runArchive is cleared as soon as
        // the file is handed over or the start fails.
        strArchivePath = objArchiveFile->LocalFileName;
        m_runArchive = strArchivePath;
        objDisplayInfo->Title
            = m_ctx.strRecTitle.isEmpty() ? name : m_ctx.strRecTitle + QLatin1Char(':') + name;
        const QString section = IniEdit::recordedSectionName(name);
        // An entry made for this run alone goes again when the run cannot start.
        if (!ini.recordedFile().sections().contains(section, Qt::CaseInsensitive))
            newSection = section;
        // newSection is still empty when the section existed before. These lines then overwrite
        // its three values, and a refused start leaves the entry in place.
        ini.PutRecordedIni(section, QStringLiteral("Start"), startText);
        ini.PutRecordedIni(section, QStringLiteral("Station"), stationText(current));
        ini.PutRecordedIni(section, QStringLiteral("Title"), m_ctx.strRecTitle);
        objEncoder->EnableAutoArchive = true;
    }
    objEncoder->AutoStop = true;

    // Shown before the outcome is known; each failure path below sets the label back to idle.
    m_view.showEncoderState(true);
    if (!objEncoder->Start()) {
        // The cause must be read now, because standByAfterRefusal destroys the encoder that holds
        // it.
        const EncodingStartError::Cause cause = objEncoder->StartFailure();
        if (cause == EncodingStartError::ArchiveFile || cause == EncodingStartError::PortInUse) {
            // The run is cleared away before the message is queued, so the user can choose another
            // port or folder and start again.
            standByAfterRefusal(newSection);
            tellStartFailure(cause == EncodingStartError::ArchiveFile
                    ? QStringLiteral("録音ファイルの保存場所「%1」に書き込めないため、録音を開始"
                                     "できませんでした。\r\n録音ファイルの保存場所を確認してくだ"
                                     "さい。")
                          .arg(folder)
                    : QStringLiteral("ストリーミングのポート番号 %1 はほかのアプリケーションが使用"
                                     "中で開けないため、%2を開始できませんでした。\r\n設定画面で"
                                     "空きポート番号から新しいポート番号を選択してください。")
                          .arg(port)
                          .arg(bArchive ? QStringLiteral("録音") : QStringLiteral("放送")));
            return false;
        }
        m_ctx.platform.messages->show({ QStringLiteral("デバイスがありません。"),
            QStringLiteral("Vantolo"), MessageRequest::Critical, MessageRequest::Ok, 0 });
        m_view.showEncoderState(false);
        // The program ends without saving anything: no file for the converter.
        m_runArchive.clear();
        m_endProgram();
        return false;
    }
    // Watched only once the start has succeeded; before that an archive not yet running could pass
    // for one that ended.
    if (bArchive)
        m_archiveWatch.start();
    return true;
}

// Needs no Stop, as the encoder never started. The archive path is dropped without going through
// handOverArchive, since there is no file to convert, and showIdle then lowers bEncoding and makes
// Start available again.
void EncoderRun::standByAfterRefusal(const QString &recordedSection)
{
    ReleaseEncoder();
    m_runArchive.clear();
    if (!recordedSection.isEmpty())
        m_ctx.ini.DeleteRecordedSection(recordedSection);
    setStopEnabled(false);
    showIdle();
}

// EncoderRun is no QObject, so m_archiveWatch stands in as the context of the deferred call: if
// the run is destroyed first, the pending call goes with it. The text is captured by value because
// the caller's string no longer exists when the box opens.
void EncoderRun::tellStartFailure(const QString &text)
{
    // One box on the screen at a time says it; the next failure after it is read
    // is told again.
    if (m_tellingStartFailure)
        return;
    m_tellingStartFailure = true;
    // Told once the page, the tick or the button that asked has finished, so
    // that an open box holds up none of them.
    QTimer::singleShot(0, &m_archiveWatch, [this, text] {
        m_ctx.platform.messages->show({ text, QStringLiteral("Vantolo"),
            MessageRequest::Exclamation, MessageRequest::Ok, 0 });
        m_tellingStartFailure = false;
    });
}

void EncoderRun::watchArchive()
{
    if (!objEncoder) {
        m_archiveWatch.stop();
        return;
    }
    // A source that ended stops the whole run; only a file that could not be
    // written leaves the broadcast going.
    if (objEncoder->ArchiveState(WMENC_ARCHIVE_LOCAL) != WMENC_ARCHIVE_STOPPED
        || objEncoder->RunState() != WMENC_ENCODER_RUNNING)
        return;
    // Stopped first, so that one ended archive is reported once and not every second. The handover
    // comes before the handler, which therefore finds runArchive() empty already.
    m_archiveWatch.stop();
    handOverArchive();
    if (m_archiveEnded)
        m_archiveEnded();
}

// A path such as "D:/rec/a.mp3.wma" goes to the converter, while a plain ".wma" is finished as it
// is. The path is cleared in both cases, so a Stop that follows a handover by watchArchive does
// nothing more here.
void EncoderRun::handOverArchive()
{
    if (m_runArchive.contains(Mp3Archive)) {
        QProcess::startDetached(QStringLiteral("Transcodo"), {});
        m_ctx.ini.put(settings::ConvertFile, m_runArchive);
    }
    m_runArchive.clear();
}

void EncoderRun::setStartEnabled(bool enabled)
{
    // Kept as well as passed on, because encoderIdle() answers from this copy and the view offers
    // no way to ask.
    m_startEnabled = enabled;
    m_view.setStartEnabled(enabled);
}

void EncoderRun::setStopEnabled(bool enabled)
{
    m_view.setStopEnabled(enabled);
}

// Start goes off before the work begins, and a new encoder replaces whatever was there. The radio
// command is sent only when StartEncoding returns true; after a refusal the user can correct,
// showIdle has already enabled Start again.
bool EncoderRun::Command2_Click()
{
    setStartEnabled(false);
    CreateEncoder();
    if (!StartEncoding(false))
        return false;
    m_radio.RadioStartCommand();
    setStopEnabled(true);
    return true;
}

void EncoderRun::startIdleEncoder()
{
    // A refused start must not set the poll going, as there is no run for it to stop.
    if (Command2_Click())
        watchListeners();
}

void EncoderRun::watchListeners()
{
    // Switching the poll on leaves a poll already running as it is.
    if (!timClientCount.isActive())
        timClientCount.start();
}

// Also works with no run on: bEncoding is false then, and just the buttons, the label and the
// sleep hook are put back to idle.
void EncoderRun::Command3_Click()
{
    setStopEnabled(false);
    // Goes before the encoder's Stop, so that an archive ended on purpose is not taken for one
    // that could not be written.
    m_archiveWatch.stop();
    if (m_ctx.bEncoding) {
        m_radio.RadioStopCommand();
        if (objEncoder)
            objEncoder->Stop();
        // Released before the handover, so that the converter does not get a file the encoder
        // still holds.
        ReleaseEncoder();
        // Only the archive of the run being stopped goes to the converter, so a
        // later Stop without archive never hands the same file over again.
        handOverArchive();
    }
    showIdle();
}

void EncoderRun::showIdle()
{
    m_view.showEncoderState(false);
    setStartEnabled(true);
    m_ctx.bEncoding = false;
    // Only a hook that is installed is taken out; runs without an archive may have none.
    if (m_denySleep.bDenySleep)
        m_denySleep.StopDenySleep();
}

int EncoderRun::ClientsCount()
{
    const int count = objEncoder ? objEncoder->Statistics().NetConnectionStats().ClientCount() : 0;
    // Both timers count through this method, so each of their checks also refreshes the label.
    m_view.showClientCount(count);
    return count;
}

// A count of zero does not stop the run at once but passes it to timCloseEncode. A poll that finds
// nobody at 5 seconds leads to a stop at about 35 seconds. A recording keeps the poll going
// whatever the count.
void EncoderRun::timClientCount_Timer()
{
    if (ClientsCount() == 0 && !m_ctx.bRecording) {
        timClientCount.stop();
        timCloseEncode.start();
    }
}

void EncoderRun::timCloseEncode_Timer()
{
    // A QTimer repeats by default; stopping it here makes each wait a single one. The count is
    // then read afresh, and a listener who has joined or a recording begun meanwhile sends the run
    // back to the 5-second poll.
    timCloseEncode.stop();
    if (ClientsCount() != 0 || m_ctx.bRecording)
        timClientCount.start();
    else
        Command3_Click();
}
