#pragma once

#include "features/profile/data/profile_repository.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

namespace verta::profile {

// Writes the interface language the member has just chosen (language onboarding, settings) into
// the member's profile.
class LocaleProfileSync {
public:
    LocaleProfileSync(ProfileRepository repository, state::ProviderContainer *container);

    // Does nothing and gives none when nobody is signed in or `code` is not "en", "ru" or "kk".
    // Otherwise writes it as the profile's language and invalidates currentUserProfileProvider:
    // none on success, the error's text when the write failed (nothing is logged or thrown).
    QCoro::Task<std::optional<QString>> pushIfSignedIn(QString code) const;

    bool operator==(const LocaleProfileSync &other) const
    {
        return m_repository == other.m_repository && m_container == other.m_container;
    }

private:
    ProfileRepository m_repository;
    QPointer<state::ProviderContainer> m_container;
};

extern const state::Provider<LocaleProfileSync> localeProfileSyncProvider;

// Reconciles the interface language with `profile` (just read for the signed-in member), at most
// once per member in a process: when the language onboarding is done on this device, the
// device's language is written into the profile unless the profile already holds it; when it is
// not done, a valid profile language ("en", "ru", "kk") is adopted and the onboarding counts as
// done. Nothing when nobody is signed in or `profile` is none. A failed write of the device's
// language is swallowed. Uses the application's state container and its locale controller.
QCoro::Task<void> syncInterfaceLocaleAtColdStart(std::optional<Profile> profile);

// After a sign-in, sign-up or code verification (the composition root runs it on the sign-in
// controller's signedIn): reads the signed-in member's profile (no time-out; a failed read is
// thrown to the caller) and runs syncInterfaceLocaleAtColdStart with it. Nothing when nobody is
// signed in.
QCoro::Task<void> syncInterfaceLocaleAfterAuth();

// Sign-out (the sign-in controller's signedOut): forgets for which member the reconciliation ran, so the next sign-in (of the same
// member too) reconciles again.
void forgetLocaleSyncUser();

// The launch's profile step: reads the profile of `userId` and reconciles the language with it.
QCoro::Task<void> syncLocaleFromProfileAtLaunch(QString userId);

} // namespace verta::profile
