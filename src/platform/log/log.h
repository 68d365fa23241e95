#pragma once

#include <QLoggingCategory>
#include <QString>

namespace verta::log {

// One diagnostic line on stderr, of an area's logging category (platform_logging.h, core_logging.h
// and each feature's own): written only while that category takes informational messages, so
// that QT_LOGGING_RULES can quiet an area ("verta.media_room=false") or keep only some. The text
// carries its own bracketed area prefix ("[directus] ...", "[fcm] ..."), printed exactly as the
// caller gives it, up to kLogLineLimit characters (a longer line is cut with an ellipsis).
void line(const QLoggingCategory &category, const QString &text);

// Lines written since the last call are also handed to this sink when set (tests read them).
using Sink = void (*)(const QString &line);
void setSink(Sink sink);

} // namespace verta::log
