/*
 * Chooses between the saved folder and Documents at each call; the Documents choice is not written
 * to the settings.
 */
#include "core/recordingfolder.h"

#include "core/iniedit.h"

#include <QStandardPaths>

QString recordingFolder(const IniEdit &ini)
{
    const QString saved = ini.get(settings::RecordingFolder);
    return saved.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                           : saved;
}
