/*
 * Defines the messenger's logging categories; a rule for "verta.chat" alone leaves
 * "verta.chat_voice" unchanged.
 */
#include "features/chat/chat_logging.h"

namespace verta {

Q_LOGGING_CATEGORY(lcChat, "verta.chat")
Q_LOGGING_CATEGORY(lcChatVoice, "verta.chat_voice")

} // namespace verta
