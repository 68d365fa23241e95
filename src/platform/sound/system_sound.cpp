#include "platform/sound/system_sound.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace verta::sound {

namespace {

std::function<void(SystemSoundKind)> &testSink()
{
    static std::function<void(SystemSoundKind)> sink;
    return sink;
}

void playOnPlatform(SystemSoundKind)
{
#ifdef Q_OS_WIN
    MessageBeep(MB_OK);
#else
    // The desktop's sound theme through the freedesktop event sound player, when installed.
    static const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (!player.isEmpty())
        QProcess::startDetached(player, {QStringLiteral("--id=button-pressed")});
#endif
}

} // namespace

void playSystemSound(SystemSoundKind kind)
{
    if (const auto &sink = testSink()) {
        sink(kind);
        return;
    }
    playOnPlatform(kind);
}

void setSystemSoundSinkForTesting(std::function<void(SystemSoundKind)> sink)
{
    testSink() = std::move(sink);
}

} // namespace verta::sound
