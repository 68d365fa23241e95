#pragma once

#include <QString>
#include <exception>

namespace verta::presentation {

// The text a composer shows for a failure: an AppException's message, a transport error's own
// message (its text form when it has none), any other failure's text form.
QString composerErrorText(const std::exception_ptr &failure);

} // namespace verta::presentation
