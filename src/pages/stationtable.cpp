/*
 * Reads the station names from the settings and, if at least one is set, writes them as a table in
 * two blocks of eight presets.
 */
#include "pages/stationtable.h"

#include "core/appcontext.h"
#include "core/presetids.h"
#include "core/settings.h"
#include "pages/pagetext.h"

namespace
{

void nameRows(PageText &page, int first, const QStringList &names)
{
    page.line(QStringLiteral("  <tr>"));
    for (int i = first; i < first + 8; ++i) {
        // Four cells of 12% and four of 13% add up to the full 100%.
        page.line(QStringLiteral("    <td width='%1' align='center' bgcolor='#E0E0E0'>"
                                 "<font size='2'>%2</font></td>")
                      .arg(i % 8 < 4 ? u"12%" : u"13%", presetId(i)));
    }
    page.line(QStringLiteral("  </tr>"));
    page.line(QStringLiteral("  <tr>"));
    for (int i = first; i < first + 8; ++i) {
        // The name is joined on after arg() has run, so a name containing "%1" is not taken for a
        // placeholder.
        page.line(QStringLiteral("    <td width='%1' align='center'><font size='2'>")
                      .arg(i % 8 < 4 ? u"12%" : u"13%")
            + htmlEscape(names.at(i)) + QStringLiteral("</font></td>"));
    }
    page.line(QStringLiteral("  </tr>"));
}

} // namespace

void stationNameTable(PageText &page, const AppContext &app)
{
    QStringList names;
    bool anyName = false;
    for (int i = 0; i < PresetCount; ++i) {
        names.append(app.ini.get(settings::stationName(i)));
        anyName = anyName || !names.last().isEmpty();
    }
    if (!anyName)
        return;
    page.line(QStringLiteral(
        "<table border='1' cellpadding='0' cellspacing='1' style='border-collapse: collapse' "
        "bordercolor='#C0C0C0' width='500' bordercolorlight='#808080' "
        "bordercolordark='#808080'>"));
    // Together the two calls read names 0 to 15, so PresetCount must not be less than 16.
    nameRows(page, 0, names);
    nameRows(page, 8, names);
    page.line(QStringLiteral("</table>"));
}
