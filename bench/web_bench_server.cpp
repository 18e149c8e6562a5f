// Runs the web server alone for benchmarks: web_bench_server <program folder> <recording folder>.
// Listens on a free port, prints it on the first line, answers every page with a small fixed text.
#include "core/appcontext.h"
#include "platform/clock.h"
#include "platform/messagebox.h"
#include "web/pagerouter.h"
#include "web/webserver.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{
class SmallPage : public PageRouter
{
public:
    QString Router(const QString &, int, const QString &) override
    {
        return QStringLiteral("<html>\r\n<body>Vantolo</body>\r\n</html>\r\n");
    }
};

class PrintedMessages : public MessageBoxes
{
public:
    MessageAnswer show(const MessageRequest &request) override
    {
        std::fprintf(stderr, "%s\n", request.text.toUtf8().constData());
        return MessageAnswer::Ok;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: web_bench_server <program folder> <recording folder>\n");
        return 2;
    }
    SystemClock clock;
    PrintedMessages messages;
    Platform platform;
    platform.clock = &clock;
    platform.messages = &messages;
    AppContext context(QString::fromLocal8Bit(argv[1]), platform);
    context.ini.PutIni(QStringLiteral("WebServer"), QStringLiteral("Port"), QStringLiteral("0"));
    context.ini.PutIni(
        QStringLiteral("Files"), QStringLiteral("Location"), QString::fromLocal8Bit(argv[2]));
    SmallPage router;
    WebServer server(context);
    server.setRouter(&router);
    server.InitWebServer();
    if (!context.bWebListening)
        return 1;
    std::printf("%d\n", server.listeningPort());
    std::fflush(stdout);
    return app.exec();
}
