/*
 * Plays sound streams through libmpv, whose functions are looked up by name in a library opened at
 * run time. Creating a player loads the library, starts an mpv handle and gives it to an object
 * that owns it until its destructor. Commands go straight to mpv, while its wakeups arrive on
 * another thread and are passed to the Qt loop, which empties the event queue. Asking whether
 * playback is available only searches folders for the library file and loads nothing.
 */
#include "platform/mediaplayer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <clocale>
#include <dlfcn.h>
#include <mpv/client.h>

namespace
{

// libmpv is loaded at run time when the first stream plays, so the program needs
// it only on machines that play and does not pay for loading it at start-up.
constexpr const char *MpvNames[] = { "libmpv.so.2", "libmpv.so.1", "libmpv.so" };

// Each pointer takes its type from the mpv header, so calls through it are type-checked like
// direct ones; null means not found.
struct MpvLibrary {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_set_property_string) setPropertyString = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;

    bool loaded() const
    {
        // One missing function makes the whole library count as not loaded, so the player needs no
        // check before each call.
        return create && initialize && terminateDestroy && setOptionString && setPropertyString
            && command && waitEvent && setWakeupCallback;
    }
};

template <typename F> void resolve(void *library, F &function, const char *name)
{
    function = reinterpret_cast<F>(dlsym(library, name));
}

const MpvLibrary &library()
{
    // The static runs this once and keeps a failure too, so a library installed later is picked up
    // only after the program restarts. The library is never closed, because the pointers stay in
    // use.
    static const MpvLibrary lib = [] {
        MpvLibrary l;
        void *handle = nullptr;
        for (const char *name : MpvNames)
            if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        if (!handle)
            return l;
        resolve(handle, l.create, "mpv_create");
        resolve(handle, l.initialize, "mpv_initialize");
        resolve(handle, l.terminateDestroy, "mpv_terminate_destroy");
        resolve(handle, l.setOptionString, "mpv_set_option_string");
        resolve(handle, l.setPropertyString, "mpv_set_property_string");
        resolve(handle, l.command, "mpv_command");
        resolve(handle, l.waitEvent, "mpv_wait_event");
        resolve(handle, l.setWakeupCallback, "mpv_set_wakeup_callback");
        return l;
    }();
    return lib;
}

// The folders that the dynamic loader searches: those of LD_LIBRARY_PATH, those
// its configuration lists (following "include" lines), and the system's own.
void addConfiguredFolders(const QString &file, QStringList &folders, int depth = 0)
{
    QFile f(file);
    // The depth limit ends include lines that lead back to their own file: levels 0 to 4 are read,
    // deeper ones ignored.
    if (depth > 4 || !f.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromLocal8Bit(raw).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.startsWith(QLatin1String("include "))) {
            const QFileInfo pattern(line.mid(8).trimmed());
            const QDir dir(pattern.isAbsolute() ? pattern.path()
                                                : QFileInfo(file).dir().filePath(pattern.path()));
            for (const QString &name :
                dir.entryList({ pattern.fileName() }, QDir::Files, QDir::Name))
                addConfiguredFolders(dir.filePath(name), folders, depth + 1);
        } else if (line.startsWith(QLatin1Char('/'))) {
            folders << line;
        }
    }
}

QStringList librarySearchPath()
{
    QStringList folders
        = qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    addConfiguredFolders(QStringLiteral("/etc/ld.so.conf"), folders);
    folders << QStringLiteral("/lib64") << QStringLiteral("/usr/lib64") << QStringLiteral("/lib")
            << QStringLiteral("/usr/lib");
    return folders;
}

// An initialised mpv handle for sound only, or null.
mpv_handle *startMpv()
{
    const MpvLibrary &mpv = library();
    // Tested before the locale changes, as setlocale acts on the whole process.
    if (!mpv.loaded())
        return nullptr;
    // mpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv.create();
    if (!handle)
        return nullptr;
    // Set before initialize, since mpv takes some options only at that point. With idle on, mpv
    // stays alive when nothing plays, so one handle serves many setUrl calls. Results are ignored,
    // so an option this mpv does not know does not stop the start.
    const std::pair<const char *, const char *> options[] = {
        { "video", "no" },
        { "vo", "null" },
        { "audio-display", "no" },
        { "terminal", "no" },
        { "config", "no" },
        { "idle", "yes" },
        { "input-default-bindings", "no" },
        { "ytdl", "no" },
        { "load-scripts", "no" },
        { "audio-client-name", "Vantolo" },
    };
    for (const auto &[name, value] : options)
        mpv.setOptionString(handle, name, value);
    if (mpv.initialize(handle) < 0) {
        // The handle exists from create() on, so it must be freed even when starting fails.
        mpv.terminateDestroy(handle);
        return nullptr;
    }
    return handle;
}

class MpvPlayer : public QObject, public MediaPlayer
{
public:
    explicit MpvPlayer(mpv_handle *handle)
        : m_mpv(library())
        , m_handle(handle)
    {
        // mpv wakes us from its own thread; its events are taken on the Qt loop.
        m_mpv.setWakeupCallback(
            m_handle,
            [](void *self) {
                // The queued call runs on the thread this object belongs to, and Qt drops it if
                // the object is destroyed first.
                QMetaObject::invokeMethod(
                    static_cast<MpvPlayer *>(self), &MpvPlayer::drainEvents, Qt::QueuedConnection);
            },
            this);
    }
    ~MpvPlayer() override
    {
        // Cleared first, so that mpv does not call into an object being destroyed while it shuts
        // down.
        m_mpv.setWakeupCallback(m_handle, nullptr, nullptr);
        m_mpv.terminateDestroy(m_handle);
    }

    void close() override
    {
        // The null ends the argument list. The handle stays usable, so a later setUrl can play
        // again.
        const char *args[] = { "stop", nullptr };
        m_mpv.command(m_handle, args);
    }
    void setUrl(const QString &url) override
    {
        // The named array keeps the bytes alive while the command reads them.
        const QByteArray utf8 = url.toUtf8();
        const char *args[] = { "loadfile", utf8.constData(), "replace", nullptr };
        m_mpv.command(m_handle, args);
    }
    void setMute(bool mute) override
    {
        m_mpv.setPropertyString(m_handle, "mute", mute ? "yes" : "no");
    }

private:
    void drainEvents()
    {
        // One wakeup can stand for several events, so the queue is read until empty. A timeout of
        // 0 keeps the Qt loop from blocking; the events themselves are dropped.
        while (m_mpv.waitEvent(m_handle, 0)->event_id != MPV_EVENT_NONE) { }
    }

    const MpvLibrary &m_mpv;
    mpv_handle *m_handle;
};

} // namespace

namespace mediaplayer
{

std::unique_ptr<MediaPlayer> create()
{
    mpv_handle *handle = startMpv();
    if (!handle)
        return nullptr;
    return std::make_unique<MpvPlayer>(handle);
}

// True promises only that a file with one of the names exists; create() can still return null when
// it does not load or start.
bool available()
{
    // Looked up without loading: loading libmpv and its libraries costs start-up
    // more than everything else the program does before it listens.
    for (const QString &folder : librarySearchPath())
        for (const char *name : MpvNames)
            if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isFile())
                return true;
    return false;
}

} // namespace mediaplayer
