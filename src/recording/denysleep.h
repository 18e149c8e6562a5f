#pragma once

#include <QString>

// The hook that refuses sleep requests while a recording runs: installed from
// the start of an archive run (when the deny-sleep option is on) to the next Stop.
class DenySleep
{
public:
    virtual ~DenySleep() = default;
    virtual void StartDenySleep() = 0;
    virtual void StopDenySleep() = 0;

    // The hook is installed.
    bool bDenySleep = false;
};

// Holds a systemd-logind sleep inhibitor while the hook is installed, so the
// system refuses to sleep. Without a system bus the hook is only marked.
class LogindDenySleep : public DenySleep
{
public:
    ~LogindDenySleep() override;
    void StartDenySleep() override;
    void StopDenySleep() override;

private:
    int m_inhibitorFd = -1;
};
