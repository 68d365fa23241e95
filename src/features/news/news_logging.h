#pragma once

#include <QLoggingCategory>

namespace verta {

// The news screens' own logging category, "verta.news", whose lines start with "[news] ".
// QT_LOGGING_RULES selects it ("verta.news=false"). The news data log their reads of the content
// server and of the cache on the core's categories ("[directus] ", "[cache] ").
Q_DECLARE_LOGGING_CATEGORY(lcNews)

} // namespace verta
