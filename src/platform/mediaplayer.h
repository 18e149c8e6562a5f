#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The player window's media player: it closes its media, plays a URL (playing
// starts by itself) and mutes. The program's player is libmpv; tests use a fake.
class MediaPlayer
{
public:
    virtual ~MediaPlayer() = default;
    virtual void close() = 0;
    virtual void setUrl(const QString &url) = 0;
    virtual void setMute(bool mute) = 0;
};

namespace mediaplayer
{

// A libmpv player without video output, or null when libmpv cannot be loaded
// or refuses to start. Needs the Qt application to exist already.
std::unique_ptr<MediaPlayer> create();

// Whether libmpv is installed where the dynamic loader finds it; it is not loaded.
bool available();

} // namespace mediaplayer
