/*
 * Keeps the publishing switches in the device's preference store and combines them with the
 * member's profile into yes-or-no answers for the screens. The repository provider opens the
 * store, the controller loads the switches from it and publishes them as state, and the derived
 * providers watch that state together with the profile. A setter takes the way back: it writes
 * through the repository, reloads the three switches and sets the new state, on which the derived
 * flags depend.
 */
#include "features/publishing/data/publishing_providers.h"

#include "features/profile/data/profile_providers.h"
#include "platform/errors/errors.h"
#include "platform/prefs/shared_preferences_provider.h"

namespace verta::publishing {

// Renaming a key orphans what is already stored under it: a switch would silently return to its
// default, and the last seen signature would count as never stored.
const QString PublishingPrefsRepository::kShowMenuItemsKey = QStringLiteral("publishing_show_menu_items_v1");
const QString PublishingPrefsRepository::kReminderBannerKey = QStringLiteral("news_reminder_banner_v1");
const QString PublishingPrefsRepository::kNotificationSoundKey = QStringLiteral("news_notification_sound_v1");
const QString PublishingPrefsRepository::kFeedLastSeenSignatureKey = QStringLiteral("news_feed_last_seen_sig_v1");

namespace {

// Writes one value synchronously; the store throws AppException when its file cannot be written.
void writeBoolTo(const std::shared_ptr<prefs::PreferenceStore> &store, const QString &key, bool value)
{
    // load() answers a missing store with defaults, but a write has nowhere to go and must fail,
    // or the caller would take the switch for saved.
    if (!store)
        throw AppException(QStringLiteral("Хранилище настроек недоступно"));
    store->setBool(key, value);
}

// What a view shows of an asynchronous profile: the value when there is one and no newer
// failure (also while it reloads); nothing while it first loads or after a failure.
struct ProfileNow {
    bool loaded = false;                 // a value is there
    std::optional<profile::Profile> row; // none: signed out or no row
};

ProfileNow profileNow(const state::AsyncValue<std::optional<profile::Profile>> &value)
{
    // The handlers stand in the order value, failure, first loading. A loaded profile without a
    // row still gives loaded = true with an empty row, so callers test both before they
    // dereference.
    return value.when(
        [](const std::optional<profile::Profile> &row) {
            return ProfileNow{true, row};
        },
        [](std::exception_ptr) { return ProfileNow{}; }, [] { return ProfileNow{}; });
}

// The one test of publishing rights, shared by the derivations below, so a change here moves the
// entry points, the toggle and the edit permissions together.
bool mayPublish(const profile::Profile &row)
{
    return row.isAuthor || row.isPortalAdmin();
}

QCoro::Task<PublishingPrefsRepository> openRepository(state::Ref ref)
{
    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> opening = prefs::watchSharedPreferences(ref);
    std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
    co_return PublishingPrefsRepository(std::move(store));
}

bool entryPointsShown(state::Ref ref)
{
    const ProfileNow profile = profileNow(ref.watch(profile::currentUserProfileProvider));
    // The rights are settled first, so the preferences are watched only when the profile does not
    // decide. While the profile loads, a stored true still shows the entry points; a stored false
    // hides them until an author's profile arrives.
    if (profile.loaded && profile.row && mayPublish(*profile.row))
        return true;
    const state::AsyncValue<PublishingPrefs> prefs = ref.watch(publishingPrefsControllerProvider);
    return prefs.when([](const PublishingPrefs &p) { return p.showPublishingMenuItems; },
                      [](std::exception_ptr) { return false; }, [] { return false; });
}

bool menuItemsToggleable(state::Ref ref)
{
    const ProfileNow profile = profileNow(ref.watch(profile::currentUserProfileProvider));
    // An unknown profile counts as an ordinary member: the toggle stays usable until an author or
    // administrator is known, for whom it would have no effect.
    if (!profile.loaded || !profile.row)
        return true;
    return !mayPublish(*profile.row);
}

// Shared by the news and event permissions; the id plays no part.
QCoro::Task<bool> resolveCanManage(state::Ref ref, QString)
{
    // Both conditions are needed: an ordinary member with the menu switch on sees the entry
    // points, passes this test and is refused only by the profile below.
    if (!ref.watch(showPublishingEntryPointsProvider))
        co_return false;
    const ProfileNow profile = profileNow(ref.watch(profile::currentUserProfileProvider));
    co_return profile.loaded &&profile.row &&mayPublish(*profile.row);
}

} // namespace

// ---- repository ------------------------------------------------------------------------------------

PublishingPrefsRepository::PublishingPrefsRepository(std::shared_ptr<prefs::PreferenceStore> store)
    : m_store(std::move(store))
{
}

PublishingPrefs PublishingPrefsRepository::load() const
{
    PublishingPrefs prefs;
    if (!m_store)
        return prefs;
    // The fallbacks repeat the defaults of PublishingPrefs, which a missing store returns above;
    // change them together.
    prefs.showPublishingMenuItems = m_store->getBool(kShowMenuItemsKey).value_or(false);
    prefs.newsReminderBannerEnabled = m_store->getBool(kReminderBannerKey).value_or(true);
    prefs.newsNotificationSoundEnabled = m_store->getBool(kNotificationSoundKey).value_or(true);
    return prefs;
}

// The writes finish before the task is handed back (the store writes synchronously); they are
// tasks so that callers need not change should the store ever write in the background.
QCoro::Task<void> PublishingPrefsRepository::writeBool(QString key, bool value) const
{
    const std::shared_ptr<prefs::PreferenceStore> store = m_store;
    writeBoolTo(store, key, value);
    co_return;
}

QCoro::Task<void> PublishingPrefsRepository::setShowPublishingMenuItems(bool value) const
{
    return writeBool(kShowMenuItemsKey, value);
}

QCoro::Task<void> PublishingPrefsRepository::setNewsReminderBannerEnabled(bool value) const
{
    return writeBool(kReminderBannerKey, value);
}

QCoro::Task<void> PublishingPrefsRepository::setNewsNotificationSoundEnabled(bool value) const
{
    return writeBool(kNotificationSoundKey, value);
}

QCoro::Task<void> PublishingPrefsRepository::saveNewsFeedLastSeenSignature(QString signature) const
{
    const std::shared_ptr<prefs::PreferenceStore> store = m_store;
    if (!store)
        throw AppException(QStringLiteral("Хранилище настроек недоступно"));
    // Trimmed here and again on loading, so a signature made of spaces is stored as an empty
    // string and read back as none.
    store->setString(kFeedLastSeenSignatureKey, signature.trimmed());
    co_return;
}

std::optional<QString> PublishingPrefsRepository::loadNewsFeedLastSeenSignature() const
{
    if (!m_store)
        return std::nullopt;
    const std::optional<QString> stored = m_store->getString(kFeedLastSeenSignatureKey);
    if (!stored)
        return std::nullopt;
    const QString trimmed = stored->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// ---- controller ------------------------------------------------------------------------------------

QCoro::Task<PublishingPrefs> PublishingPrefsController::build()
{
    // Watching ties this state to the repository: a new one runs build() again. write() only reads
    // it, since a one-time action needs no subscription.
    QCoro::Task<PublishingPrefsRepository> opening = ref().watchFuture(publishingPrefsRepositoryProvider);
    const PublishingPrefsRepository repo = co_await std::move(opening);
    co_return repo.load();
}

QCoro::Task<void> PublishingPrefsController::write(Switch which, bool value)
{
    const auto self = shared_from_this(); // the provider may be disposed while this waits
    QCoro::Task<PublishingPrefsRepository> opening = ref().readFuture(publishingPrefsRepositoryProvider);
    const PublishingPrefsRepository repo = co_await std::move(opening);
    switch (which) {
    case Switch::MenuItems: {
        QCoro::Task<void> writing = repo.setShowPublishingMenuItems(value);
        co_await std::move(writing);
        break;
    }
    case Switch::ReminderBanner: {
        QCoro::Task<void> writing = repo.setNewsReminderBannerEnabled(value);
        co_await std::move(writing);
        break;
    }
    case Switch::NotificationSound: {
        QCoro::Task<void> writing = repo.setNewsNotificationSoundEnabled(value);
        co_await std::move(writing);
        break;
    }
    }
    // Reached only when the write succeeded. All three switches are read from the store instead of
    // changing one in the old state, so a switch written meanwhile by another call is not lost.
    setData(repo.load());
}

QCoro::Task<void> PublishingPrefsController::setShowPublishingMenuItems(bool value)
{
    return write(Switch::MenuItems, value);
}

QCoro::Task<void> PublishingPrefsController::setNewsReminderBannerEnabled(bool value)
{
    return write(Switch::ReminderBanner, value);
}

QCoro::Task<void> PublishingPrefsController::setNewsNotificationSoundEnabled(bool value)
{
    return write(Switch::NotificationSound, value);
}

// ---- providers -------------------------------------------------------------------------------------

const state::FutureProvider<PublishingPrefsRepository> publishingPrefsRepositoryProvider{
    QStringLiteral("publishingPrefsRepositoryProvider"), &openRepository, state::Lifetime::KeepAlive};

const state::NotifierProvider<PublishingPrefsController> publishingPrefsControllerProvider{
    QStringLiteral("publishingPrefsControllerProvider"), state::Lifetime::KeepAlive};

const state::Provider<bool> showPublishingEntryPointsProvider{QStringLiteral("showPublishingEntryPointsProvider"),
                                                              &entryPointsShown, state::Lifetime::KeepAlive};

const state::Provider<bool> publishingMenuItemsUserToggleableProvider{
    QStringLiteral("publishingMenuItemsUserToggleableProvider"), &menuItemsToggleable, state::Lifetime::KeepAlive};

// Each id gets its own instance, yet all of them run resolveCanManage, and so do the event ones
// below; different ids therefore get the same answer.
const state::Family<state::FutureProvider<bool>, QString> canManageNewsProvider{
    QStringLiteral("canManageNewsProvider"), &resolveCanManage, state::Lifetime::AutoDispose};

const state::Family<state::FutureProvider<bool>, QString> canManageEventProvider{
    QStringLiteral("canManageEventProvider"), &resolveCanManage, state::Lifetime::AutoDispose};

} // namespace verta::publishing
