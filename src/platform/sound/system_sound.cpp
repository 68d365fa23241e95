/*
 * Plays a short system sound by the platform's own means, a beep on Windows and a detached helper
 * process elsewhere, and provides that player as the default.
 */
#include "platform/sound/system_sound.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace verta::sound {

void PlatformSystemSounds::play(SystemSoundKind)
{
#ifdef Q_OS_WIN
    MessageBeep(MB_OK);
#else
    // The desktop's sound theme through the freedesktop event sound player, when installed.
    static const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    // The path is searched for once, on the first call, so a player installed later is not noticed
    // until restart.
    if (!player.isEmpty())
        QProcess::startDetached(player, {QStringLiteral("--id=button-pressed")});
#endif
}

const state::Provider<std::shared_ptr<SystemSounds>> systemSoundsProvider{
    QStringLiteral("systemSoundsProvider"),
    [](state::Ref) -> std::shared_ptr<SystemSounds> { return std::make_shared<PlatformSystemSounds>(); }};

} // namespace verta::sound
