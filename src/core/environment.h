#pragma once

#include <QString>

class OsVersionSource;

// Questions the program asks about the machine it runs on.
namespace environment
{

// The Windows class text of the version record: "95" ... "VISTA", the empty
// text for a version outside the table, "Failed" when the query raised an error.
QString GetOSVersion(OsVersionSource &source);

// The system folder (stand-in) without a trailing separator, or the empty text.
QString GetSystemDir(const QString &programDir);

bool IsWmpInstalled(const QString &programDir);

// Creates a folder path level by level; true when every step succeeded.
bool DigDir(const QString &path);

} // namespace environment
