#pragma once

#include "platform/launcher/url_launcher.h"
#include "platform/sound/system_sound.h"

#include <QList>
#include <QUrl>

namespace verta::testing {

// Keeps the addresses it is asked to open and answers `succeeds`.
class RecordingUrlOpener final : public launcher::UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

// Counts the sounds it is asked to play.
class CountingSystemSounds final : public sound::SystemSounds {
public:
    void play(sound::SystemSoundKind) override { ++played; }
    int played = 0;
};

} // namespace verta::testing
