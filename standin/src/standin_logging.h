#pragma once

#include <QLoggingCategory>

namespace standin {

// The stand-in's logging category, "verta.standin": the program and the tests that embed it write
// its lines behind the "[standin] " prefix (verta::log::installHandler). QT_LOGGING_RULES quiets
// it ("verta.standin=false").
Q_DECLARE_LOGGING_CATEGORY(lcStandin)

} // namespace standin
