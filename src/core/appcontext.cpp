#include "core/appcontext.h"

AppContext::AppContext(QString dir, Platform services)
    : programDir(std::move(dir))
    , platform(services)
    , ini(programDir)
    , registryStore(programDir + QStringLiteral("/registry.dat"))
    , reg(registryStore)
{
}
