/*
 * Mirrors which media components this machine offers as the presence or absence of one small file
 * each, asking both probes anew on every refresh.
 */
#include "platform/systemfolder.h"

#include "platform/encoder/wmencregistry.h"
#include "platform/mediaplayer.h"

#include <QDir>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace systemfolder
{

QString path(const QString &programDir)
{
    return programDir + QLatin1Char('/') + FolderName;
}

bool mediaPlayerAvailable()
{
    return mediaplayer::available();
}

bool mp3EncoderAvailable()
{
    return avcodec_find_encoder_by_name("libmp3lame") != nullptr;
}

void refresh(const QString &programDir)
{
    QDir dir(path(programDir));
    // mkpath also creates missing parent folders; when it fails, refresh ends before any marker is
    // touched.
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        return;
    const struct {
        QString file;
        bool available;
    } markers[] = {
        { QStringLiteral("wmp.dll"), mediaPlayerAvailable() },
        { wmencregistry::FullCodecFile, mp3EncoderAvailable() },
    };
    for (const auto &m : markers) {
        QString file = dir.filePath(m.file);
        if (m.available) {
            // A marker that already exists is not opened again, so repeated calls leave its
            // content and time alone.
            QFile f(file);
            if (!f.exists() && f.open(QIODevice::WriteOnly))
                f.write("stand-in marker\n");
        } else {
            QFile::remove(file);
        }
    }
}

} // namespace systemfolder
