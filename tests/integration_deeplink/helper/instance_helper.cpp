// Starts like the application: hands over to a running instance and exits with its code, or
// becomes the running instance and prints one line per event until its stdin is closed:
//   "initial <url>" (the launch link), "ready", "link <url>", "activate", "error <text>".
#include "platform/deeplink/deep_link_source.h"
#include "platform/deeplink/single_instance_guard.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {
void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    using namespace verta::deeplink;
    if (const std::optional<int> exitCode = handOverIfAnotherInstanceRuns(app.arguments()))
        return *exitCode;

    DeepLinkSource &source = DeepLinkSource::instance();
    if (const std::optional<QUrl> link = source.initialLink())
        say(QStringLiteral("initial ") + QString::fromUtf8(link->toEncoded()));
    QObject::connect(&source, &DeepLinkSource::linkReceived, &app,
                     [](const QUrl &url) { say(QStringLiteral("link ") + QString::fromUtf8(url.toEncoded())); });
    QObject::connect(&source, &DeepLinkSource::streamError, &app,
                     [](const QString &error) { say(QStringLiteral("error ") + error); });
    if (SingleInstanceGuard *guard = processInstanceGuard())
        QObject::connect(guard, &SingleInstanceGuard::activationRequested, &app,
                         [] { say(QStringLiteral("activate")); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    say(processInstanceGuard() && processInstanceGuard()->isListening() ? QStringLiteral("ready")
                                                                        : QStringLiteral("unguarded"));
    return app.exec();
}
