/*
 * Keeps the order of the home tiles in the preference store and mends it on reading. What load
 * returns has passed through repair, so a list saved with other tile ids still yields a complete
 * order.
 */
#include "features/home/data/home_tile_order_prefs.h"

#include "features/home/domain/home_module_tile.h"

namespace verta::home {

const QString HomeTileOrderPrefs::kKey = QStringLiteral("home_module_tile_order_v1");

HomeTileOrderPrefs::HomeTileOrderPrefs(std::shared_ptr<prefs::PreferenceStore> store) : m_store(std::move(store)) {}

QStringList HomeTileOrderPrefs::repair(const std::optional<QStringList> &stored)
{
    const QStringList &known = homeTileIds();
    if (!stored || stored->isEmpty())
        return known;
    // For example the stored list chat, x, chat, news keeps chat and news, then gains events,
    // publish, shop, cabinet, admin and settings.
    QStringList kept;
    for (const QString &id : *stored) {
        if (isHomeTileId(id) && !kept.contains(id))
            kept.append(id);
    }
    for (const QString &id : known) {
        if (!kept.contains(id))
            kept.append(id);
    }
    return kept;
}

QCoro::Task<QStringList> HomeTileOrderPrefs::load() const
{
    const std::shared_ptr<prefs::PreferenceStore> store = m_store;
    co_return repair(store->getStringList(kKey));
}

// The list is written as given, without repair; load puts it right when it is read back.
QCoro::Task<void> HomeTileOrderPrefs::save(QStringList order) const
{
    const std::shared_ptr<prefs::PreferenceStore> store = m_store;
    store->setStringList(kKey, order);
    co_return;
}

} // namespace verta::home
