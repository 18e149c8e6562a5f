#pragma once

#include <QString>

// The stored form of the wake-up account password. "SET" turns a password into
// four characters per character, "RESET" turns the stored form back; the mode is
// compared without regard to case, and any other mode gives the empty text.
// Characters outside the codes 0..127 have no stored form and are left out.
QString ConvertPassword(const QString &mode, const QString &text);

// True when every character of the text has a stored form.
bool passwordStorable(const QString &text);
