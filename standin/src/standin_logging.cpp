/*
 * Defines the logging category that the header only declares.
 */
#include "standin_logging.h"

namespace standin {

Q_LOGGING_CATEGORY(lcStandin, "verta.standin")

} // namespace standin
