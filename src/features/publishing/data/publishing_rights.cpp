/*
 * Bridges two derived providers to one QObject, so that screens can bind to its properties. The
 * provider reads both flags once to build the object, then two listeners push later values into
 * setRights(), which signals only real changes.
 */
#include "features/publishing/data/publishing_rights.h"

#include "features/publishing/data/publishing_providers.h"

namespace verta::publishing {

PublishingRights::PublishingRights(bool entryPointsShown, bool menuItemsToggleable, QObject *parent)
    : QObject(parent), m_shown(entryPointsShown), m_toggleable(menuItemsToggleable)
{
}

void PublishingRights::setRights(bool entryPointsShown, bool menuItemsToggleable)
{
    if (entryPointsShown == m_shown && menuItemsToggleable == m_toggleable)
        return;
    // Both flags are stored before the signal, so a handler that reads either getter sees the new
    // pair.
    m_shown = entryPointsShown;
    m_toggleable = menuItemsToggleable;
    Q_EMIT changed();
}

const state::Provider<std::shared_ptr<PublishingRights>> publishingRightsProvider{
    QStringLiteral("publishingRightsProvider"), [](state::Ref ref) {
        // The flags are read, not watched, so a change updates this object instead of building
        // another; the listeners hold it weakly and do not prolong its life.
        auto rights = std::make_shared<PublishingRights>(ref.read(showPublishingEntryPointsProvider),
                                                         ref.read(publishingMenuItemsUserToggleableProvider));
        const std::weak_ptr<PublishingRights> weak = rights;
        ref.listen(showPublishingEntryPointsProvider, [weak](bool shown) {
            if (const auto live = weak.lock())
                live->setRights(shown, live->menuItemsToggleable());
        });
        ref.listen(publishingMenuItemsUserToggleableProvider, [weak](bool toggleable) {
            if (const auto live = weak.lock())
                live->setRights(live->entryPointsShown(), toggleable);
        });
        return rights;
    }};

} // namespace verta::publishing
