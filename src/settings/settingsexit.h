#pragma once

class AppContext;
class SettingsView;
class SettingsWindowExit;

// The end of the settings window, which is the end of the program: its close
// step and its unload step, whatever made the window close.
class SettingsExit
{
public:
    SettingsExit(AppContext &context, SettingsView &settings, SettingsWindowExit &steps);

    // Saves the window's place, ends a running converter, removes the deny-sleep
    // hook and hides the window.
    void Form_QueryUnload();
    // Closes the radio, marks the player as not hidden and ends the program.
    void Form_Unload();

private:
    AppContext &m_ctx;
    SettingsView &m_settings;
    SettingsWindowExit &m_steps;
};
