/*
 * Decides whether a name or a resolved path belongs to the program itself. isOwnFile cuts a real
 * path down to its first part below the program folder and hands that to isOwnName, which checks
 * it against a fixed list and the encoder profile suffix. Both paths must already be canonical, as
 * they are compared as plain text.
 */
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

#include <QStringList>

namespace ownfiles
{

namespace
{

const QStringList &ownNames()
{
    // Built on the first call, so the names held by other modules are not read before then.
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

bool isOwnFile(const QString &realProgramDir, const QString &realPath)
{
    if (realProgramDir.isEmpty() || realPath.isEmpty())
        return false;
    // The closing slash keeps a sibling folder out: "C:/app" alone would also match
    // "C:/application/x". A drive root such as "C:/" already has it.
    const QString folder = realProgramDir.endsWith(QLatin1Char('/'))
        ? realProgramDir
        : realProgramDir + QLatin1Char('/');
    if (!realPath.startsWith(folder))
        return false;
    // Only the first part counts, so "C:/app/data/sub/x.txt" is judged by "data" and an own folder
    // covers all it holds.
    return isOwnName(realPath.mid(folder.size()).section(QLatin1Char('/'), 0, 0));
}

} // namespace ownfiles
