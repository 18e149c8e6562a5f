#include "pages/presetpage.h"

#include "app/appcontext.h"
#include "pages/pageservices.h"
#include "pages/pagetext.h"
#include "pages/presetids.h"
#include "radio/frequencytext.h"

namespace
{

const QString PresetSection = QStringLiteral("Preset");
const QString NameKey = QStringLiteral("Name");

enum class FmRange { White, Wide, None };

FmRange fmRangeOf(const QString &model)
{
    if (model.isEmpty() || model == u"1")
        return FmRange::White;
    if (model == u"2" || model == u"RM")
        return FmRange::Wide;
    return FmRange::None;
}

bool inBand(int index, FmRange fm, const QString &text)
{
    if (text.isEmpty())
        return false;
    const double n = frequencyNumber(text);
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
    return QStringLiteral("    <td width='50%'><B>") + presetId(index)
        + QStringLiteral("</B></td>");
}

void frequencyBlock(PageText &page, const AppContext &app, int first)
{
    page.line(QStringLiteral("  <tr>"));
    page.line(headingCell(first));
    const QString unit = first == 0 ? QStringLiteral("> KHz") : QStringLiteral("> MHz");
    for (int i = first; i < first + 8; ++i) {
        page.line(QStringLiteral("    <td width='50%' align='right'>"));
        QString input = QStringLiteral("    <input type='text' name='") + presetField(i)
            + QStringLiteral("' size='7'");
        const QString stored = app.ini.GetIni(PresetSection, presetId(i));
        if (!stored.isEmpty())
            input += QStringLiteral(" value='") + htmlEscape(stored) + QLatin1Char('\'');
        input += unit;
        if (i == 0) {
            page.line(input + QStringLiteral("    </td>"));
            page.line(headingCell(1));
        } else if (i % 8 != 7) {
            page.line(input + headingCell(i + 1));
        } else {
            page.line(input + QStringLiteral("  </tr>"));
        }
    }
}

void nameBlock(PageText &page, const AppContext &app, int first)
{
    page.line(QStringLiteral("  <tr>"));
    page.line(headingCell(first));
    for (int i = first; i < first + 8; ++i) {
        page.line(QStringLiteral("    <td width='50%'>"));
        const QString input = QStringLiteral("    <input type='text' name='") + presetField(i)
            + QStringLiteral("n' size='7' value='")
            + htmlEscape(app.ini.GetIni(stationSection(i), NameKey)) + QLatin1Char('\'');
        if (i == 0) {
            page.line(input + QStringLiteral("></td>"));
            page.line(headingCell(1));
        } else if (i % 8 != 7) {
            page.line(input + QStringLiteral("><td width='50%'><B>") + presetId(i + 1)
                + QStringLiteral("</B></td>"));
        } else {
            page.line(input + QStringLiteral("></tr>"));
        }
    }
}

} // namespace

QString PresetPage(AppContext &app, PageServices &services, const QStringList &frequencies,
    const QStringList &names, const QString &set)
{
    const FmRange fm
        = fmRangeOf(app.ini.GetIni(QStringLiteral("Device"), QStringLiteral("Version")));
    for (int i = 0; i < PresetCount && i < frequencies.size(); ++i) {
        if (inBand(i, fm, frequencies.at(i)))
            app.ini.PutIni(PresetSection, presetId(i), frequencies.at(i));
    }
    if (!set.isEmpty()) {
        for (int i = 0; i < PresetCount; ++i)
            app.ini.PutIni(stationSection(i), NameKey, i < names.size() ? names.at(i) : QString());
        services.stationNamesChanged();
    }

    PageText page;
    page.line(QStringLiteral("<html>"));
    page.line(QStringLiteral("<head>"));
    page.line(QStringLiteral("<meta http-equiv='Content-Language' content='ja'>"));
    page.line(
        QStringLiteral("<meta http-equiv='Content-Type' content='text/html; charset=shift_jis'>"));
    page.line(QStringLiteral("<title>Vantolo_プリセット</title>"));
    page.line(QStringLiteral("</head>"));
    page.line(QStringLiteral("<body vlink=\"#0000FF\" bgcolor=\"#C0C0C0\">"));
    page.line(QStringLiteral("<B>プリセット</B><BR>"));
    page.line(QStringLiteral("<HR>"));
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
    page.line(QStringLiteral("</body>"));
    page.line(QStringLiteral("</html>"));
    return page.text();
}
