#include "app/frmmain.h"
#include "app/program.h"
#include "app/qtmessageboxes.h"
#include "core/appcontext.h"
#include "platform/clock.h"
#include "platform/desktophelp.h"
#include "platform/encoder/encodingengine.h"
#include "platform/hid.h"
#include "platform/instancelock.h"
#include "platform/messagebox.h"
#include "platform/osversion.h"
#include "platform/quitsignals.h"
#include "platform/secretprotector.h"
#include "platform/systemfolder.h"
#include "recording/denysleep.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString programDir = QCoreApplication::applicationDirPath();
    systemfolder::refresh(programDir);

    DesktopHelp help(programDir + QStringLiteral("/Vantolo.chm"));
    QtMessageBoxes dialogs(help);
    StderrMessageBoxes headless;
    MessageBoxes &messages = qEnvironmentVariableIsSet("VANTOLO_HEADLESS_MESSAGES")
        ? static_cast<MessageBoxes &>(headless)
        : dialogs;
    SystemClock clock;
    SystemOsVersion osVersion;
    SecretProtector secrets;
    FfmpegEncodingEngine encoding;
    AppContext context(programDir, { &messages, &help, &clock, &osVersion, &secrets, &encoding });

    InstanceLock instanceLock(programDir);
    Program program(context, createHidAccess(), std::make_unique<LogindDenySleep>(),
        [] { QCoreApplication::exit(0); });
    // A signal closes the player window, which ends the program in order; one
    // that comes during start-up is handled once the event loop runs.
    quitsignals::install([&program] { program.player().close(); });
    if (!program.start(instanceLock))
        return 0;
    return app.exec();
}
