#pragma once

#include "platform/errors/errors.h"

namespace verta::registrations {

// A registration for the same e-mail, portal and (when given) event slug already exists; nothing
// was written. Its text is shown to the member as it is.
class RegistrationAlreadyExistsException : public AppException {
public:
    RegistrationAlreadyExistsException();
    // The one instance that is raised.
    static const RegistrationAlreadyExistsException &instance();
};

} // namespace verta::registrations
