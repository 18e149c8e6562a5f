#include "web/ownfiles.h"

#include "core/appcontext.h"
#include "core/iniedit.h"
#include "core/shippeddefaults.h"
#include "encoder/mp3capability.h"
#include "platform/encoder/encoderprofile.h"
#include "platform/encoder/wmencoder.h"
#include "platform/instancelock.h"
#include "platform/messagebox.h"
#include "platform/powerwake.h"
#include "platform/registry.h"
#include "platform/systemfolder.h"
#include "recording/reservationfiles.h"
#include "recording/wakeup.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace ownfiles
{

namespace
{

const QStringList &ownNames()
{
    static const QStringList names {
        // settings
        IniEdit::SettingFileName,
        IniEdit::RecordedFileName,
        shippeddefaults::FileName,
        // data
        QString::fromLatin1(reservations::DayFileName),
        QString::fromLatin1(reservations::WeekFileName),
        RegistryStore::FileName,
        WakeUp::BatchName,
        WakeJobStore::FolderName,
        InstanceLock::FileName,
        systemfolder::FolderName,
        WMEncProfileManager::FolderName,
        HelpViewer::FileName,
        // programs
        AppContext::ProgramFileName,
        Mp3Capability::CodaliaProgram,
        WakeUp::JobTool,
        WakeUp::Launcher,
    };
    return names;
}

} // namespace

bool isOwnName(const QString &name)
{
    return ownNames().contains(name, Qt::CaseInsensitive)
        || name.endsWith(encoderprofiles::FileSuffix, Qt::CaseInsensitive);
}

bool isOwnFile(const QString &programDir, const QString &path)
{
    QString folder = QFileInfo(programDir).canonicalFilePath();
    const QFileInfo file(path);
    const QString real
        = file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
    if (folder.isEmpty() || real.isEmpty())
        return false;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!real.startsWith(folder))
        return false;
    return isOwnName(real.mid(folder.size()).section(QLatin1Char('/'), 0, 0));
}

} // namespace ownfiles
