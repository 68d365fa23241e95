// Writes one diagnostic line of each of two areas, as the application writes them, so that a test
// can start it under a QT_LOGGING_RULES of its choice (the rules are read once, at start).

#include "platform/log/log.h"
#include "platform/log/platform_logging.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    verta::log::line(verta::lcMediaRoom(), QStringLiteral("[media_room] LiveKit core unavailable: probe"));
    verta::log::line(verta::lcPrefs(), QStringLiteral("[prefs] preferences not stored: probe"));
    return 0;
}
