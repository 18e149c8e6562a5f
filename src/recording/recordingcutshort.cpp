/*
 * Winds up a recording whose archive file has ended early: the recording state is cleared first,
 * then the encoder is stopped or left to its listeners, a timed recording is closed with the
 * scheduler, and the message comes last.
 */
#include "recording/recordingcutshort.h"

#include "core/appcontext.h"
#include "encoder/encoderrun.h"
#include "platform/messagebox.h"
#include "recording/recordinglamps.h"
#include "recording/recordingscheduler.h"

RecordingCutShort::RecordingCutShort(
    AppContext &context, EncoderRun &encoder, RecordingScheduler &scheduler, RecordingLamps &lamps)
    : m_ctx(context)
    , m_encoder(encoder)
    , m_scheduler(scheduler)
    , m_lamps(lamps)
{
}

void RecordingCutShort::archiveEnded()
{
    // With bRecording already cleared, a repeated call does nothing.
    if (!m_ctx.bRecording)
        return;
    // Only a timed recording has a reservation for the scheduler to close.
    const bool timed = !m_ctx.bManualRec;
    m_ctx.bRecording = false;
    m_lamps.setRecordingLamps(false);
    if (m_encoder.ClientsCount() == 0)
        m_encoder.Command3_Click();
    else
        m_encoder.watchListeners();
    // No sleep countdown follows: the user is to read the message first.
    if (timed)
        m_scheduler.recordingCutShort();
    m_ctx.platform.messages->show({ QStringLiteral("録音ファイルに書き込めないため、録音を終了しま"
                                                   "した。\r\n録音ファイルの保存場所の空き容量を"
                                                   "確認してください。"),
        QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 });
}
