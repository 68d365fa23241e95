#include "calls_module.h"
#include "standin_logging.h"
#include "standin_server.h"

#include "platform/log/log.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    verta::log::installHandler();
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
    // Answers --help and unknown options itself by ending the process, so the code below runs with
    // accepted options only.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    // The upper bound protects the quint16 cast below: 70000 would otherwise wrap to 4464. toUInt
    // reports failure for text such as "abc" or "-1".
    if (!ok || port > 65535) {
        qCCritical(standin::lcStandin).noquote() << QStringLiteral("invalid port: ") + parser.value(portOpt);
        return 2;
    }
    standin::StandinServer server(nullptr, parser.value(demoOpt));
    server.setLogRequests(!parser.isSet(quietOpt));
    if (parser.isSet(mediaOpt)) {
        QString why;
        const auto media = standin::MediaRoomSettings::fromFile(parser.value(mediaOpt), &why);
        if (!media) {
            qCCritical(standin::lcStandin).noquote() << QStringLiteral("media room settings: ") + why;
            return 2;
        }
        // Set before listen(), so the first request already finds the room configured.
        standin::CallsModule::of(&server)->setMediaRoom(*media);
    }
    if (!server.listen(quint16(port))) {
        qCCritical(standin::lcStandin).noquote() << QStringLiteral("cannot listen on port %1").arg(port);
        return 1;
    }
    // With port 0 the system picks the port, and this line tells which.
    qCInfo(standin::lcStandin).noquote() << QStringLiteral("listening on ") + server.baseUrl();
    qCInfo(standin::lcStandin).noquote() << QStringLiteral("content server: ") + server.directusUrl();
    qCInfo(standin::lcStandin).noquote() << QStringLiteral("back end: ") + server.supabaseUrl();
    return app.exec();
}
