#pragma once

#include "platform/folderfiles.h"

#include <QString>
#include <QStringList>

// The one rule for which files the web gives out. The server serves a file only
// when it passes; from the recording folder it serves exactly what the file list
// shows, and so can delete: the plain files directly in the folder that pass.
class ServedFolder
{
public:
    // folder: where request paths lead (the recording folder or the program
    // folder); programDir: the program folder, whose own files are never served.
    ServedFolder(const QString &programDir, const QString &folder);

    // The real path of the file that path (relative, "/" between folders) names
    // inside the folder when it is served: a regular file inside the folder's real
    // path (links are followed only that far), no hidden file or folder on the way
    // there, by its name or its real path (a home folder's keys and settings), and
    // none of the program's own files. Empty otherwise.
    QString realFile(const QString &path) const;

    // The names of a listing of the folder (plainFilesOf) that the file list shows:
    // those that realFile passes.
    QStringList listedFiles(const FolderFiles &files) const;
    // The real path of a file that the file list shows, given by its name (a
    // request path inside the folder); empty for any other path, one into a
    // subfolder included.
    QString listedFile(const QString &name) const;

    // The folder's real path; empty when it does not exist.
    const QString &realFolder() const { return m_realFolder; }

private:
    QString m_folder;
    QString m_realProgramDir;
    QString m_realFolder;
};
