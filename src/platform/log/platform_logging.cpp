/*
 * Each macro defines the function through which a platform layer reaches its category; as no level
 * is given, all message types are enabled until a filter rule says otherwise.
 */
#include "platform/log/platform_logging.h"

namespace verta {

Q_LOGGING_CATEGORY(lcDeeplink, "verta.deeplink")
Q_LOGGING_CATEGORY(lcFiles, "verta.files")
Q_LOGGING_CATEGORY(lcMediaRoom, "verta.media_room")
Q_LOGGING_CATEGORY(lcPrefs, "verta.prefs")
Q_LOGGING_CATEGORY(lcRouter, "verta.router")
Q_LOGGING_CATEGORY(lcSecureStorage, "verta.secure_storage")
Q_LOGGING_CATEGORY(lcState, "verta.state")
Q_LOGGING_CATEGORY(lcSupabase, "verta.supabase")
Q_LOGGING_CATEGORY(lcVoiceCall, "verta.voice_call")
Q_LOGGING_CATEGORY(lcWindow, "verta.window")

} // namespace verta
