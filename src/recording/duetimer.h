#pragma once

#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>
#include <functional>

// A repeating timer whose next tick stays where it is when a handler switches
// the timer off and on again (a Pause). With QTimer's stop and start every
// switch begins a new interval, so switching more often than the interval
// (a reservation added every half second) would keep the tick from ever coming.
class DueTimer
{
public:
    DueTimer(std::chrono::milliseconds interval, std::function<void()> onTick);

    // The next tick a full interval from now.
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

    // Switches the timer off for its lifetime. At its end a timer that was on
    // ticks when it was due (at once when that time has passed meanwhile); one
    // that was off starts with a full interval.
    class Pause
    {
    public:
        explicit Pause(DueTimer &timer);
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        DueTimer &m_timer;
        const bool m_wasOn;
        const QDeadlineTimer m_due;
    };

private:
    void tick();

    QTimer m_timer;
    const std::chrono::milliseconds m_interval;
    QDeadlineTimer m_due;
    std::function<void()> m_onTick;
};
