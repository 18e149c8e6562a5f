#include "encoder/encoderrun.h"

#include "app/frmmain.h"
#include "core/appcontext.h"
#include "core/presetids.h"
#include "platform/clock.h"
#include "platform/encoder/wmencoder.h"
#include "platform/messagebox.h"
#include "radio/radiocontrol.h"
#include "recording/denysleep.h"
#include "recording/recordnames.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace
{

const QString Mp3Archive = QStringLiteral(".mp3.wma");

} // namespace

EncoderRun::EncoderRun(AppContext &context, frmMain &window, RadioControl &radio,
    DenySleep &denySleep, std::function<void()> endProgram)
    : m_ctx(context)
    , m_window(window)
    , m_radio(radio)
    , m_denySleep(denySleep)
    , m_endProgram(std::move(endProgram))
{
}

EncoderRun::~EncoderRun()
{
    if (objEncoder)
        objEncoder->Stop();
}

void EncoderRun::CreateEncoder()
{
    objEncoder = std::make_unique<WMEncoder>(m_ctx.programDir, m_ctx.registryStore);
    objSourceGroups = &objEncoder->SourceGroupCollection();
    objSourceGroup = objSourceGroups->Add(QStringLiteral("SG_1"));
    objAudioSource = objSourceGroup->AddSource(WMENC_AUDIO);
    objProfiles = &objEncoder->ProfileCollection();
    objDisplayInfo = &objEncoder->DisplayInfo();
    objArchiveFile = &objEncoder->File();
}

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

QString EncoderRun::stationText(const QString &presetId) const
{
    const int index = presetIndex(presetId);
    const QString name
        = index >= 0 ? m_ctx.ini.GetIni(stationSection(index), QStringLiteral("Name")) : QString();
    return name.isEmpty() ? presetId : presetId + QLatin1Char('(') + name + QLatin1Char(')');
}

void EncoderRun::StartEncoding(bool bArchive)
{
    IniEdit &ini = m_ctx.ini;
    m_ctx.bEncoding = true;
    m_runArchive.clear();
    if (!objEncoder)
        CreateEncoder();
    if (bArchive && m_window.chkDenySleep->isChecked() && !m_denySleep.bDenySleep)
        m_denySleep.StartDenySleep();

    objAudioSource->SetInput(
        QStringLiteral("Device://") + ini.GetIni(QStringLiteral("Device"), QStringLiteral("Audio")),
        QString(), QString());
    strQuality = ini.GetIni(QStringLiteral("Audio"), QStringLiteral("Quality"));
    if (strQuality.isEmpty())
        strQuality = DefaultQuality;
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
    const QString current = ini.GetIni(QStringLiteral("Station"), QStringLiteral("Current"));
    objDisplayInfo->Title = QStringLiteral("ラジオ");
    objDisplayInfo->Author = QStringLiteral("Vantolo");
    objDisplayInfo->Copyright = QString();
    objDisplayInfo->Description = QString();
    objDisplayInfo->Rating = startText + QLatin1Char(' ') + current;

    objBroadcast = &objEncoder->Broadcast();
    bool portIsNumber = false;
    const int port = ini.GetIni(QStringLiteral("Streaming"), QStringLiteral("Port"))
                         .trimmed()
                         .toInt(&portIsNumber);
    // Before the first Apply no streaming port is saved: the run is not started,
    // and the caller goes on with its next step.
    if (!portIsNumber)
        return;
    objBroadcast->setPortNumber(WMENC_PROTOCOL_HTTP, port);

    if (bArchive) {
        QString folder = ini.GetIni(QStringLiteral("Files"), QStringLiteral("Location"));
        // Until a folder is saved, recordings go where the settings window shows.
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        QString name = recordnames::Fdate(now) + QLatin1Char('_') + current
            + (strQuality.contains(QLatin1String("MP3")) ? Mp3Archive : QStringLiteral(".wma"));
        name = recordnames::UniqueRecordName(folder, name);
        objArchiveFile->LocalFileName = folder + QLatin1Char('/') + name;
        strArchivePath = objArchiveFile->LocalFileName;
        m_runArchive = strArchivePath;
        objDisplayInfo->Title
            = m_ctx.strRecTitle.isEmpty() ? name : m_ctx.strRecTitle + QLatin1Char(':') + name;
        const QString section = IniEdit::recordedSectionName(name);
        ini.PutRecordedIni(section, QStringLiteral("Start"), startText);
        ini.PutRecordedIni(section, QStringLiteral("Station"), stationText(current));
        ini.PutRecordedIni(section, QStringLiteral("Title"), m_ctx.strRecTitle);
        objEncoder->EnableAutoArchive = true;
    }
    objEncoder->AutoStop = true;

    showEncoderState(true);
    if (!objEncoder->Start()) {
        m_ctx.platform.messages->show({ QStringLiteral("デバイスがありません。"),
            QStringLiteral("Vantolo"), MessageRequest::Critical, MessageRequest::Ok, 0 });
        showEncoderState(false);
        // The program ends without saving anything: no file for the converter.
        m_runArchive.clear();
        m_endProgram();
    }
}

void EncoderRun::Command2_Click()
{
    m_window.Command2->setEnabled(false);
    CreateEncoder();
    StartEncoding(false);
    m_radio.RadioStartCommand();
    m_window.Command3->setEnabled(true);
}

void EncoderRun::Command3_Click()
{
    m_window.Command3->setEnabled(false);
    if (m_ctx.bEncoding) {
        m_radio.RadioStopCommand();
        if (objEncoder)
            objEncoder->Stop();
        ReleaseEncoder();
        // Only the archive of the run being stopped goes to the converter, so a
        // later Stop without archive never hands the same file over again.
        if (m_runArchive.contains(Mp3Archive)) {
            QProcess::startDetached(QStringLiteral("Transcodo"), {});
            m_ctx.ini.PutIni(QStringLiteral("Convert"), QStringLiteral("File"), m_runArchive);
        }
        m_runArchive.clear();
    }
    showEncoderState(false);
    m_window.Command2->setEnabled(true);
    m_ctx.bEncoding = false;
    if (m_denySleep.bDenySleep)
        m_denySleep.StopDenySleep();
}

void EncoderRun::showEncoderState(bool onAir)
{
    QLabel *label = m_window.lblEncState;
    label->setText(onAir ? QStringLiteral("放送中") : QStringLiteral("待機中"));
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, onAir ? QColor(255, 0, 0) : QColor(0, 255, 0));
    label->setPalette(palette);
    label->repaint();
}

int EncoderRun::ClientsCount()
{
    const int count = objEncoder ? objEncoder->Statistics().NetConnectionStats().ClientCount() : 0;
    m_window.lblConnection->setText(QString::number(count));
    return count;
}

void EncoderRun::timClientCount_Timer()
{
    if (ClientsCount() == 0 && !m_ctx.bRecording) {
        m_window.timClientCount->stop();
        m_window.timCloseEncode->start();
    }
}

void EncoderRun::timCloseEncode_Timer()
{
    m_window.timCloseEncode->stop();
    if (ClientsCount() != 0 || m_ctx.bRecording)
        m_window.timClientCount->start();
    else
        Command3_Click();
}
