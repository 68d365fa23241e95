/*
 * Defines the calls' two logging categories, with Qt's default message levels.
 */
#include "features/voice_calls/voice_calls_logging.h"

namespace verta {

Q_LOGGING_CATEGORY(lcIncomingCall, "verta.incoming_call")
Q_LOGGING_CATEGORY(lcVoiceIncoming, "verta.voice_incoming")

} // namespace verta
