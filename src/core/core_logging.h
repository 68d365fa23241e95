#pragma once

#include <QLoggingCategory>

namespace verta {

// The shared infrastructure's logging categories, one per area: "verta.<area>", whose lines start with the area's
// bracketed prefix ("[auth] ..."). QT_LOGGING_RULES selects them ("verta.auth=false").
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcCache)
Q_DECLARE_LOGGING_CATEGORY(lcConnectivity)
Q_DECLARE_LOGGING_CATEGORY(lcDirectus)
Q_DECLARE_LOGGING_CATEGORY(lcFcm)
Q_DECLARE_LOGGING_CATEGORY(lcLocale)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

} // namespace verta
