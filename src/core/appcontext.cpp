/*
 * The stores are built from programDir, not from dir, which has been moved from by then.
 */
#include "core/appcontext.h"

AppContext::AppContext(QString dir, Platform services)
    : programDir(std::move(dir))
    , platform(services)
    , ini(programDir)
    , registryStore(RegistryStore::fileIn(programDir))
    , reg(registryStore)
{
}
