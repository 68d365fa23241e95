#pragma once

#include <functional>

namespace verta::sound {

enum class SystemSoundKind { Click };

// Plays one of the operating system's own short sounds, without waiting and without failing:
// where the platform has no such sound nothing is heard.
void playSystemSound(SystemSoundKind kind);

// Tests hear what is played: every call goes to `sink` instead of the platform while it is set
// (an empty function returns to the platform).
void setSystemSoundSinkForTesting(std::function<void(SystemSoundKind)> sink);

} // namespace verta::sound
