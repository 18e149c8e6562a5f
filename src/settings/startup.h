#pragma once

#include <QStringList>

class AppContext;
class InstanceLock;
class PlayerView;
class SettingsView;
class Subsystems;

// The program's start-up: checks the machine, refuses a second copy, brings up
// the player window, loads every setting into the settings window, installs
// what is installed once, starts the web server and shows the addresses.
class StartupSequence
{
public:
    StartupSequence(
        AppContext &context, SettingsView &settings, PlayerView &player, Subsystems &subsystems);

    // False when the program must end: its message was shown, or its end was
    // asked for while start-up waited for the Internet address.
    bool Form_Load(InstanceLock &instanceLock);

private:
    void replaceShippedPassword(bool firstStart);
    void chooseAudioDevice(const QStringList &devices);
    void showRadioModel();

    AppContext &m_ctx;
    SettingsView &m_settings;
    PlayerView &m_player;
    Subsystems &m_subsystems;
};
