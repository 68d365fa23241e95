#include "standin_server.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on loopback"), QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOpt);
    parser.process(app);
    standin::StandinServer server;
    const quint16 port = server.listen(parser.value(portOpt).toUShort());
    if (!port) {
        std::fprintf(stderr, "[standin] cannot listen\n");
        return 1;
    }
    std::fprintf(stderr, "[standin] listening on http://127.0.0.1:%u\n", port);
    return app.exec();
}
