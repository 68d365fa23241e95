#pragma once

#include <QLoggingCategory>

namespace verta {

// The Lirrel notifications' logging categories, one per area: "verta.<area>", whose lines start with the area's
// bracketed prefix ("[lirrel] ..."). QT_LOGGING_RULES selects them ("verta.lirrel=false").
Q_DECLARE_LOGGING_CATEGORY(lcLirrel)
Q_DECLARE_LOGGING_CATEGORY(lcLirrelChatNotif)
Q_DECLARE_LOGGING_CATEGORY(lcLirrelChatPush)

} // namespace verta
