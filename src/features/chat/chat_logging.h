#pragma once

#include <QLoggingCategory>

namespace verta {

// The messenger's logging categories, one per area: "verta.<area>", whose lines start with the area's
// bracketed prefix ("[chat] ..."). QT_LOGGING_RULES selects them ("verta.chat=false").
Q_DECLARE_LOGGING_CATEGORY(lcChat)
Q_DECLARE_LOGGING_CATEGORY(lcChatVoice)

} // namespace verta
