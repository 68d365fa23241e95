/*
 * Builds the duplicate-registration error with its fixed text and hands out one shared constant
 * object, created on first use and kept until exit.
 */
#include "features/registrations/domain/registration_errors.h"

namespace verta::registrations {

RegistrationAlreadyExistsException::RegistrationAlreadyExistsException()
    : AppException(QStringLiteral("Вы уже зарегистрированы на это событие"))
{
}

const RegistrationAlreadyExistsException &RegistrationAlreadyExistsException::instance()
{
    static const RegistrationAlreadyExistsException error;
    return error;
}

} // namespace verta::registrations
