#pragma once

#include "features/portals/data/portal_selection_repository.h"
#include "features/portals/domain/portal_access.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QString>
#include <optional>

namespace verta::portals {

// The member's direction portals: those of the approved registrations, completed by the three
// static portals while somebody is signed in, sorted by title. Fails when the registrations read
// fails. Auto-disposed; follows raceRegistrationsByCurrentUserProvider.
extern const state::FutureProvider<QList<PortalAccess>> portalAccessesProvider;

// The portal choice's repository on the store of sharedPreferencesProvider. Kept alive.
extern const state::FutureProvider<PortalSelectionRepository> portalSelectionRepositoryProvider;

// The chosen portal key (none before a first choice): loaded once from the preference store, then
// following select(), which stores the key first and sets the state only once it is stored (a
// refused write fails the task and leaves the state). Nothing checks that the key is the
// member's.
class SelectedPortalKeyController : public state::AsyncNotifier<std::optional<QString>> {
public:
    QCoro::Task<void> select(QString key);

protected:
    QCoro::Task<std::optional<QString>> build() override;
};

// Kept alive.
extern const state::NotifierProvider<SelectedPortalKeyController> selectedPortalKeyProvider;

} // namespace verta::portals
