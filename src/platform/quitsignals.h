#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the event loop's thread, so that the
// program ends through its normal exit sequence instead of dying mid-write.
class QuitSignals
{
public:
    // Installs the handlers; onSignal runs once per signal, from the event loop.
    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};
