#pragma once

#include <QString>

// Runs where nobody can see the windows, such as a home server reached only
// over the network.
namespace headless
{

// Before the application object exists: without a display to connect to, the
// windows are drawn offscreen instead of the program failing to start. Qt's
// notes about what an offscreen window cannot do, and about the runtime folder
// that Qt makes for a session without one, are not written out.
void prepare();

// Once the application object exists: whether the windows cannot be seen.
bool active();

// Prints where the pages are (on this machine and, when known, on the LAN; port
// 0: nothing listens) and, when the start made one, the new password once.
void announce(int port, const QString &lanAddress, const QString &user, const QString &newPassword);

} // namespace headless
