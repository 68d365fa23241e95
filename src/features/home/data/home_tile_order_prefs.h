#pragma once

#include "platform/prefs/preference_store.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>
#include <optional>

namespace verta::home {

// The member's order of the home tiles, kept in the preference store as a list of tile ids.
class HomeTileOrderPrefs {
public:
    static const QString kKey; // "home_module_tile_order_v1"

    explicit HomeTileOrderPrefs(std::shared_ptr<prefs::PreferenceStore> store);

    // The stored order, repaired: always the eight known ids, each once.
    QCoro::Task<QStringList> load() const;
    // Writes the whole list; a storage failure propagates.
    QCoro::Task<void> save(QStringList order) const;

    // The repair of a stored list: none or empty gives the default order; else the known ids in
    // their stored order (unknown ids dropped, a repeat keeps its first place), followed by the
    // missing known ids in the default order.
    static QStringList repair(const std::optional<QStringList> &stored);

private:
    std::shared_ptr<prefs::PreferenceStore> m_store;
};

} // namespace verta::home
