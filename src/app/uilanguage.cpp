/*
 * Tries one translation file and either installs it or reports its absence on standard error; the
 * function returns normally in both cases.
 */
#include "app/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace uilanguage
{

void install(QCoreApplication &app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The application owns the translator, which must outlive this function because
    // installTranslator only registers it.
    auto *qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_ja"), folder)) {
        QCoreApplication::installTranslator(qtTexts);
        return;
    }
    delete qtTexts;
    const QByteArray line = "Vantolo: Qt's Japanese translation (qtbase_ja.qm) is missing in "
        + folder.toLocal8Bit()
        + "; message-box buttons read English (Debian package qt6-translations-l10n)\n";
    fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace uilanguage
