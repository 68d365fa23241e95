#pragma once

#include "platform/prefs/preference_store.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace verta::applications {

// What the member typed into an application form, kept on the device per member and event so
// that it survives closing the form and a restart: field id to the text typed (only the fields
// the member changed; the form prefills the others from the profile each time). The preference
// file is plain text, so the texts of identity-document fields (ids naming a passport or a
// licence) are never stored; the form fills them from the profile again. A draft is read only
// for the member and event it was kept for (both are stored with it and checked). Synchronous;
// the store's own write failures are those of PreferenceStore.
class ApplicationDraftStore {
public:
    explicit ApplicationDraftStore(std::shared_ptr<prefs::PreferenceStore> store);

    // The kept texts, none when nothing is kept for this member and event (or either is blank).
    // A draft kept under the key of the first form (with the prefilled texts) is removed unread.
    std::optional<QHash<QString, QString>> load(const QString &memberId, const QString &eventId) const;
    // Keeps `formData` (field id to text) for the member and event; nothing for a blank id.
    void save(const QString &memberId, const QString &eventId, const QJsonObject &formData);
    // Forgets the member's draft of the event (after it was sent).
    void clear(const QString &memberId, const QString &eventId);

    // Whether a field's text may lie on the device: false for identity documents.
    static bool keptOnDevice(const QString &fieldId);
    // "application_draft_v1_<member>_<event>", the ids percent-encoded ("_" included).
    static QString keyFor(const QString &memberId, const QString &eventId);

private:
    std::shared_ptr<prefs::PreferenceStore> m_store;
};

// The draft store on the application's preference store.
extern const state::Provider<std::shared_ptr<ApplicationDraftStore>> applicationDraftStoreProvider;

} // namespace verta::applications
