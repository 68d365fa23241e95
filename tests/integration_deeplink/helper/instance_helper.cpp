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
    const std::shared_ptr<DeepLinkSource> links = DeepLinkSource::forApplication();
    const InstanceStart instance = startSingleInstance(app.arguments(), *links);
    if (instance.exitCode)
        return *instance.exitCode;

    DeepLinkSource &source = *links;
    if (const std::optional<QUrl> link = source.initialLink())
        say(QStringLiteral("initial ") + QString::fromUtf8(link->toEncoded()));
    QObject::connect(&source, &DeepLinkSource::linkReceived, &app,
                     [](const QUrl &url) { say(QStringLiteral("link ") + QString::fromUtf8(url.toEncoded())); });
    QObject::connect(&source, &DeepLinkSource::streamError, &app,
                     [](const QString &error) { say(QStringLiteral("error ") + error); });
    if (SingleInstanceGuard *guard = instance.guard.get())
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
    say(instance.guard && instance.guard->isListening() ? QStringLiteral("ready") : QStringLiteral("unguarded"));
    return app.exec();
}
