#pragma once

#include <QString>

class RegRW;

// The two registry switches of MP3 encoding, written the same way by the
// program and by its registration tool Codalia.
namespace mp3switches
{

// The full codec's path in the system folder (whether or not the file is there).
QString fullCodecPath(const QString &programDir);
// "85" = the empty text under the enabling key, created when missing.
bool writeMp3Enable(RegRW &reg);
// "msacm.l3acm" = the full codec's path.
bool writeCodecRegistration(RegRW &reg, const QString &programDir);

} // namespace mp3switches
