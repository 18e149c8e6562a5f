/*
 * Looks up single texts in the ini file of the program folder. Both public functions go through
 * value(), which makes a new IniFile on each call, so nothing is cached here.
 */
#include "core/shippeddefaults.h"

#include "platform/inifile.h"

namespace shippeddefaults
{

namespace
{

QString value(const QString &programDir, const QString &section, const QString &key)
{
    return IniFile(programDir + QLatin1Char('/') + FileName).value(section, key);
}

} // namespace

QString initialPassword(const QString &programDir)
{
    return value(programDir, QStringLiteral("Auth"), QStringLiteral("InitialPass"));
}

QString productPage(const QString &programDir)
{
    return value(programDir, QStringLiteral("About"), QStringLiteral("ProductPage"));
}

} // namespace shippeddefaults
