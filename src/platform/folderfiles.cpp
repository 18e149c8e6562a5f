#include "platform/folderfiles.h"

#include <QDir>

QStringList plainFilesOf(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}
