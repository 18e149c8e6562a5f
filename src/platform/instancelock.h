#pragma once

#include <QLockFile>
#include <QString>

// Refuses a second running copy of the program from the same program folder:
// a lock file there, held for the program's life (a stale lock of a crashed
// copy is taken over).
class InstanceLock
{
public:
    explicit InstanceLock(const QString &programDir)
        : m_lock(programDir + QStringLiteral("/vantolo.lock"))
    {
        m_lock.setStaleLockTime(0);
    }
    bool tryLock() { return m_lock.tryLock(0); }

private:
    QLockFile m_lock;
};
