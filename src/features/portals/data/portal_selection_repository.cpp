/*
 * Keeps one chosen portal key in the shared preference store: a save runs as a task, while a load
 * answers directly.
 */
#include "features/portals/data/portal_selection_repository.h"

#include "platform/errors/errors.h"

namespace verta::portals {

const QString PortalSelectionRepository::kSelectedPortalKey = QStringLiteral("selected_portal_key");

PortalSelectionRepository::PortalSelectionRepository(std::shared_ptr<prefs::PreferenceStore> store)
    : m_store(std::move(store))
{
}

namespace {
// Being a free function with by-value parameters, the coroutine keeps the store and the key in its
// own frame and does not depend on the repository that started it.
QCoro::Task<void> writeKey(std::shared_ptr<prefs::PreferenceStore> store, QString key)
{
    if (!store)
        throw AppException(QStringLiteral("Хранилище настроек недоступно"));
    store->setString(PortalSelectionRepository::kSelectedPortalKey, key);
    co_return;
}
} // namespace

QCoro::Task<void> PortalSelectionRepository::saveSelectedPortalKey(QString key) const
{
    return writeKey(m_store, std::move(key));
}

std::optional<QString> PortalSelectionRepository::loadSelectedPortalKey() const
{
    // A missing store reads like a key not chosen yet, whereas saving without one fails the task.
    return m_store ? m_store->getString(kSelectedPortalKey) : std::nullopt;
}

} // namespace verta::portals
