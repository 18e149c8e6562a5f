#pragma once

#include "core/presetids.h"
#include "core/radiomodel.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>

// What start-up and the settings window's end ask of the settings window.
class SettingsView
{
public:
    virtual ~SettingsView() = default;

    // The position as saved: a window moved to a point reads that point back.
    virtual QPoint windowPosition() const = 0;
    virtual void moveWindow(const QPoint &topLeft) = 0;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    // Neither minimised nor maximised; a hidden window stays hidden.
    virtual void restoreWindowState() = 0;

    // The device box (Combo1): entries are added, its text is kept.
    virtual void addDevices(const QStringList &devices) = 0;
    virtual QString deviceText() const = 0;
    virtual void setDeviceText(const QString &text) = 0;
    // The model box (Combo2) and the FM range note of that model.
    virtual void showRadioModel(RadioModel model) = 0;
    // The quality box (Combo3) emptied and filled; `shown` is its text when not empty.
    virtual void showQualities(const QStringList &qualities, const QString &shown) = 0;
    // Both port lists hold the free ports; the boxes show the web and streaming ports.
    virtual void showPorts(
        const QStringList &freePorts, const QString &webPort, const QString &streamingPort)
        = 0;
    virtual QString webPortText() const = 0;
    // The user and password boxes.
    virtual QString user() const = 0;
    virtual void setUser(const QString &user) = 0;
    virtual QString password() const = 0;
    virtual void setPassword(const QString &password) = 0;
    // A password made in place of the shipped one: it goes into the password box,
    // and the user is told once what it is.
    virtual void putNewPassword(const QString &password) = 0;
    virtual void tickSleep() = 0;
    // Ticks the wake-up box as start-up does: the sleep controls show, and
    // neither Apply is armed nor the wake-up account asked for.
    virtual void tickWakeUp() = 0;
    virtual void showDenySleep(bool ticked, bool enabled) = 0;
    // The recording folder box and its tooltip.
    virtual void showRecordingFolder(const QString &folder) = 0;
    // The sixteen preset boxes, AM1..AM8 and FM1..FM8.
    virtual void showPresets(const std::array<QString, PresetCount> &presets) = 0;
    virtual void showConnectionLimit(const QString &limit) = 0;
    virtual void showMapping(bool ticked) = 0;
};

// What start-up asks of the player window.
class PlayerView
{
public:
    virtual ~PlayerView() = default;
    // The player window's own load (position, clock, mute, tooltips), then it shows.
    virtual void loadAndShow() = 0;
    // The frequency text and station name shown before the first tune.
    virtual void showStation(const QString &frequency, const QString &name) = 0;
};
