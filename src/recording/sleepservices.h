#pragma once

// What sleeping needs from the rest of the program.
class SleepServices
{
public:
    virtual ~SleepServices() = default;
    // Stops the running recording, timed or manual.
    virtual void ManualRecordingStop() = 0;
    // The settings window's Stop (the encoder run ends).
    virtual void stopEncoder() = 0;
    // Switches the recording scheduler's timer timRec on.
    virtual void switchRecTimerOn() = 0;
};

// The countdown window frmSuspend.
class SuspendView
{
public:
    virtual ~SuspendView() = default;
    // Shows the window (not modal) with the progress bar at 0.
    virtual void showCountdown() = 0;
    virtual void setProgress(int value) = 0;
    virtual void unloadCountdown() = 0;
};
