#pragma once

#include "platform/messagebox.h"

#include <QString>

class SecretProtector;

// The web password as start-up and Apply treat it: the shipped one is never put
// in force, and a password that lets no other computer in is said.
namespace webpassword
{

// A new password: letters and digits that cannot be taken for one another when
// copied by hand, 16 of them (about 92 bits) from the system's random source.
QString make();

// Whether a password is the one shipped in defaults.ini, which everyone who has
// the program knows. An empty shipped password counts only where no password
// was stored, since an empty password stored on purpose is the user's own.
bool isShipped(const QString &password, const QString &programDir, bool storedNone);

// What start-up and Apply say while the password in force is empty.
MessageRequest emptyMessage();
// What Apply says when it refuses to store the shipped password.
MessageRequest shippedMessage();
// What start-up says when the password it made cannot be stored.
MessageRequest notStoredMessage(const SecretProtector &secrets);

} // namespace webpassword
