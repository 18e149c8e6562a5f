/*
 * Works out from two registry values which MP3 rates the encoder will take, and switches on what
 * is lacking. The check looks at the enabling value first and at the codec registration only after
 * it. Each setter has two ways, chosen by the Windows class: a direct registry write, or a start
 * of the registration tool.
 */
#include "encoder/mp3capability.h"

#include "core/appcontext.h"
#include "encoder/mp3switches.h"
#include "platform/encoder/wmencregistry.h"
#include "platform/processes.h"
#include "platform/regrw.h"

#include <QFileInfo>

using namespace wmencregistry;

namespace
{
// Must equal the word RegReadStringOrNoEntry gives for an absent value, as the checks below
// compare with it.
const QString NoEntry = QStringLiteral("NoEntry");
} // namespace

Mp3Capability::Mp3Capability(AppContext &ctx, ProgramLauncher &launcher)
    : m_ctx(ctx)
    , m_launcher(launcher)
{
}

bool Mp3Capability::onVersion6() const
{
    return m_ctx.strOSVersion == QLatin1String("VISTA");
}

void Mp3Capability::startCodalia(const QString &parameters)
{
    m_launcher.open(m_ctx.programFile(CodaliaProgram), parameters);
}

QString Mp3Capability::MP3Capability() const
{
    // A missing enabling key counts as "not enabled", as the encoder sees it.
    if (!m_ctx.registryStore.keyExists(RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey)
        || m_ctx.reg.RegReadStringOrNoEntry(
               RegistryStore::HKEY_CLASSES_ROOT, Mp3EnableKey, Mp3EnableValue)
            == NoEntry)
        return NotCapable;
    // An empty registration (the key missing) registers no codec: the encoder
    // refuses the higher rates then, so it must not count as capable.
    const QString codec
        = m_ctx.reg.RegReadStringOrNoEntry(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue);
    // In each of these cases only the low rates work. The file test then tells whether there is a
    // full codec that ExpandMP3BitRate could register.
    if (codec.contains(LimitedCodecFile) || codec == NoEntry || codec.isEmpty())
        return QFileInfo::exists(mp3switches::fullCodecPath(m_ctx.programDir)) ? Limited
                                                                               : LimitedNoFile;
    return Capable;
}

// With the tool the value may not be written yet on return, so a caller that asks MP3Capability
// straight afterwards can still get the old answer.
void Mp3Capability::AddMP3Capability()
{
    if (onVersion6())
        startCodalia(QStringLiteral(" /Basic"));
    else
        mp3switches::writeMp3Enable(m_ctx.reg);
}

bool Mp3Capability::ExpandMP3BitRate()
{
    if (onVersion6()) {
        const QString codec
            = m_ctx.reg.RegReadString(RegistryStore::HKEY_LOCAL_MACHINE, CodecKey, CodecValue);
        if (codec.contains(FullCodecFile))
            return false;
        startCodalia(QStringLiteral(" /Expand"));
        return true;
    }
    // The file is looked for before the write, so that the registration is not pointed at a codec
    // that is absent; on false the registry is unchanged.
    if (!QFileInfo::exists(mp3switches::fullCodecPath(m_ctx.programDir)))
        return false;
    mp3switches::writeCodecRegistration(m_ctx.reg, m_ctx.programDir);
    return true;
}
