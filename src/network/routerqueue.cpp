/*
 * Passes jobs to a single worker thread through a deque guarded by m_mutex, and sends results back
 * through Qt's event queue. m_busy covers the time from taking a job off the deque until it has
 * returned, so an idle wait also counts the running job.
 */
#include "network/routerqueue.h"

#include <QMetaObject>

// The thread starts here and uses the other members at once, so m_thread must stay the last one
// declared.
RouterQueue::RouterQueue()
    : m_thread([this] { run(); })
{
}

RouterQueue::~RouterQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void RouterQueue::post(Job job, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({ std::move(job), std::move(done) });
    }
    m_wake.notify_all();
}

void RouterQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

bool RouterQueue::waitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_queue.empty() && !m_busy; });
}

void RouterQueue::run()
{
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping alone does not end the loop; entries still queued are run first.
            if (m_queue.empty())
                return;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        // Runs without the lock, so post() is not held up by a slow job.
        const QString result = entry.job();
        if (entry.done) {
            QMetaObject::invokeMethod(
                this, [done = std::move(entry.done), result] { done(result); },
                Qt::QueuedConnection);
        }
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}
