/*
 * Connects registrations to the state container: one provider hands out the stateless repository,
 * two load lists through it, and one holds the draft of a signed-out submission. Both list
 * builders settle who is asking before they touch the repository, so a caller without the right to
 * a list causes no query on the registrations table.
 */
#include "features/registrations/data/registration_providers.h"

#include "core/auth/auth_service.h"
#include "features/profile/data/profile_providers.h"

namespace verta::registrations {

namespace {

QCoro::Task<QList<RaceRegistration>> buildByCurrentUser(state::Ref ref)
{
    const std::optional<supabase::User> user = auth::AuthService::currentUser();
    // The lookup needs the e-mail as well as the id, so an account without an address gets an
    // empty list even if rows carry its id.
    if (!user || user->email.isEmpty())
        co_return QList<RaceRegistration>();
    const RaceRegistrationRepository repo = ref.watch(raceRegistrationRepositoryProvider);
    auto task = repo.findByCurrentUser(user->id, user->email);
    QList<RaceRegistration> registrations = co_await std::move(task);
    co_return registrations;
}

QCoro::Task<std::optional<QList<RaceRegistration>>> buildForAdmin(state::Ref ref)
{
    // Watching ties the list to the profile: once that provider is invalidated, the administrator
    // check runs again before rows are fetched.
    auto profileTask = ref.watchFuture(profile::currentUserProfileProvider);
    const std::optional<profile::Profile> me = co_await std::move(profileTask);
    if (!me || !me->isPortalAdmin())
        co_return std::nullopt;
    // Reached only by an administrator, whose empty table then gives an empty list and not
    // nullopt.
    const RaceRegistrationRepository repo = ref.watch(raceRegistrationRepositoryProvider);
    auto task = repo.findAllForAdmin();
    QList<RaceRegistration> registrations = co_await std::move(task);
    co_return std::optional<QList<RaceRegistration>>(std::move(registrations));
}

} // namespace

const state::Provider<RaceRegistrationRepository> raceRegistrationRepositoryProvider{
    QStringLiteral("raceRegistrationRepositoryProvider"), [](state::Ref) { return RaceRegistrationRepository(); }};

const state::FutureProvider<QList<RaceRegistration>> raceRegistrationsByCurrentUserProvider{
    QStringLiteral("raceRegistrationsByCurrentUserProvider"), &buildByCurrentUser, state::Lifetime::AutoDispose};

const state::FutureProvider<std::optional<QList<RaceRegistration>>> adminPortalRegistrationsIfAllowedProvider{
    QStringLiteral("adminPortalRegistrationsIfAllowedProvider"), &buildForAdmin, state::Lifetime::AutoDispose};

// Not marked AutoDispose, unlike the two lists: the draft has to outlast the form that set it
// until the sign-in is completed.
const state::StateProvider<std::optional<RegistrationDraft>> pendingRegistrationDraftProvider{
    QStringLiteral("pendingRegistrationDraftProvider"), [](state::Ref) { return std::optional<RegistrationDraft>(); }};

} // namespace verta::registrations
