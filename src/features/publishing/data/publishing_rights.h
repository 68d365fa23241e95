#pragma once

#include "platform/state/provider_container.h"

#include <QObject>
#include <memory>

namespace verta::publishing {

// What the member may do with the publishing entry points, a store shared by the screens that
// offer them (home, cabinet, settings, the lists' publish button): whether they are shown
// (showPublishingEntryPointsProvider) and whether the member may switch them
// (publishingMenuItemsUserToggleableProvider). It follows those two derivations of the profile
// and the publishing preferences for the container's life (publishingRightsProvider makes it once
// and hands it each change), so a screen takes it once and follows changed(). UI thread only.
class PublishingRights : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool entryPointsShown READ entryPointsShown NOTIFY changed)
    Q_PROPERTY(bool menuItemsToggleable READ menuItemsToggleable NOTIFY changed)

public:
    PublishingRights(bool entryPointsShown, bool menuItemsToggleable, QObject *parent = nullptr);

    bool entryPointsShown() const { return m_shown; }
    bool menuItemsToggleable() const { return m_toggleable; }

    // Takes the flags of the moment (its provider gives them as they change).
    void setRights(bool entryPointsShown, bool menuItemsToggleable);

Q_SIGNALS:
    // Either flag changed.
    void changed();

private:
    bool m_shown = false;
    bool m_toggleable = true;
};

// The container's one PublishingRights (kept alive).
extern const state::Provider<std::shared_ptr<PublishingRights>> publishingRightsProvider;

} // namespace verta::publishing
