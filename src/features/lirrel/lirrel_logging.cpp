/*
 * Defines the logging categories with the names that runtime filter rules match.
 */
#include "features/lirrel/lirrel_logging.h"

namespace verta {

Q_LOGGING_CATEGORY(lcLirrel, "verta.lirrel")
Q_LOGGING_CATEGORY(lcLirrelChatNotif, "verta.lirrel_chat_notif")
Q_LOGGING_CATEGORY(lcLirrelChatPush, "verta.lirrel_chat_push")

} // namespace verta
