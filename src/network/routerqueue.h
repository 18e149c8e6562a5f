#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs router calls one after another on a thread of its own, so that a slow
// or absent router never holds the window thread, and the router sees the
// calls in the order in which they were queued.
class RouterQueue : public QObject
{
public:
    using Job = std::function<QString()>;
    using Done = std::function<void(const QString &)>;

    RouterQueue();
    // Runs what is still queued (removals queued at exit must reach the router),
    // then ends the thread.
    ~RouterQueue() override;

    // job runs on the router thread after everything queued before it; done,
    // when given, then runs on this object's thread with job's result.
    void post(Job job, Done done = {});
    // Blocks until everything queued so far has run.
    void waitUntilIdle();
    // The same for at most limit; false when something is still queued or runs.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    struct Entry {
        Job job;
        Done done;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Entry> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
