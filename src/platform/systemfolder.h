#pragma once

#include <QString>

// The system-folder stand-in: a real folder in the program folder that holds a
// small marker file named after each Windows component whose Linux stand-in is
// available here ("wmp.dll" for the media player, "l3codecp.acm" for the MP3
// encoder at high bit rates), so that file tests give true answers.
namespace systemfolder
{

inline const QString FolderName = QStringLiteral("system");

QString path(const QString &programDir);

// Creates the folder and brings its marker files in line with this machine.
void refresh(const QString &programDir);

bool mediaPlayerAvailable();
bool mp3EncoderAvailable();

} // namespace systemfolder
