#pragma once

#include "platform/state/provider_container.h"

#include <memory>

namespace verta::sound {

enum class SystemSoundKind { Click };

// Plays the operating system's own short sounds, without waiting and without failing: where the
// platform has no such sound nothing is heard. Tests give their own through systemSoundsProvider.
class SystemSounds {
public:
    virtual ~SystemSounds() = default;
    virtual void play(SystemSoundKind kind) = 0;
};

// The platform's sounds (the desktop's sound theme; the system beep on Windows).
class PlatformSystemSounds final : public SystemSounds {
public:
    void play(SystemSoundKind kind) override;
};

// The application's sounds; without an override, the platform's.
extern const state::Provider<std::shared_ptr<SystemSounds>> systemSoundsProvider;

} // namespace verta::sound
