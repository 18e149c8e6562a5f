// Codalia writes the registry switches that enable MP3 encoding into the
// registry store of its program folder, then ends. It shows nothing and reads
// no settings; the main program reads its effect back from the registry.
//   "Basic" in the command line: enable MP3 and register the full codec.
//   "Expand": register the full codec only.
// The words match case-sensitively anywhere in the command line.

#include "encoder/mp3switches.h"
#include "platform/registry.h"
#include "platform/regrw.h"

#include <QCoreApplication>
#include <QStringList>

namespace
{

void AddMP3Capability(RegRW &reg)
{
    mp3switches::writeMp3Enable(reg);
}

void ExpandMP3BitRate(RegRW &reg, const QString &programDir)
{
    mp3switches::writeCodecRegistration(reg, programDir);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString command = QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')).trimmed();
    if (command.isEmpty())
        return 0;
    const QString programDir = QCoreApplication::applicationDirPath();
    RegistryStore store(RegistryStore::fileIn(programDir));
    RegRW reg(store);
    // Failed writes go unreported: the main program sees the unchanged state.
    if (command.contains(QLatin1String("Basic"))) {
        AddMP3Capability(reg);
        ExpandMP3BitRate(reg, programDir);
    }
    if (command.contains(QLatin1String("Expand")))
        ExpandMP3BitRate(reg, programDir);
    return 0;
}
