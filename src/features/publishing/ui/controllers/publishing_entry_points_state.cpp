#include "features/publishing/ui/controllers/publishing_entry_points_state.h"

#include "core/constants/app_routes.h"
#include "features/publishing/data/publishing_providers.h"
#include "platform/state/app_container.h"

namespace verta::presentation {

PublishingEntryPointsState::PublishingEntryPointsState(QObject *parent)
    : PublishingEntryPointsState(app::appContainer(), parent)
{
}

PublishingEntryPointsState::PublishingEntryPointsState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    m_sub = m_container.listen(
        publishing::showPublishingEntryPointsProvider,
        [this](bool shown) {
            if (shown == m_shown)
                return;
            m_shown = shown;
            Q_EMIT shownChanged();
        },
        state::ListenMode::FireImmediately);
}

QString PublishingEntryPointsState::composePath(const QString &kind)
{
    return app::AppRoutes::publishingComposePath(kind);
}

} // namespace verta::presentation
