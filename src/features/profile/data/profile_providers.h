#pragma once

#include "features/profile/data/profile_repository.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <chrono>
#include <optional>

namespace verta::profile {

// The repository of the member's own profile row.
extern const state::Provider<ProfileRepository> profileRepositoryProvider;

// The signed-in member's row: none when nobody is signed in or there is no row. No time-out and
// no offline copy; the read's failure is the error state. Auto-disposed; it does not follow the
// sign-in state by itself: invalidate it after a change.
extern const state::FutureProvider<std::optional<Profile>> currentUserProfileProvider;

// How long the cabinet waits for each back-end step (the read, then creating a missing row)
// before it falls back to the offline snapshot: 10 seconds. Tests override it.
extern const state::Provider<std::chrono::milliseconds> cabinetProfileReadBoundProvider;

// The cabinet's profile: the member's row read with a bound, created when missing, and saved as
// the offline snapshot; when the back end fails or does not answer in time, the snapshot of the
// same member. Without a session: StateError "unifiedCabinetProfileProvider без сессии"; a row
// that could not be created: StateError "Не удалось создать профиль". Auto-disposed.
extern const state::FutureProvider<Profile> unifiedCabinetProfileProvider;

// When the offline snapshot of the signed-in member was saved; none without one. Auto-disposed.
extern const state::FutureProvider<std::optional<QDateTime>> profileSnapshotSavedAtProvider;

// Reads the member's profile again (currentUserProfileProvider and unifiedCabinetProfileProvider
// of the application container) whenever the signed-in member changes, to another member or to
// nobody. Providers that live on and watch the profile would otherwise keep the previous
// member's. Call once the back-end client is initialised.
void followSignedInMember();

} // namespace verta::profile
