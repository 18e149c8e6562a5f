#pragma once

#include <QString>

// What the player window asks of the rest of the program. The program's
// composition root implements it; tests use a fake that records the calls.
class PlayerServices
{
public:
    virtual ~PlayerServices() = default;

    // frmMain.Command1_Click: Apply, which saves the settings and (re)starts the web server.
    virtual void Apply() = 0;

    // ReadPreset, then the settings window becomes visible.
    virtual void showSettingsWindow() = 0;
    // frmMain.Command3_Click: stops the encoder.
    virtual void stopEncoder() = 0;
    virtual void ManualRecording() = 0;
    virtual void ManualRecordingStop() = 0;
    // frmMain.MSleep_Click: sleep now.
    virtual void sleepNow() = 0;

    // The exit sequence's steps, in the order the window calls them.
    // Removes one router mapping; the result does not matter here.
    virtual void DeleteMappingPort(const QString &strPort, const QString &strProtocol) = 0;
    virtual void CloseDevice() = 0;
    // Unloads the settings window; its own close and unload steps end the process.
    virtual void unloadSettingsWindow() = 0;
};
