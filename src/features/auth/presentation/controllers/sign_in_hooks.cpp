/*
 * Keeps one process-wide function and awaits it after sign-in.
 */
#include "features/auth/presentation/controllers/sign_in_hooks.h"

namespace verta::presentation {

namespace {
PendingRegistrationFinalizer &finalizer()
{
    // Created on first use, so it can be installed even during static initialisation.
    static PendingRegistrationFinalizer f;
    return f;
}
} // namespace

void setPendingRegistrationFinalizer(PendingRegistrationFinalizer f) { finalizer() = std::move(f); }

QCoro::Task<void> finalizePendingRegistrationAfterAuth()
{
    if (!finalizer())
        co_return;
    auto task = finalizer()();
    co_await std::move(task);
}

} // namespace verta::presentation
