/*
 * Defines lcNews once for the program; the header only declares it.
 */
#include "features/news/news_logging.h"

namespace verta {

Q_LOGGING_CATEGORY(lcNews, "verta.news")

} // namespace verta
