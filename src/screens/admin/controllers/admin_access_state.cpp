/*
 * Caches two provider values, the current profile and the pending request count, and derives the
 * screens' access state from them. Each subscription callback stores the newest value and emits
 * the shared `changed` signal; the getters compute from the stored copies and do not ask the
 * container. reload() changes nothing itself: it invalidates the profile provider, and m_profile
 * is written only by the subscription callback.
 */
#include "screens/admin/controllers/admin_access_state.h"

#include "features/admin/data/ecosystem_admin_api_client.h"
#include "features/profile/data/profile_providers.h"
#include "features/publishing/data/author_requests_repository.h"
#include "platform/state/app_container.h"

namespace verta::admin {

AdminAccessState::AdminAccessState(QObject *parent) : AdminAccessState(app::appContainer(), parent) {}

AdminAccessState::AdminAccessState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    m_profileSub = container.listen(
        profile::currentUserProfileProvider,
        [this](const state::AsyncValue<std::optional<profile::Profile>> &v) {
            m_profile = v;
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately);
    m_pendingSub = container.listen(
        publishing::pendingAuthorRequestsCountProvider,
        [this](const state::AsyncValue<int> &v) {
            const int *count = v.valueOrNull();
            // A count that arrives together with an error is dropped: 3 with an error set gives 0,
            // not a stale 3.
            m_pending = (count && !v.hasError()) ? *count : 0;
            Q_EMIT changed();
        },
        state::ListenMode::FireImmediately);
}

AdminAccessState::Status AdminAccessState::status() const
{
    const auto *profile = m_profile.valueOrNull();
    // Tested before the value, so a profile still held beside an error reports Error and cannot
    // count as Allowed.
    if (m_profile.hasError())
        return Status::Error;
    if (!profile)
        return Status::Loading;
    // The outer pointer was null while nothing had loaded; an empty optional here means loaded
    // without a profile, which is Denied.
    return (*profile && (*profile)->isPortalAdmin()) ? Status::Allowed : Status::Denied;
}

void AdminAccessState::reload()
{
    m_container.invalidate(profile::currentUserProfileProvider);
}

QString AdminAccessState::profileLine() const
{
    const auto *profile = m_profile.valueOrNull();
    if (!profile || !*profile)
        return QString();
    const profile::Profile &p = **profile;
    const QString who = p.email && !p.email->isEmpty() ? *p.email : p.id;
    return QStringLiteral("Профиль: ") + who + QStringLiteral(" · роль: ") + p.role;
}

QString AdminAccessState::apiBaseLine() const
{
    const QString base = EcosystemAdminApiClient::baseUrl();
    return base.isEmpty() ? QStringLiteral("Задайте ECOSYSTEM_API_BASE_URL") : base;
}

} // namespace verta::admin
