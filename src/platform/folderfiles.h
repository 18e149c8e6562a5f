#pragma once

#include <QString>
#include <QStringList>

// The plain files directly in a folder, as the file-list control shows them:
// names without folder, hidden files left out, sorted by name without regard to
// case. An empty folder path, a missing or unreadable folder give no names.
QStringList plainFilesOf(const QString &folder);
