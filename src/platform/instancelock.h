#pragma once

#include <QFile>
#include <QLockFile>
#include <QString>

// Refuses a second running copy of the program from the same program folder:
// a lock file there, held for the program's life (a stale lock of a crashed
// copy is taken over).
class InstanceLock
{
public:
    static inline const QString FileName = QStringLiteral("vantolo.lock");

    explicit InstanceLock(const QString &programDir)
        : m_path(programDir + QLatin1Char('/') + FileName)
        , m_lock(m_path)
    {
        m_lock.setStaleLockTime(0);
    }
    bool tryLock()
    {
        if (!m_lock.tryLock(0))
            return false;
        // The lock file is created as the umask allows; others may not write it.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }

private:
    QString m_path;
    QLockFile m_lock;
};
