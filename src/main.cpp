/*
 * Builds the program's long-lived objects on the stack of main and runs the event loop. The
 * services come first, the context receives pointers to them and the program receives the context;
 * destruction in reverse order therefore keeps each one alive for its users. A refused start
 * returns 0 without entering the loop.
 */
#include "app/desktophelp.h"
#include "app/frmmain.h"
#include "app/headless.h"
#include "app/program.h"
#include "app/qtmessageboxes.h"
#include "app/uilanguage.h"
#include "core/appcontext.h"
#include "platform/clock.h"
#include "platform/encoder/encodingengine.h"
#include "platform/instancelock.h"
#include "platform/messagebox.h"
#include "platform/osversion.h"
#include "platform/quitsignals.h"
#include "platform/secretprotector.h"
#include "platform/systemfolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Whatever is to influence Qt's choice of platform plugin must be set before the QApplication
    // constructor runs.
    headless::prepare();
    QApplication app(argc, argv);
    uilanguage::install(app);
    const bool noDisplay = headless::active();
    // Closing the last window does not end the event loop by itself; a quit has to be asked for.
    app.setQuitOnLastWindowClosed(false);
    const QString programDir = QCoreApplication::applicationDirPath();
    systemfolder::refresh(programDir);

    DesktopHelp help(programDir + QLatin1Char('/') + DesktopHelp::FileName);
    QtMessageBoxes dialogs(help);
    StderrMessageBoxes toStderr;
    MessageBoxes &messages = noDisplay || qEnvironmentVariableIsSet("VANTOLO_HEADLESS_MESSAGES")
        ? static_cast<MessageBoxes &>(toStderr)
        : dialogs;
    SystemClock clock;
    SystemOsVersion osVersion;
    SecretProtector secrets;
    FfmpegEncodingEngine encoding;
    AppContext context(programDir, { &messages, &help, &clock, &osVersion, &secrets, &encoding });

    InstanceLock instanceLock(programDir);
    Program program(context, {});
    // A signal closes the player window, which ends the program in order; one
    // that comes during start-up is handled once the event loop runs.
    const QuitSignals quitSignals([&program] { program.player().close(); });
    if (!program.start(instanceLock))
        return 0;
    if (noDisplay)
        program.startWithoutDisplay();
    return app.exec();
}
