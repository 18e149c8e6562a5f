#pragma once

#include <QString>

#include <optional>

class AppContext;

// The scrambled form of the wake-up account password, as earlier versions stored
// it and this one still reads it. "SET" turns a password into four characters per
// character, "RESET" turns the scrambled form back; the mode is compared without
// regard to case, and any other mode gives the empty text. Characters outside the
// codes 0..127 have no scrambled form and are left out.
QString ConvertPassword(const QString &mode, const QString &text);

// True when every character of the text has a stored form.
bool passwordStorable(const QString &text);

// The stored form of the password in Power/Password: protected as the web
// password is; the empty password as the empty text. Nothing when no key can be made.
std::optional<QString> protectWakePassword(const AppContext &context, const QString &password);
// The plain password from Power/Password: protected, or scrambled as earlier
// versions stored it; the empty text when it cannot be read back.
QString storedWakePassword(const AppContext &context);
