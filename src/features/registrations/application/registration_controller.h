#pragma once

#include "features/registrations/domain/registration_draft.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <variant>

namespace verta::async {
class SharedRun;
}

namespace verta::registrations {

using RegistrationState = state::AsyncValue<std::monostate>;

// Submits the registration form and completes a registration begun while signed out. Its state
// is data while idle or after a successful submission, loading while one runs, error after a
// failed one (the error is raised to the caller too); callers await the operations.
class RegistrationController : public state::Notifier<RegistrationState> {
public:
    // Signed out: keeps the draft as the pending one and asks for a one-time e-mail sign-in with
    // the form's data as sign-up metadata (the draft stays pending when that request fails).
    // Signed in: creates the registration under the account's e-mail (else the draft's), after
    // checking for a duplicate (RegistrationAlreadyExistsException, nothing written) and writing
    // the registration's profile over the member's row.
    QCoro::Task<void> submitRegistration(RegistrationDraft draft);

    // After a sign-in: nothing while signed out; without a pending draft, makes sure the member's
    // profile row exists; with one, creates its registration and clears the draft (a failure
    // keeps it pending for the next call, but for RegistrationAlreadyExistsException: the
    // registration exists, so the draft is cleared and the exception raised). Calls made while one runs share its outcome instead of
    // starting another. Leaves the state alone. The sign-in controller runs it after a code
    // verification (the composition root gives it as that step).
    QCoro::Task<void> finalizePendingDraftAfterAuth();

protected:
    RegistrationState build() override { return RegistrationState::data(std::monostate{}); }

private:
    std::shared_ptr<RegistrationController> self();
    static QCoro::Task<void> submitIn(std::shared_ptr<RegistrationController> self, RegistrationDraft draft);
    static QCoro::Task<void> joinFinalize(std::shared_ptr<RegistrationController> self);

    std::shared_ptr<async::SharedRun> m_finalizing; // the latest completion (running or ended)
};

extern const state::NotifierProvider<RegistrationController> registrationControllerProvider;

} // namespace verta::registrations
