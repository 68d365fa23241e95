// Writes diagnostic lines as the application writes them, through the handler it installs at
// launch, so that a test can start it under a QT_LOGGING_RULES of its choice (the rules are read
// once, at start) and read its stderr.

#include "platform/log/log.h"
#include "platform/log/platform_logging.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProbeForeign, "probe.foreign")

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    verta::log::installHandler();
    qCInfo(verta::lcMediaRoom).noquote() << QStringLiteral("LiveKit core unavailable: probe");
    qCInfo(verta::lcPrefs).noquote() << QStringLiteral("preferences not stored: probe");
    qCWarning(verta::lcSecureStorage).noquote() << QStringLiteral("write of \"probe\" failed: denied");
    qCWarning(verta::lcSupabase).noquote()
        << QStringLiteral("probe failed: HTTP 500 ") + QString(3000, QLatin1Char('x'));
    qCInfo(lcProbeForeign).noquote() << QStringLiteral("a line of another library");
    return 0;
}
