#pragma once

#include <QString>

// The program's own files in the program folder: its settings, its data and its
// programs (each name declared by the module that owns the file). The web
// server never serves them, and the file list neither lists nor deletes them,
// also when the recording folder is the program folder.
namespace ownfiles
{

// A name directly in the program folder (a file, or a folder with all it holds),
// compared without regard to case as Windows names are.
bool isOwnName(const QString &name);

// Whether a real path (links resolved) lies in the program folder's real path and
// is one of the program's own files or inside one of its own folders.
bool isOwnFile(const QString &realProgramDir, const QString &realPath);

} // namespace ownfiles
