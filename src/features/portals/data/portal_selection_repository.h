#pragma once

#include "platform/prefs/preference_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace verta::portals {

// Remembers the direction portal last chosen in the cabinet under "selected_portal_key" of the
// preference store it holds. A write that the store refuses fails the task (AppException).
class PortalSelectionRepository {
public:
    static const QString kSelectedPortalKey; // "selected_portal_key"

    explicit PortalSelectionRepository(std::shared_ptr<prefs::PreferenceStore> store);

    QCoro::Task<void> saveSelectedPortalKey(QString key) const;
    // The stored key; none before a first choice.
    std::optional<QString> loadSelectedPortalKey() const;

    bool operator==(const PortalSelectionRepository &) const = default;

private:
    std::shared_ptr<prefs::PreferenceStore> m_store;
};

} // namespace verta::portals
