#pragma once

#include <QLoggingCategory>

namespace verta {

// The hub counters' logging category: "verta.hub_notifications", whose lines start with the
// area's bracketed prefix ("[hub_notifications] ..."). QT_LOGGING_RULES selects it
// ("verta.hub_notifications=false").
Q_DECLARE_LOGGING_CATEGORY(lcHubNotifications)

} // namespace verta
