#pragma once

#include <stdexcept>

// What the Windows version query reports. On Linux the platform id is 0, which
// matches no Windows family.
struct OsVersionRecord {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    unsigned platformId = 0; // 1: Windows 9x family, 2: NT family
};

class OsVersionSource
{
public:
    virtual ~OsVersionSource() = default;
    // Fills the record and returns true; false when the query fails.
    // Throws std::runtime_error when the query raises an error.
    virtual bool query(OsVersionRecord &record) = 0;
};

// Reports this system (the kernel's release numbers, platform id 0).
class SystemOsVersion : public OsVersionSource
{
public:
    bool query(OsVersionRecord &record) override;
};
