/*
 * Turns a stored failure into display text by rethrowing it and letting the first matching catch
 * clause choose the wording; the pointer must not be null.
 */
#include "features/publishing/domain/composer_error_text.h"

#include "platform/errors/errors.h"

namespace verta::presentation {

QString composerErrorText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppException &e) {
        return e.message();
    } catch (const TransportError &e) {
        return e.message().isEmpty() ? e.text() : e.message();
    } catch (...) {
        return errorText(std::current_exception());
    }
}

} // namespace verta::presentation
