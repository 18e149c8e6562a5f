/*
 * Judges what is entered in the settings window and shows a message when a value cannot stand. The
 * port, device and model checks work on the texts alone. A preset box that is out of range falls
 * back to its stored value, and a recording folder is saved only after a probe file could be
 * created in it and removed again.
 */
#include "settings/controlrules.h"

#include "core/appcontext.h"
#include "core/environment.h"
#include "core/numericvalue.h"
#include "core/settings.h"
#include "platform/messagebox.h"
#include "settings/radiomodelname.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryFile>

#include <cmath>

namespace controlrules
{

bool samePorts(const QString &webPort, const QString &streamingPort)
{
    return webPort == streamingPort && !webPort.isEmpty();
}

bool refuseSamePorts(MessageBoxes &messages, const QString &webPort, const QString &streamingPort)
{
    if (!samePorts(webPort, streamingPort))
        return false;
    messages.show(
        { QStringLiteral("ウェブサーバーとストリーミングに同じポート番号は指定できません"),
            QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 });
    return true;
}

bool showDeviceHint(MessageBoxes &messages, const QString &device)
{
    if (!device.contains(QLatin1String("ZL")))
        return false;
    messages.show({ QStringLiteral(
                        "Radio Mateをお使いの場合に、このデバイスを選択した状態で選局ボタンを押して"
                        "も'Encode'のランプが点灯しない場合は、Default_Audio_Device "
                        "を選択してみてください。\r\n"
                        "Default_Audio_Device "
                        "を選択したときに、'Encode'のランプが点灯しても音が出ない場合は、Windows"
                        "の既定の録音デバイスをZL AM/FM Radio Device に変更してください。\r\n"
                        "詳しくはヘルプを参照してください。"),
        QStringLiteral("Vantolo"), MessageRequest::Information, MessageRequest::Ok, 1 });
    return true;
}

std::optional<int> fmRangeNote(const QString &modelText)
{
    const std::optional<RadioModel> model = radioModelNamed(modelText);
    if (!model)
        return std::nullopt;
    // Every model other than White shares note 1.
    return *model == RadioModel::White ? 0 : 1;
}

QString presetBoxLeft(AppContext &ctx, int index, const QString &text, const QString &modelText)
{
    // Boxes 0 to 7 hold AM presets in kHz, those from 8 on FM presets in MHz.
    const bool am = index < 8;
    const double v = numericValue(text);
    bool outOfRange = false;
    if (am) {
        // 1630 passes although the note says 1629.
        outOfRange = v < 530 || v > 1630;
    } else {
        // The lower end depends on the model: 80.0 is refused for White and accepted for Shark2.
        // Another model, or a text that names none, sets no limit here.
        const std::optional<RadioModel> model = radioModelNamed(modelText);
        if (model == RadioModel::White)
            outOfRange = v < 83.6 || v > 108.0;
        else if (model == RadioModel::Shark2)
            outOfRange = v < 76.0 || v > 108.0;
    }
    QString shown = text;
    if (outOfRange) {
        ctx.platform.messages->show({ QStringLiteral("設定可能な周波数の範囲を超えています。"),
            QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 });
        // The stored value is not tested against the range again, but it is rounded below like a
        // typed one.
        shown = ctx.ini.get(settings::preset(index));
    }
    const double value = numericValue(shown);
    // Cut, not rounded: 1629.7 is shown as "1629".
    if (am)
        return QString::number(std::floor(value), 'f', 0);
    // In the default rounding mode nearbyint takes a value exactly halfway to
    // the even neighbour.
    const double tenth = std::nearbyint(value * 10) / 10;
    // The shortest form leaves out needless zeros: 83.68 becomes "83.7" and 76.04 becomes "76".
    return QString::number(tenth, 'f', QLocale::FloatingPointShortest);
}

bool CheckRecordFolder(AppContext &ctx, const QString &folder)
{
    // Comes first, since the probe file cannot be created in a folder that does not exist.
    environment::DigDir(folder);
    bool failed = false;
    {
        // A name of our own, so that no file of the user is touched.
        QTemporaryFile probe(folder
            + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
            + QStringLiteral("test.XXXXXX"));
        // The file is removed by hand below so that the outcome can be seen: a folder where files
        // can be created but not deleted is refused too.
        probe.setAutoRemove(false);
        if (!probe.open()) {
            failed = true;
        } else {
            probe.close();
            if (!QFile::remove(probe.fileName()))
                failed = true;
        }
    }
    // Saved without the closing slash, "D:/radio/" as "D:/radio"; the size test keeps a lone "/"
    // from becoming the empty text.
    QString saved = folder;
    if (saved.size() > 1 && saved.endsWith(QLatin1Char('/')))
        saved.chop(1);
    if (!failed) {
        ctx.ini.put(settings::RecordingFolder, saved);
        return true;
    }
    ctx.platform.messages->show(
        { QStringLiteral(
              "録音ファイルの保存場所として指定したフォルダには書き込みができません。変更"
              "してください"),
            QStringLiteral("Vantolo"), MessageRequest::Exclamation, MessageRequest::Ok, 0 });
    return false;
}

} // namespace controlrules
