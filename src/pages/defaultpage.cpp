/*
 * Builds the start page: sixteen preset buttons in two rows with a marker row under each, the
 * station names, an embedded player and links. A pressed button is handled before the page is
 * written, so the current station read afterwards already reflects the new choice and the marker
 * appears under it.
 */
#include "pages/defaultpage.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "pages/pageservices.h"
#include "pages/pagetext.h"
#include "pages/stationtable.h"

namespace
{

QString buttonLine(int index)
{
    const QString id = presetId(index);
    // FM5 and FM8 carry a blank before the cell's end tag.
    const QString gap = (id == u"FM5" || id == u"FM8") ? QStringLiteral(" ") : QString();
    // The browser sends a pressed button as name=value, so the field arrives with the preset id as
    // its text, which is what DefaultPage compares. The three texts are filled in by one arg()
    // call, so a percent sign inside one of them is not expanded again.
    return QStringLiteral("      <input type='submit' value='%1' name='%2'>%3</td>")
        .arg(id, presetField(index), gap);
}

void buttonRow(PageText &page, int first)
{
    page.line(QStringLiteral("  <tr>"));
    for (int i = first; i < first + 8; ++i) {
        page.line(QStringLiteral("    <td width='12.5%'>"));
        page.line(buttonLine(i));
    }
    page.line(QStringLiteral("  </tr>"));
}

// first must equal that of the button row above, or the markers stand under the wrong buttons. A
// current station that matches none of the eight ids leaves the row without a marker.
void markerRow(PageText &page, int first, const QString &current)
{
    page.line(QStringLiteral("  <tr>"));
    for (int i = first; i < first + 8; ++i) {
        const bool here = current == presetId(i);
        page.line(QStringLiteral("    <td width='12.5%' ")
            + (here ? QStringLiteral("><p align='center'><font color='#FF0000'>▲</font>")
                    : QStringLiteral(">")));
        // The full-width blank gives the cell some content even when it carries no marker.
        page.line(QStringLiteral("      　</td>"));
    }
    page.line(QStringLiteral("  </tr>"));
}

} // namespace

PageText DefaultPage(
    AppContext &app, PageServices &services, const QStringList &buttons, const QString &host)
{
    // buttons holds one field text per preset, in preset order; a shorter list is allowed. Only a
    // text equal to that preset's own id is stored and tuned, so other input changes nothing. If
    // several match, each is tuned in turn and the last stays stored.
    for (int i = 0; i < PresetCount && i < buttons.size(); ++i) {
        const QString id = presetId(i);
        if (buttons.at(i) == id) {
            app.ini.put(settings::CurrentStation, id);
            services.TuneToPreset(id);
        }
    }
    const QString current = app.ini.get(settings::CurrentStation);

    // Keeps what stands before the first colon: "radio:8080" gives "radio", because the stream
    // address gets the streaming port instead. Host and port are escaped here since streamAddress
    // goes into quoted attributes below without further escaping.
    const QString hostPart = htmlEscape(host.section(QLatin1Char(':'), 0, 0));
    const QString streamAddress = QStringLiteral("http://") + hostPart + QLatin1Char(':')
        + htmlEscape(app.ini.get(settings::StreamingPort)) + QStringLiteral("/default.asf");

    PageText page;
    page.head(QStringLiteral("Vantolo"));
    page.line(QStringLiteral("<B>Vantolo</B><BR>"));
    page.line(QStringLiteral("<form method='GET' action='default.asp'>"));
    page.line(QStringLiteral("<table border='0' cellpadding='0' cellspacing='0' "
                             "style='border-collapse: collapse' bordercolor='#111111' width='0'>"));
    buttonRow(page, 0);
    markerRow(page, 0, current);
    buttonRow(page, 8);
    markerRow(page, 8, current);
    page.line(QStringLiteral("</table>"));
    page.line(QStringLiteral("</form>"));
    stationNameTable(page, app);
    page.line(
        QStringLiteral("<p><font size='2'><a href='preset.asp'>プリセット設定</a></font></p>"));
    page.line(QStringLiteral("<p>"));
    // The EMBED inside the OBJECT serves browsers that do not handle the OBJECT element; both are
    // given the same stream address.
    page.line(QStringLiteral("<OBJECT ID='MediaPlayer1' WIDTH=300 HEIGHT=140 "
                             "classid='CLSID:22d6f312-b0f6-11d0-94ab-0080c74c7e95' "
                             "CODEBASE='http://")
        + QLatin1String(PlayerCodebaseHost)
        + QStringLiteral("/activex/controls/mplayer/en/nsmp2inf.cab#Version=6,4,5,715' "
                         "standby='Loading Microsoft Windows Media Player components...' "
                         "type='application/x-oleobject'>"));
    page.line(QStringLiteral("<PARAM NAME='ShowStatusBar' VALUE='true'>"));
    page.line(QStringLiteral("<PARAM name='Volume' value='true'>"));
    page.line(QStringLiteral("<PARAM name='ShowDisplay' value='false'>"));
    page.line(QStringLiteral("<PARAM name='ShowControls' value=1>"));
    page.line(QStringLiteral("<PARAM NAME='ShowAudioControls' VALUE='true'>"));
    page.line(QStringLiteral("<PARAM NAME='ShowPositionControls' VALUE='false'>"));
    page.line(QStringLiteral("<PARAM NAME='AutoStart' VALUE='true'><PARAM NAME='FileName' VALUE='")
        + streamAddress + QStringLiteral("'><EMBED type='application/x-mplayer2' pluginspage='")
        + streamAddress
        + QStringLiteral("' Name = MediaPlayer1 ShowControls = 1 ShowDisplay = 1 "
                         "ShowStatusBar = 1 Width = 300 Height = 140 AutoStart = 1 "
                         "DisplaySize = 0 Src = 'radio.wma' ShowVolumeControls = 1>"
                         "</EMBED></OBJECT>"));
    page.line(QStringLiteral("</p>"));
    page.line(QStringLiteral("<p><font size='2'><a href='mms://") + streamAddress.mid(7)
        + QStringLiteral("'>ストリーミングへのリンク</a></font></p>"));
    page.line(QStringLiteral("<HR>"));
    page.line(QStringLiteral(
        "<p><font size='2'><a href='/reserves.asp'>タイマー録音</a>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; "
        "<a href='/filelist.asp'>録音ファイルのリスト</a></font></p>"));
    page.foot();
    return page;
}
