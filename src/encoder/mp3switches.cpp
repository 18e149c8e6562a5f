/*
 * Builds the codec path and writes the two MP3 registry values, passing back what RegRW reports
 * for each write.
 */
#include "encoder/mp3switches.h"

#include "platform/encoder/wmencregistry.h"
#include "platform/regrw.h"
#include "platform/systemfolder.h"

using namespace wmencregistry;

namespace mp3switches
{

QString fullCodecPath(const QString &programDir)
{
    return systemfolder::path(programDir) + QLatin1Char('/') + FullCodecFile;
}

// An empty text is enough, since MP3Capability tests only that the value is there.
bool writeMp3Enable(RegRW &reg)
{
    return reg.RegWriteString(RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue, {});
}

// Does not look whether the file exists; ExpandMP3BitRate does that before it calls.
bool writeCodecRegistration(RegRW &reg, const QString &programDir)
{
    return reg.RegWriteString2(
        RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue, fullCodecPath(programDir));
}

} // namespace mp3switches
