/*
 * Mirrors the entry-point flag of the shared publishing rights in a cached bool for QML, so that a
 * change of the rights reaches the views only when the answer flips.
 */
#include "features/publishing/ui/controllers/publishing_entry_points_state.h"

#include "core/constants/app_routes.h"
#include "features/publishing/data/publishing_rights.h"
#include "platform/state/app_container.h"

namespace verta::presentation {

PublishingEntryPointsState::PublishingEntryPointsState(QObject *parent)
    : PublishingEntryPointsState(app::appContainer(), parent)
{
}

PublishingEntryPointsState::PublishingEntryPointsState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_rights(container.read(publishing::publishingRightsProvider)),
      m_shown(m_rights->entryPointsShown())
{
    connect(m_rights.get(), &publishing::PublishingRights::changed, this, [this] {
        if (m_rights->entryPointsShown() == m_shown)
            return;
        // Stored before the signal, because bindings read shown() again while it is being emitted.
        m_shown = m_rights->entryPointsShown();
        Q_EMIT shownChanged();
    });
}

QString PublishingEntryPointsState::composePath(const QString &kind)
{
    return app::AppRoutes::publishingComposePath(kind);
}

} // namespace verta::presentation
