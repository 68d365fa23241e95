#pragma once

#include <QString>

namespace verta::log {

// One diagnostic line on stderr. The text carries its own bracketed area prefix
// ("[directus] ...", "[fcm] ..."), exactly as callers give it.
void line(const QString &text);

// Lines written since the last call are also handed to this sink when set (tests read them).
using Sink = void (*)(const QString &line);
void setSink(Sink sink);

} // namespace verta::log
