#pragma once

#include <functional>

class AppContext;
class PowerManagement;
class SleepServices;
class SuspendView;
class WakeUp;

// Sleep now, the sleep after a timed recording, and the countdown before either.
class SleepNow
{
public:
    SleepNow(AppContext &context, WakeUp &wakeUp, SleepServices &services, PowerManagement &power);

    void setView(SuspendView *view) { m_view = view; }

    // The settings window's menu MSleep and the player window's sleep button.
    void MSleep_Click();
    // About ten seconds of cancellable countdown, then hibernate or suspend.
    void SleepComputer();
    // Cancel of the countdown window.
    void cancelCountdown() { bSuspendCancel = true; }

    bool bSuspendCancel = false;

    // Blocks the thread for a number of milliseconds (tests make it instant).
    std::function<void(int)> sleepMs;

    static constexpr int CountdownSteps = 100;
    static constexpr int StepMs = 100;

private:
    AppContext &m_ctx;
    WakeUp &m_wakeUp;
    SleepServices &m_services;
    PowerManagement &m_power;
    SuspendView *m_view = nullptr;
    bool m_counting = false;
};
