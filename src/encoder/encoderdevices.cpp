/*
 * Fills the settings window's two choice lists and puts the program's profiles where the encoder
 * looks for them. The device list comes from the encoder's plug-ins, the quality list is fixed,
 * and both take the text to show from the saved settings. The functions share no state of their
 * own.
 */
#include "encoder/encoderdevices.h"

#include "core/appcontext.h"
#include "platform/encoder/encoderprofile.h"
#include "platform/encoder/wmencoder.h"

#include <QDir>
#include <QFile>

namespace encoderdevices
{

// Built on the first call and kept until the program ends, so the reference stays valid. The texts
// are more than labels: StartEncoding looks for the chosen one inside the profile names, and the
// quality dialogue reads "MP3" and the bit rate out of it. Entry 4, counted from 0, is the 64 Kbps
// one.
const QStringList &qualities()
{
    static const QStringList list = {
        QStringLiteral("Windows Media Audio 8 for Dial-up Modem (Mono, 28.8 Kbps)"),
        QStringLiteral("Windows Media Audio 8 for Dial-up Modem (FM Radio Stereo, 28.8 Kbps)"),
        QStringLiteral("Windows Media Audio 8 for Dial-up Modem (32 Kbps)"),
        QStringLiteral("Windows Media Audio 8 for Dial-up Modem (Near CD quality, 48 Kbps)"),
        QStringLiteral("Windows Media Audio 8 for Dial-up Modem (CD quality, 64 Kbps)"),
        QStringLiteral("Windows Media Audio 8 for ISDN (Better than CD quality, 96 Kbps)"),
        QStringLiteral("Windows Media Audio 8 for ISDN (Better than CD quality, 128 Kbps)"),
        QStringLiteral("Windows Media Audio 9 (128kbps)"),
        QStringLiteral("Windows Media Audio 9 (192kbps)"),
        QStringLiteral("Windows Media Audio 9 (32kbps)"),
        QStringLiteral("Windows Media Audio 9 (64kbps)"),
        QStringLiteral("Windows Media Audio 9 (96kbps)"),
        QStringLiteral("MP3 32Kbps (22,050Hz Stereo)"),
        QStringLiteral("MP3 56Kbps (22,050Hz Stereo)"),
        QStringLiteral("MP3 64Kbps (22,050Hz Stereo)"),
        QStringLiteral("MP3 96Kbps (44,100Hz Stereo)"),
        QStringLiteral("MP3 128Kbps (44,100Hz Stereo)"),
        QStringLiteral("MP3 160Kbps (44,100Hz Stereo)"),
        QStringLiteral("MP3 192Kbps (44,100Hz Stereo)"),
        QStringLiteral("MP3 224Kbps (44,100Hz Stereo)"),
        QStringLiteral("MP3 256Kbps (44,100Hz Stereo)"),
    };
    return list;
}

ChoiceList EnumAudioDevices(AppContext &context)
{
    ChoiceList list;
    const WMEncSourcePluginInfoManager plugins;
    for (int i = 0; i < plugins.Count(); ++i) {
        const WMEncPluginInfo *plugin = plugins.Item(i);
        // Other kinds of source, and device plug-ins that list no resources, add nothing to the
        // list.
        if (plugin->SchemeType() != QLatin1String("DEVICE") || !plugin->Resources())
            continue;
        for (int r = 0; r < plugin->Count(); ++r)
            if (plugin->MediaType() == WMENC_AUDIO)
                list.items << plugin->Item(r);
    }
    // The saved device is shown even when the loop did not find it, for example while it is
    // unplugged.
    list.shown = context.ini.get(settings::AudioDevice);
    return list;
}

ChoiceList ListQualities(AppContext &context)
{
    return { qualities(), context.ini.get(settings::Quality) };
}

void InstallProfiles(AppContext &context)
{
    std::unique_ptr<WMEncProfileManager> manager = WMEncProfileManager::create(context.programDir);
    // Without a profile manager there is no folder to copy to, so nothing is installed.
    if (!manager)
        return;
    const QDir profileFolder(manager->ProfileDirectory());
    const QDir programFolder(context.programDir);
    for (const QString &name : programFolder.entryList(QDir::Files, QDir::Name)) {
        // The test by name keeps a profile of the same name as it is, also when its content
        // differs. It also makes later calls copy only what is still absent.
        if (!name.endsWith(encoderprofiles::FileSuffix) || profileFolder.exists(name))
            continue;
        QFile::copy(programFolder.filePath(name), profileFolder.filePath(name));
    }
}

} // namespace encoderdevices
