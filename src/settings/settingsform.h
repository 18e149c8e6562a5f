#pragma once

#include "core/presetids.h"

#include <QString>
#include <QStringList>

#include <array>

// What the settings window shows, as Apply reads it. Apply may change the port
// boxes and the connection-limit box; the window shows them back afterwards.
struct SettingsForm {
    QString device; // Combo1
    QString model; // Combo2
    QString quality; // Combo3
    QString webPort; // Combo4
    QString streamingPort; // Combo5
    QStringList webPortList;
    QStringList streamingPortList;
    QString connectionLimit; // Combo6
    QString user;
    QString password;
    bool sleep = false;
    bool wakeUp = false;
    bool mapping = false; // Check1
    QString folder; // txtLoc
    std::array<QString, PresetCount> presets;
};
