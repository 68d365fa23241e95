#pragma once

// The device's publishing preferences and the flags derived from them: whether the publishing
// entry points are offered, whether the member may switch them, and whether an item may be edited.

#include "platform/prefs/preference_store.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace verta::publishing {

// The publishing preferences of this device.
struct PublishingPrefs {
    // Offer the publishing entry points even to a member who is neither author nor administrator.
    bool showPublishingMenuItems = false;
    // The news list may show its reminder banner when the feed changed since it was last seen.
    bool newsReminderBannerEnabled = true;
    // The banner's appearance plays the system click sound.
    bool newsNotificationSoundEnabled = true;

    bool operator==(const PublishingPrefs &) const = default;
};

// Reads and writes the publishing preferences in the preference store it holds.
class PublishingPrefsRepository {
public:
    static const QString kShowMenuItemsKey;         // "publishing_show_menu_items_v1"
    static const QString kReminderBannerKey;        // "news_reminder_banner_v1"
    static const QString kNotificationSoundKey;     // "news_notification_sound_v1"
    static const QString kFeedLastSeenSignatureKey; // "news_feed_last_seen_sig_v1"

    explicit PublishingPrefsRepository(std::shared_ptr<prefs::PreferenceStore> store);

    // The three switches, each with its default when it was never written.
    PublishingPrefs load() const;

    // Each writes one switch; a store that cannot be written fails the task (AppException).
    QCoro::Task<void> setShowPublishingMenuItems(bool value) const;
    QCoro::Task<void> setNewsReminderBannerEnabled(bool value) const;
    QCoro::Task<void> setNewsNotificationSoundEnabled(bool value) const;

    // Stores the signature of the news list the member has seen, trimmed.
    QCoro::Task<void> saveNewsFeedLastSeenSignature(QString signature) const;
    // The stored signature, trimmed; none when it was never stored or is blank.
    std::optional<QString> loadNewsFeedLastSeenSignature() const;

    const std::shared_ptr<prefs::PreferenceStore> &store() const { return m_store; }

private:
    QCoro::Task<void> writeBool(QString key, bool value) const;

    std::shared_ptr<prefs::PreferenceStore> m_store;
};

// The publishing preferences as application state: loading until the preference store is open,
// then the stored switches. Each setter writes its switch, reads the three back and makes them
// the new state; a failing write fails the setter's task and leaves the state as it was.
class PublishingPrefsController : public state::AsyncNotifier<PublishingPrefs> {
public:
    QCoro::Task<void> setShowPublishingMenuItems(bool value);
    QCoro::Task<void> setNewsReminderBannerEnabled(bool value);
    QCoro::Task<void> setNewsNotificationSoundEnabled(bool value);

protected:
    QCoro::Task<PublishingPrefs> build() override;

private:
    enum class Switch { MenuItems, ReminderBanner, NotificationSound };
    QCoro::Task<void> write(Switch which, bool value);
};

// One repository over the store of sharedPreferencesProvider, opened once. Kept alive.
extern const state::FutureProvider<PublishingPrefsRepository> publishingPrefsRepositoryProvider;

// The controller of the publishing preferences. Kept alive.
extern const state::NotifierProvider<PublishingPrefsController> publishingPrefsControllerProvider;

// Whether publishing entry points are shown: always for a loaded profile that is an author or a
// portal administrator; otherwise the `showPublishingMenuItems` switch, false while the
// preferences are not loaded or failed. Never fails. Kept alive.
extern const state::Provider<bool> showPublishingEntryPointsProvider;

// Whether the member may change `showPublishingMenuItems`: false for a loaded author or portal
// administrator, true for anybody else, for no profile and while the profile loads or failed.
// Kept alive.
extern const state::Provider<bool> publishingMenuItemsUserToggleableProvider;

// Whether the detail screen of a news item (or of an event) offers its edit action: the entry
// points are shown and the loaded profile is an author or a portal administrator. The id does not
// enter the decision; the answer is false for every missing input and never an error.
// Auto-disposed.
extern const state::Family<state::FutureProvider<bool>, QString> canManageNewsProvider;
extern const state::Family<state::FutureProvider<bool>, QString> canManageEventProvider;

} // namespace verta::publishing
