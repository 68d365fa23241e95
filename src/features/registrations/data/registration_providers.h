#pragma once

#include "features/registrations/data/race_registration_repository.h"
#include "features/registrations/domain/registration_draft.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <optional>

namespace verta::registrations {

// The repository of portal registrations.
extern const state::Provider<RaceRegistrationRepository> raceRegistrationRepositoryProvider;

// The signed-in member's registrations, found by user id and by the account's e-mail. Empty,
// without a request, when nobody is signed in or the account has no e-mail. Auto-disposed; it
// does not follow the sign-in state by itself: invalidate it after a change.
extern const state::FutureProvider<QList<RaceRegistration>> raceRegistrationsByCurrentUserProvider;

// Every registration, newest first, for a portal administrator; none (not an empty list) for
// anybody else and while signed out. Auto-disposed.
extern const state::FutureProvider<std::optional<QList<RaceRegistration>>> adminPortalRegistrationsIfAllowedProvider;

// The registration form submitted while signed out, waiting for the sign-in. In memory only: it
// is lost when the process ends. Nothing clears it but a completed registration.
extern const state::StateProvider<std::optional<RegistrationDraft>> pendingRegistrationDraftProvider;

} // namespace verta::registrations
