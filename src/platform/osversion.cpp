/*
 * Takes the version from the kernel's release text: "1.2.3-x" gives 1, 2 and 3, unreadable parts
 * stay 0.
 */
#include "platform/osversion.h"

#include <sys/utsname.h>

#include <cstdio>

bool SystemOsVersion::query(OsVersionRecord &record)
{
    utsname name {};
    if (uname(&name) != 0)
        return false;
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
    record = { major, minor, build, 0 };
    return true;
}
