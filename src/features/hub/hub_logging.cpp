#include "features/hub/hub_logging.h"

namespace verta {

Q_LOGGING_CATEGORY(lcHubNotifications, "verta.hub_notifications")

} // namespace verta
