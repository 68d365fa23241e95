#include "core/core_logging.h"

namespace verta {

// Defines the category objects declared in the header; the quoted name is what a logging rule has
// to match.
Q_LOGGING_CATEGORY(lcAuth, "verta.auth")
Q_LOGGING_CATEGORY(lcCache, "verta.cache")
Q_LOGGING_CATEGORY(lcConnectivity, "verta.connectivity")
Q_LOGGING_CATEGORY(lcDirectus, "verta.directus")
Q_LOGGING_CATEGORY(lcFcm, "verta.fcm")
Q_LOGGING_CATEGORY(lcLocale, "verta.locale")
Q_LOGGING_CATEGORY(lcUpdate, "verta.update")

} // namespace verta
