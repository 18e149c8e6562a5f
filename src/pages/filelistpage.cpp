#include "pages/filelistpage.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "pages/pageservices.h"
#include "pages/pagetext.h"
#include "platform/codepage.h"
#include "platform/folderfiles.h"
#include "web/servedfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace
{

// A file name as a link path: its bytes in the ANSI code page, percent-encoded
// but for letters, digits and "-._~", so that "#", "%", "+", "\\" and spaces reach
// the server as part of the name. A name that the code page cannot spell goes in
// UTF-8, which the server reads as well.
QString linkPath(const QString &name)
{
    const QByteArray ansi = codepage::toAnsi(name);
    const QByteArray bytes = codepage::fromAnsi(ansi) == name ? ansi : name.toUtf8();
    return QString::fromLatin1(bytes.toPercentEncoding());
}

void cell(PageText &page, QLatin1StringView width, const QString &content)
{
    page.line(QLatin1String("  <td width=\""), width,
        QLatin1String("\" align=\"center\"><font size=\"2\">"), content,
        QLatin1String("</font></td>"));
}

// The rows of the listed files, kept in their bytes while what the folder's names
// resolve to (its real path, its listing, the very one kept for its stamps, and
// where its links lead) and the recorded-file index stay as they were: a request
// then copies them.
struct FileRows {
    QMutex mutex;
    QString programDir;
    QString folder;
    QString realFolder;
    FolderFiles listed;
    QStringList linkTargets;
    quint64 indexVersion = 0;
    QStringList shown; // the files listed, in row order
    bool anyRow = false;
    QByteArray bytes;
};

FileRows &lastRows()
{
    static FileRows rows;
    return rows;
}

void buildRows(PageText &page, const AppContext &app, const QStringList &files)
{
    for (int i = 0; i < files.size(); ++i) {
        const QString &name = files.at(i);
        if (name.isEmpty())
            continue;
        const QString shownName = htmlEscapeExact(name);
        page.line(QLatin1String("<tr>"));
        page.append(QLatin1String("  <td width=\"20\"><input type=\"checkbox\" name=\"C"));
        page.appendNumber(i + 1);
        page.append(QLatin1String("\" value=\""));
        page.line(shownName, QLatin1String("\"></td>"));
        page.line(QLatin1String("  <td width=\"291\"><font size='2' style=\"font-size: 10pt\">"));
        page.line(QLatin1String("<A HREF='/Files/"), linkPath(name), QLatin1String("'>"), shownName,
            QLatin1String("</a></font></td>"));
        const auto indexCell = [&](QLatin1StringView width, const QString &key) {
            cell(page, width, htmlEscape(app.ini.GetRecordedIni(name, key)));
        };
        indexCell(QLatin1String("197"), QStringLiteral("Start"));
        indexCell(QLatin1String("188"), QStringLiteral("Station"));
        indexCell(QLatin1String("481"), QStringLiteral("Title"));
        page.line(QLatin1String("</tr>"));
    }
}

// The rows of the folder's files as they are now, built again only when the
// listing, where it leads or the index changed. Called with the rows' mutex held.
const FileRows &currentRows(const AppContext &app, const QString &folder)
{
    FileRows &last = lastRows();
    const ServedFolder served(app.programDir, folder);
    FolderFiles listed = plainFilesOf(folder);
    QStringList linkTargets;
    for (const QString &link : std::as_const(listed.links))
        linkTargets.append(QFileInfo(folder + QLatin1Char('/') + link).canonicalFilePath());
    const quint64 indexVersion = app.ini.recordedFile().version();
    if (last.programDir == app.programDir && last.folder == folder
        && last.realFolder == served.realFolder() && last.listed == listed
        && last.linkTargets == linkTargets && last.indexVersion == indexVersion)
        return last;
    // The list shows what the server serves from the folder, and nothing else.
    QStringList shown = served.listedFiles(listed);
    PageText rows(shown.size() * 600);
    buildRows(rows, app, shown);
    last.programDir = app.programDir;
    last.folder = folder;
    last.realFolder = served.realFolder();
    last.listed = std::move(listed);
    last.linkTargets = std::move(linkTargets);
    last.indexVersion = indexVersion;
    last.shown = std::move(shown);
    last.anyRow = !rows.isEmpty();
    last.bytes = rows.bytes().toByteArray();
    return last;
}

// The row that a ticked box stands for: the one shown name that the browser sends
// back as its value; among names sent back alike, the box's own row. -1 when the
// value names no shown file for sure.
qsizetype tickedRow(
    const QHash<QString, QList<qsizetype>> &rowsByEcho, const QString &value, int box)
{
    const QList<qsizetype> rows = rowsByEcho.value(value);
    if (rows.size() == 1)
        return rows.constFirst();
    return rows.contains(box - 1) ? box - 1 : -1;
}

// Deletes the ticked files in their order, each with its index section. Only a
// file that the list shows is deleted, and not the one being recorded into; the
// first name refused or not deleted ends the deletion there.
void deleteTicked(AppContext &app, const QString &folder, const QString &runningArchive,
    const QStringList &ticked, const QList<int> &boxes)
{
    const FileRows &rows = currentRows(app, folder);
    QHash<QString, QList<qsizetype>> rowsByEcho;
    for (qsizetype row = 0; row < rows.shown.size(); ++row)
        rowsByEcho[formEcho(rows.shown.at(row))].append(row);
    // Linux lets an open file be deleted; the running recording would be lost unseen.
    const QString running
        = runningArchive.isEmpty() ? QString() : QFileInfo(runningArchive).canonicalFilePath();
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (qsizetype i = 0; i < ticked.size(); ++i) {
        const qsizetype row
            = tickedRow(rowsByEcho, ticked.at(i), i < boxes.size() ? boxes.at(i) : 0);
        if (row < 0)
            return;
        const QString &name = rows.shown.at(row);
        const QString file = base + name;
        if (!running.isEmpty() && QFileInfo(file).canonicalFilePath() == running)
            return;
        if (!QFile::remove(file))
            return;
        app.ini.DeleteRecordedSection(name);
    }
}

} // namespace

PageText FileListPage(AppContext &app, PageServices &services, const QString &button,
    const QStringList &ticked, const QList<int> &boxes)
{
    // The folder as saved: without one nothing is listed or deleted (no Documents fallback here).
    const QString folder = app.ini.get(settings::RecordingFolder);
    QMutexLocker lock(&lastRows().mutex);
    if (!ticked.isEmpty() && button == QStringView(DeleteButtonCaption))
        deleteTicked(app, folder, services.runningArchivePath(), ticked, boxes);
    const FileRows &rows = currentRows(app, folder);

    PageText page;
    page.head(QStringLiteral("Vantolo_録音ファイルのリスト"));
    page.line(QStringLiteral("<B>録音ファイルのリスト</B><BR>"));
    page.line(QStringLiteral(
        "<p><font size=\"2\"> "
        "クリックで再生、右クリック－対象をファイルに保存でダウンロード</font></p>"));
    page.line(QStringLiteral("<HR>"));
    page.line(QStringLiteral("<p><font size='2' style=\"font-size: 10pt\">"));
    if (!rows.shown.isEmpty()) {
        page.line(QStringLiteral("<form method=\"POST\" action=\"filelist.asp\">"));
        page.line(QStringLiteral(
            "<table border=\"1\" cellpadding=\"0\" cellspacing=\"1\" "
            "style=\"border-collapse: collapse\" bordercolor=\"#111111\" width=\"720\" "
            "bordercolorlight=\"#FFFFFF\" bordercolordark=\"#808080\">"));
        page.line(QStringLiteral("<tr>"));
        page.line(QStringLiteral("  <td width=\"20\">　</td>"));
        cell(page, QLatin1String("291"), QStringLiteral("ファイル名"));
        cell(page, QLatin1String("197"), QStringLiteral("日時"));
        cell(page, QLatin1String("188"), QStringLiteral("局名"));
        cell(page, QLatin1String("481"), QStringLiteral("番組名"));
        page.line(QStringLiteral("</tr>"));
    }
    page.reserveMore(rows.bytes.size() + 1024);
    page.append(rows.bytes);
    const bool anyRow = rows.anyRow;
    if (!rows.shown.isEmpty())
        page.line(QStringLiteral("</table>"));
    if (!anyRow)
        page.line(QStringLiteral(" ファイルはありません "));
    page.line(QStringLiteral("</font></p>"));
    if (anyRow) {
        page.line(
            QStringLiteral("<p><input type=\"Submit\" value=\"選択行を削除\" name=\"B1\"></p>"));
        page.line(QStringLiteral("</form>"));
    }
    page.line(QStringLiteral("<HR>"));
    page.line(QStringLiteral("<p><font size=\"2\"><a href=\"default.asp\">戻る</a></font></p>"));
    page.foot();
    return page;
}
