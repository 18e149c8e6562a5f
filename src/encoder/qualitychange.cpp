/*
 * Decides what a newly picked quality leads to: Apply is armed, or the choice goes back to the
 * stored quality. decide() takes the capability word and the bit rate, asks the user where a
 * switch must be written, and has Mp3Capability write it. qualityChosen() wraps it, so that the
 * step on the converter's windows follows whichever way decide() returns.
 */
#include "encoder/qualitychange.h"

#include "core/iniedit.h"
#include "core/settings.h"
#include "encoder/mp3capability.h"
#include "encoder/terminateprocess.h"
#include "platform/messagebox.h"

namespace
{

const QString CrLf = QStringLiteral("\r\n");

MessageRequest notEnabledQuestion()
{
    MessageRequest m;
    m.text = QStringLiteral(
                 "このコンピュータにはMP3のコーデックを利用するための設定がなされていません。")
        + CrLf + QStringLiteral("設定を変更し、利用可能にしますか？");
    m.icon = MessageRequest::Question;
    m.buttons = MessageRequest::YesNo;
    return m;
}

MessageRequest codecMissing()
{
    MessageRequest m;
    m.text = QStringLiteral("このコンピュータには56Kbpsより高いビットレートでMP3のエンコードをする"
                            "ためのコーデックがありません。")
        + CrLf
        + QStringLiteral("高ビットレートのMP3エンコードを行うには、Windows Media Player "
                         "10以降をインストールしてください。");
    m.icon = MessageRequest::Information;
    m.buttons = MessageRequest::Ok;
    return m;
}

MessageRequest highRateQuestion()
{
    MessageRequest m;
    m.text = QStringLiteral("このコンピュータには56Kbpsより高いビットレートのMP3コーデックを利用す"
                            "るための設定がなされていません。")
        + CrLf + QStringLiteral("設定を変更し、利用可能にしますか？");
    m.icon = MessageRequest::Question;
    m.buttons = MessageRequest::YesNo;
    return m;
}

QualityDecision decide(
    const QString &quality, MessageBoxes &messages, const IniEdit &ini, Mp3Capability &mp3)
{
    const QualityDecision arm { QualityDecision::ArmApply, {} };
    // The stored quality, or the 64 Kbps default when none is stored.
    const QualityDecision revert { QualityDecision::Revert, ini.get(settings::Quality) };
    // Any answer but Yes counts as a refusal.
    const auto yes
        = [&](const MessageRequest &m) { return messages.show(m) == MessageAnswer::Yes; };

    // Windows Media qualities need no MP3 switch, so they pass without a look at the registry.
    if (!quality.contains(QLatin1String("MP3")))
        return arm;
    // The leading space matters: without it "MP3 256Kbps" would match "56Kbps" and pass for a low
    // rate.
    const bool lowRate
        = quality.contains(QLatin1String(" 56Kbps")) || quality.contains(QLatin1String(" 32Kbps"));
    const QString answer = mp3.MP3Capability();
    if (answer == Mp3Capability::Capable)
        return arm;
    if (answer == Mp3Capability::NotCapable) {
        if (!yes(notEnabledQuestion()))
            return revert;
        mp3.AddMP3Capability();
        // A low rate needs the enabling value alone, and the short circuit then leaves the codec
        // registration untouched. A higher rate needs both steps, the second without another
        // question.
        if (lowRate || mp3.ExpandMP3BitRate())
            return arm;
        messages.show(codecMissing());
        return revert;
    }
    // MP3 is enabled here but only the low rates work, so 56 and 32 Kbps pass without a question.
    // A higher rate needs the user's consent before the codec registration is changed.
    if (answer == Mp3Capability::Limited) {
        if (lowRate)
            return arm;
        if (!yes(highRateQuestion()))
            return revert;
        return mp3.ExpandMP3BitRate() ? arm : revert;
    }
    // With no full codec file there is nothing to register, so a higher rate gets the notice
    // instead of a question.
    if (answer == Mp3Capability::LimitedNoFile) {
        if (lowRate)
            return arm;
        messages.show(codecMissing());
        return revert;
    }
    return {};
}

} // namespace

QualityDecision qualityChosen(const QString &quality, MessageBoxes &messages, const IniEdit &ini,
    Mp3Capability &mp3, ProcessWindows &windows)
{
    // Taken first, so the user's questions are answered before the converter's windows are dealt
    // with; that step follows a revert as well.
    const QualityDecision decision = decide(quality, messages, ini, mp3);
    terminateprocess::TerminateByTitle(windows, terminateprocess::ConverterTitle);
    return decision;
}
