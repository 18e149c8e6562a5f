#include "pages/filelistpage.h"

#include "core/appcontext.h"
#include "core/settings.h"
#include "pages/pageservices.h"
#include "pages/pagetext.h"
#include "platform/codepage.h"
#include "platform/folderfiles.h"
#include "web/ownfiles.h"

#include <QFile>
#include <QFileInfo>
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

// A plain file name of the recording folder, naming one existing file there that
// is neither the file the encoder is recording into nor one of the program's own.
bool deletableName(const AppContext &app, const QString &folder, const QString &name,
    const QString &runningArchive)
{
    static const QString forbidden = QStringLiteral("\\/:*?");
    if (name.isEmpty())
        return false;
    for (const QChar ch : name) {
        if (forbidden.contains(ch))
            return false;
    }
    const QFileInfo file(folder + name);
    if (!file.isFile() || ownfiles::isOwnFile(app.programDir, file.filePath()))
        return false;
    // Linux lets an open file be deleted; the running recording would be lost unseen.
    if (!runningArchive.isEmpty()) {
        const QFileInfo running(runningArchive);
        if (running.exists() && running.canonicalFilePath() == file.canonicalFilePath())
            return false;
    }
    return true;
}

void deleteSelected(AppContext &app, const QString &runningArchive, QString remaining)
{
    // The folder as saved: without one nothing is deleted (no Documents fallback here).
    QString folder = app.ini.get(settings::RecordingFolder);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    while (remaining.size() >= 3) {
        const qsizetype comma = remaining.indexOf(QLatin1Char(','));
        if (comma < 0)
            return;
        const QString name = remaining.left(comma);
        if (!deletableName(app, folder, name, runningArchive) || !QFile::remove(folder + name))
            return;
        app.ini.DeleteRecordedSection(name);
        remaining = remaining.mid(comma + 1);
    }
}

void cell(PageText &page, QLatin1StringView width, const QString &content)
{
    page.line(QLatin1String("  <td width=\""), width,
        QLatin1String("\" align=\"center\"><font size=\"2\">"), content,
        QLatin1String("</font></td>"));
}

// The rows of the listed files, kept in their bytes while the folder's listing
// (the very list kept for its stamps) and the recorded-file index stay as they
// were: a request then copies them.
struct FileRows {
    QMutex mutex;
    QString programDir;
    QString folder;
    QStringList listed;
    quint64 indexVersion = 0;
    bool anyFile = false; // a file to list, maybe with an empty name only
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
        const QString shownName = htmlEscape(name);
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
// listing or the index changed. Called with the rows' mutex held.
const FileRows &currentRows(const AppContext &app, const QString &folder)
{
    FileRows &last = lastRows();
    const QStringList listed = plainFilesOf(folder);
    const quint64 indexVersion = app.ini.recordedFile().version();
    if (last.programDir == app.programDir && last.folder == folder && last.listed == listed
        && last.indexVersion == indexVersion)
        return last;
    QStringList files = listed;
    files.removeIf([&](const QString &name) {
        return ownfiles::isOwnFile(app.programDir, folder + QLatin1Char('/') + name);
    });
    PageText rows(files.size() * 600);
    buildRows(rows, app, files);
    last.programDir = app.programDir;
    last.folder = folder;
    last.listed = listed;
    last.indexVersion = indexVersion;
    last.anyFile = !files.isEmpty();
    last.anyRow = !rows.isEmpty();
    last.bytes = rows.bytes().toByteArray();
    return last;
}

} // namespace

PageText FileListPage(
    AppContext &app, PageServices &services, const QString &button, const QString &selected)
{
    if (!selected.isEmpty() && button == QStringView(DeleteButtonCaption))
        deleteSelected(app, services.runningArchivePath(), selected);

    const QString folder = app.ini.get(settings::RecordingFolder);
    QMutexLocker lock(&lastRows().mutex);
    const FileRows &rows = currentRows(app, folder);

    PageText page;
    page.head(QStringLiteral("Vantolo_録音ファイルのリスト"));
    page.line(QStringLiteral("<B>録音ファイルのリスト</B><BR>"));
    page.line(QStringLiteral(
        "<p><font size=\"2\"> "
        "クリックで再生、右クリック－対象をファイルに保存でダウンロード</font></p>"));
    page.line(QStringLiteral("<HR>"));
    page.line(QStringLiteral("<p><font size='2' style=\"font-size: 10pt\">"));
    if (rows.anyFile) {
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
    if (rows.anyFile)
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
