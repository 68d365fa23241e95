#pragma once

#include <QLoggingCategory>

namespace verta {

// The calls' logging categories, one per area: "verta.<area>", whose lines start with the area's
// bracketed prefix ("[incoming_call] ..."). QT_LOGGING_RULES selects them ("verta.incoming_call=false").
Q_DECLARE_LOGGING_CATEGORY(lcIncomingCall)
Q_DECLARE_LOGGING_CATEGORY(lcVoiceIncoming)

} // namespace verta
