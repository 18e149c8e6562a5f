/*
 * Stores the frequencies and station names sent with the preset form, then builds that form again.
 * The inputs are filled from the settings after the stores, so a refused frequency gives way to
 * the value kept before. Both tables run through presetBlock, which lays out eight inputs at a
 * time; indexes 0 to 7 are AM and 8 to 15 FM.
 */
#include "pages/presetpage.h"

#include "core/appcontext.h"
#include "core/numericvalue.h"
#include "core/presetids.h"
#include "core/radiomodel.h"
#include "pages/pageservices.h"
#include "pages/pagetext.h"

namespace
{

// None stands for no stored model: FM frequencies are then refused and no FM range is printed.
enum class FmRange { White, Wide, None };

FmRange fmRangeOf(std::optional<RadioModel> model)
{
    if (!model)
        return FmRange::None;
    return *model == RadioModel::White ? FmRange::White : FmRange::Wide;
}

// The lower FM limits are exclusive and lie one step under the printed range: for White 83.5 is
// refused and 83.6 taken. The upper AM limit is exclusive as well, so 1629.5 passes and 1630 does
// not.
bool inBand(int index, FmRange fm, const QString &text)
{
    // A field left empty keeps the stored frequency instead of clearing it.
    if (text.isEmpty())
        return false;
    const double n = numericValue(text);
    if (index < 8)
        return n >= 530 && n < 1630;
    switch (fm) {
    case FmRange::White:
        return n > 83.5 && n <= 108.0;
    case FmRange::Wide:
        return n > 75.9 && n <= 108.0;
    case FmRange::None:
        break;
    }
    return false;
}

QString headingCell(int index)
{
    return QStringLiteral("<td width='50%'><B>") + presetId(index) + QStringLiteral("</B></td>");
}

// How the rows of one block end: after the band's first input a cell end and the
// next heading on its own line, after the others the next heading on the same
// line (behind a prefix), after the eighth the row's end.
struct BlockTails {
    // Used after the input of index 0 alone; the FM band starts with the middle form.
    QString first;
    QString middlePrefix;
    QString last;
};

// One band of the preset table: inputs holds the 8 input lines of the band.
void presetBlock(PageText &page, int first, const QString &cellOpen, const QStringList &inputs,
    const BlockTails &tails)
{
    const QString indent = QStringLiteral("    ");
    page.line(QStringLiteral("  <tr>"));
    page.line(indent + headingCell(first));
    for (int k = 0; k < 8; ++k) {
        const int i = first + k;
        page.line(cellOpen);
        // Tests the table index, not k, so FM1 (index 8) takes the next branch and gets the FM2
        // heading on its input's line.
        if (i == 0) {
            page.line(inputs.at(k) + tails.first);
            page.line(indent + headingCell(1));
        } else if (k != 7) {
            page.line(inputs.at(k) + tails.middlePrefix + headingCell(i + 1));
        } else {
            page.line(inputs.at(k) + tails.last);
        }
    }
}

void frequencyBlock(PageText &page, const AppContext &app, int first)
{
    QStringList inputs;
    for (int i = first; i < first + 8; ++i) {
        // The tag stays open so that a value can still be added; its ">" comes with the unit.
        QString input = QStringLiteral("    <input type='text' name='") + presetField(i)
            + QStringLiteral("' size='7'");
        const QString stored = app.ini.get(settings::preset(i));
        if (!stored.isEmpty())
            input += QStringLiteral(" value='") + htmlEscape(stored) + QLatin1Char('\'');
        inputs.append(input + (first == 0 ? QStringLiteral("> KHz") : QStringLiteral("> MHz")));
    }
    presetBlock(page, first, QStringLiteral("    <td width='50%' align='right'>"), inputs,
        { QStringLiteral("    </td>"), QStringLiteral("    "), QStringLiteral("  </tr>") });
}

void nameBlock(PageText &page, const AppContext &app, int first)
{
    QStringList inputs;
    for (int i = first; i < first + 8; ++i) {
        // The ">" that begins each tail below closes this tag. The suffix "n" must match the one
        // that the dispatcher passes to presetValues.
        inputs.append(QStringLiteral("    <input type='text' name='") + presetField(i)
            + QStringLiteral("n' size='7' value='")
            + htmlEscape(app.ini.get(settings::stationName(i))) + QLatin1Char('\''));
    }
    presetBlock(page, first, QStringLiteral("    <td width='50%'>"), inputs,
        { QStringLiteral("></td>"), QStringLiteral(">"), QStringLiteral("></tr>") });
}

} // namespace

PageText PresetPage(AppContext &app, PageServices &services, const QStringList &frequencies,
    const QStringList &names, const QString &set)
{
    const FmRange fm = fmRangeOf(storedRadioModel(app.ini));
    // Runs whether or not set was sent. Each field is judged alone, so one refused frequency does
    // not hold back the others.
    for (int i = 0; i < PresetCount && i < frequencies.size(); ++i) {
        if (inBand(i, fm, frequencies.at(i)))
            app.ini.put(settings::preset(i), frequencies.at(i));
    }
    // Without this test, merely opening the page would store sixteen empty names over the kept
    // ones.
    if (!set.isEmpty()) {
        QStringList sixteen = names.mid(0, PresetCount);
        // The loop below reads 16 entries by index, so a short list is padded with empty names.
        while (sixteen.size() < PresetCount)
            sixteen.append(QString());
        for (int i = 0; i < PresetCount; ++i)
            app.ini.put(settings::stationName(i), sixteen.at(i));
        services.stationNamesChanged(sixteen);
    }

    PageText page;
    page.head(QStringLiteral("Vantolo_プリセット"));
    page.line(QStringLiteral("<B>プリセット</B><BR>"));
    page.line(QStringLiteral("<HR>"));
    // GET puts the fields in the query, which readPageForm reads when the request has no body.
    page.line(QStringLiteral(" <form method='GET' action='preset.asp'>"));
    page.line(QStringLiteral("<table border='2' cellspacing='1' width='50'>"));
    frequencyBlock(page, app, 0);
    frequencyBlock(page, app, 8);
    page.line(QStringLiteral("</table>"));
    page.line(QStringLiteral("<font size='2'>AM : 530～1629KHｚ<BR>"));
    if (fm == FmRange::White)
        page.line(QStringLiteral("FM : 83.6～108.0MHｚ</font><BR><BR>"));
    else if (fm == FmRange::Wide)
        page.line(QStringLiteral("FM : 76.0～108.0MHｚ</font><BR><BR>"));
    page.line(QStringLiteral("<b><font size='2'>放送局名設定（オプション）</font></b><BR>"));
    page.line(QStringLiteral("<table border='2' cellspacing='1' width='50'>"));
    nameBlock(page, app, 0);
    nameBlock(page, app, 8);
    page.line(QStringLiteral("</table>"));
    page.line(QStringLiteral("<p>"));
    page.line(QStringLiteral("<input type='submit' name='set' value='設定'> </p>"));
    page.line(QStringLiteral("</form>"));
    page.line(QStringLiteral("<hr>"));
    page.line(QStringLiteral(" <p><font size='2'><a href='default.asp'>戻る</a></font></p>"));
    page.foot();
    return page;
}
