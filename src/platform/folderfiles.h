#pragma once

#include <QString>
#include <QStringList>

// The plain files directly in a folder, as the file-list control shows them.
struct FolderFiles {
    // Names without folder, hidden files left out, sorted by name without regard
    // to case; a link to a plain file counts as one.
    QStringList names;
    // Those of the names that are symbolic links: what they lead to may change
    // while the folder stays as it is.
    QStringList links;
    bool operator==(const FolderFiles &) const = default;
};

// An empty folder path, a missing or unreadable folder give no names.
FolderFiles plainFilesOf(const QString &folder);
