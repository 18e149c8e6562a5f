// Startup: the program that the wake task runs so that the computer wakes. It
// shows nothing, ignores its arguments and ends at its first timer tick.

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(10, &app, &QCoreApplication::quit);
    return app.exec();
}
