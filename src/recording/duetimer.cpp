/*
 * Repeats by rearming a single-shot timer at each tick, with the due time kept in m_due so that a
 * Pause can resume the remaining wait.
 */
#include "recording/duetimer.h"

DueTimer::DueTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
    : m_interval(interval)
    , m_onTick(std::move(onTick))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

void DueTimer::start()
{
    m_due = QDeadlineTimer(m_interval);
    m_timer.start(m_interval);
}

void DueTimer::stop()
{
    m_timer.stop();
}

void DueTimer::tick()
{
    // Rearmed before the handler runs, so a Pause inside the handler finds the timer on and keeps
    // the new due time.
    start();
    m_onTick();
}

DueTimer::Pause::Pause(DueTimer &timer)
    : m_timer(timer)
    , m_wasOn(timer.isActive())
    , m_due(timer.m_due)
{
    timer.stop();
}

DueTimer::Pause::~Pause()
{
    if (!m_wasOn) {
        m_timer.start();
        return;
    }
    // With 2000 ms, a pause from 1500 to 1700 ms leaves 300 ms to wait.
    m_timer.m_due = m_due;
    m_timer.m_timer.start(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_due.remainingTimeAsDuration()));
}
