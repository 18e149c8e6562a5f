// Fakes of the media player, URL fetcher, desktop shell, tray icon and player services.
#pragma once

#include "core/appcontext.h"
#include "platform/desktopshell.h"
#include "platform/mediaplayer.h"
#include "platform/urlfetch.h"
#include "player/playerservices.h"
#include "player/trayicon.h"

#include <QStringList>

#include <functional>

// One call log shared by the fakes of the player window, so tests see the order.
struct PlayerCallLog {
    // The fakes hold this by reference, so it must be created before them and outlive them.
    QStringList calls;
};

class FakeMediaPlayer : public MediaPlayer
{
public:
    explicit FakeMediaPlayer(PlayerCallLog &log)
        : m_log(log)
    {
    }
    // Clears the address too, so an empty url after a test means that the player was closed or
    // never given one.
    void close() override
    {
        m_log.calls << QStringLiteral("player close");
        url.clear();
    }
    void setUrl(const QString &u) override
    {
        m_log.calls << QStringLiteral("player url ") + u;
        url = u;
    }
    void setMute(bool mute) override
    {
        m_log.calls << QStringLiteral("player mute %1").arg(mute);
        muted = mute;
    }
    QString url;
    bool muted = false;

private:
    PlayerCallLog &m_log;
};

// Answers every fetch with `answer` (empty: the fetch failed), after running `onFetch`.
class FakeUrlFetcher : public UrlFetcher
{
public:
    explicit FakeUrlFetcher(PlayerCallLog &log)
        : m_log(log)
    {
    }
    QByteArray fetch(const QString &url) override
    {
        // Logged before the callback runs, so whatever the callback causes comes after the fetch
        // in the log.
        m_log.calls << QStringLiteral("fetch ") + url;
        if (onFetch)
            onFetch(url);
        // Read after onFetch, which may therefore change the answer to the very fetch it is called
        // for.
        return answer;
    }
    QByteArray answer = "<html></html>";
    std::function<void(const QString &)> onFetch;

private:
    PlayerCallLog &m_log;
};

class FakeDesktopShell : public DesktopShell
{
public:
    // Kept in a list of its own and not in the shared log, so the order relative to the player's
    // calls is not recorded.
    void openUrl(const QString &url) override { opened << url; }
    QStringList opened;
};

class FakeTrayIcon : public TrayIcon
{
public:
    explicit FakeTrayIcon(PlayerCallLog &log)
        : m_log(log)
    {
    }
    bool add() override
    {
        // Counted even when the icon is unavailable, so a test can see repeated attempts. Adding
        // leaves no entry in the shared log, unlike removing.
        ++adds;
        return available;
    }
    void remove() override { m_log.calls << QStringLiteral("tray remove"); }
    bool available = true;
    int adds = 0;

private:
    PlayerCallLog &m_log;
};

class FakePlayerServices : public PlayerServices
{
public:
    FakePlayerServices(AppContext &context, PlayerCallLog &log)
        : m_context(context)
        , m_log(log)
    {
    }
    void Apply() override
    {
        m_log.calls << QStringLiteral("Apply");
        // Cleared before onApply runs, so the callback already sees the state after an Apply and
        // may set the flag again.
        m_context.status.setApplyPending(false);
        if (onApply)
            onApply();
    }
    void showSettingsWindow() override { m_log.calls << QStringLiteral("showSettingsWindow"); }
    void stopEncoder() override
    {
        m_log.calls << QStringLiteral("stopEncoder");
        // The flag drops at once, before the callback, as if the encoder had stopped without
        // delay.
        m_context.bEncoding = false;
        if (onStopEncoder)
            onStopEncoder();
    }
    void ManualRecording() override
    {
        // Records the title held in the context at the moment of the call, so a title set too late
        // shows up in the log.
        m_log.calls << QStringLiteral("ManualRecording ") + m_context.strRecTitle;
    }
    void ManualRecordingStop() override { m_log.calls << QStringLiteral("ManualRecordingStop"); }
    void sleepNow() override { m_log.calls << QStringLiteral("sleepNow"); }
    void DeleteMappingPort(const QString &port, const QString &protocol) override
    {
        m_log.calls << QStringLiteral("DeleteMappingPort %1 %2").arg(port, protocol);
    }
    void CloseDevice() override { m_log.calls << QStringLiteral("CloseDevice"); }
    void unloadSettingsWindow() override { m_log.calls << QStringLiteral("unloadSettingsWindow"); }

    // Both callbacks are optional; left empty, the calls just log and update the context.
    std::function<void()> onApply;
    std::function<void()> onStopEncoder;

private:
    AppContext &m_context;
    PlayerCallLog &m_log;
};
