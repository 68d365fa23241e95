#include "calls_module.h"
#include "standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("verta-standin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in back end on loopback, serving the demo data."));
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on loopback (0: a free one)."),
                               QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption demoOpt(QStringLiteral("demo"), QStringLiteral("Folder of the demo data."),
                               QStringLiteral("dir"));
    QCommandLineOption quietOpt(QStringLiteral("quiet"), QStringLiteral("Do not log each request."));
    QCommandLineOption mediaOpt(
        QStringLiteral("media-room"),
        QStringLiteral("Settings of the media server the calls use (JSON: url, api_key, api_secret)."),
        QStringLiteral("file"));
    parser.addOptions({portOpt, demoOpt, quietOpt, mediaOpt});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "[standin] invalid port: %s\n", qPrintable(parser.value(portOpt)));
        return 2;
    }
    standin::StandinServer server(nullptr, parser.value(demoOpt));
    server.setLogRequests(!parser.isSet(quietOpt));
    if (parser.isSet(mediaOpt)) {
        QString why;
        const auto media = standin::MediaRoomSettings::fromFile(parser.value(mediaOpt), &why);
        if (!media) {
            std::fprintf(stderr, "[standin] media room settings: %s\n", qPrintable(why));
            return 2;
        }
        standin::CallsModule::of(&server)->setMediaRoom(*media);
    }
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "[standin] cannot listen on port %u\n", port);
        return 1;
    }
    std::fprintf(stderr, "[standin] listening on %s\n[standin] content server: %s\n[standin] back end: %s\n",
                 qPrintable(server.baseUrl()), qPrintable(server.directusUrl()), qPrintable(server.supabaseUrl()));
    return app.exec();
}
