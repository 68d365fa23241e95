/*
 * Supplies the member's portals and remembers which one was chosen. The list is computed from the
 * member's registrations and then completed for a signed-in user. The choice goes through a
 * repository that is opened once on the preference store: the controller loads the key from it
 * when built and writes to it on each selection.
 */
#include "features/portals/application/portal_providers.h"

#include "features/profile/data/profile_repository.h"
#include "features/registrations/data/registration_providers.h"
#include "platform/prefs/shared_preferences_provider.h"

namespace verta::portals {

namespace {

QCoro::Task<QList<PortalAccess>> buildPortals(state::Ref ref)
{
    auto reading = ref.watchFuture(registrations::raceRegistrationsByCurrentUserProvider);
    const QList<registrations::RaceRegistration> mine = co_await std::move(reading);
    QList<PortalAccess> portals = PortalAccessService::buildAccesses(mine);
    // Checked after the registrations have arrived, so it reflects who is signed in at that
    // moment. It is a plain call, not a watch: a sign-in or sign-out alone does not rebuild the
    // list.
    if (profile::signedInUser())
        portals = PortalAccessService::withStaticPortalsForSignedInUser(portals);
    co_return portals;
}

QCoro::Task<PortalSelectionRepository> openSelection(state::Ref ref)
{
    auto opening = prefs::watchSharedPreferences(ref);
    std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
    co_return PortalSelectionRepository(std::move(store));
}

} // namespace

QCoro::Task<std::optional<QString>> SelectedPortalKeyController::build()
{
    auto opening = ref().watchFuture(portalSelectionRepositoryProvider);
    const PortalSelectionRepository repo = co_await std::move(opening);
    co_return repo.loadSelectedPortalKey();
}

QCoro::Task<void> SelectedPortalKeyController::select(QString key)
{
    const auto self = shared_from_this(); // the provider may be disposed while this waits
    // Read, not watched: a selection is a single action and must not add a dependency that would
    // rebuild the controller.
    auto opening = ref().readFuture(portalSelectionRepositoryProvider);
    const PortalSelectionRepository repo = co_await std::move(opening);
    auto writing = repo.saveSelectedPortalKey(key);
    co_await std::move(writing);
    // Comes after the awaited write, so a failed save throws past this line and watchers keep the
    // earlier key.
    setData(std::optional<QString>(key));
}

const state::FutureProvider<QList<PortalAccess>> portalAccessesProvider{QStringLiteral("portalAccessesProvider"),
                                                                        &buildPortals, state::Lifetime::AutoDispose};

const state::FutureProvider<PortalSelectionRepository> portalSelectionRepositoryProvider{
    QStringLiteral("portalSelectionRepositoryProvider"), &openSelection, state::Lifetime::KeepAlive};

const state::NotifierProvider<SelectedPortalKeyController> selectedPortalKeyProvider{
    QStringLiteral("selectedPortalKeyProvider"), state::Lifetime::KeepAlive};

} // namespace verta::portals
