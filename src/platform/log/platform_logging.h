#pragma once

#include <QLoggingCategory>

namespace verta {

// The platform layers' logging categories, one per area: "verta.<area>", whose lines start with the area's
// bracketed prefix ("[deeplink] ..."). QT_LOGGING_RULES selects them ("verta.deeplink=false").
Q_DECLARE_LOGGING_CATEGORY(lcDeeplink)
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
Q_DECLARE_LOGGING_CATEGORY(lcMediaRoom)
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)
Q_DECLARE_LOGGING_CATEGORY(lcRouter)
Q_DECLARE_LOGGING_CATEGORY(lcSecureStorage)
Q_DECLARE_LOGGING_CATEGORY(lcState)
Q_DECLARE_LOGGING_CATEGORY(lcSupabase)
Q_DECLARE_LOGGING_CATEGORY(lcVoiceCall)
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

} // namespace verta
