/*
 * Decides when a news feed holds something unseen by comparing its ids with a signature kept in
 * the publishing preferences. New ids and the first showing of the body queue a check on the event
 * loop. The check raises or lowers the banner, and an acknowledgement stores the current feed as
 * seen. Both run as coroutines on this object, which may be destroyed while they wait, so they
 * test a QPointer after each wait before touching members.
 */
#include "screens/news/controllers/news_reminder_banner_state.h"

#include "features/news/news_logging.h"
#include "features/publishing/data/publishing_providers.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/sound/system_sound.h"
#include "platform/state/app_container.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

namespace verta::presentation {

using publishing::PublishingPrefs;
using publishing::PublishingPrefsRepository;

NewsReminderBannerState::NewsReminderBannerState(QObject *parent) : NewsReminderBannerState(app::appContainer(), parent)
{
}

NewsReminderBannerState::NewsReminderBannerState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(&container)
{
}

// Sorting makes the text independent of feed order: "b", "a" and "a", "b" both give "a,b".
// Changing the order or the separator would make signatures already stored compare as different.
QString NewsReminderBannerState::feedSignature(const QStringList &ids)
{
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return sorted.join(QLatin1Char(','));
}

void NewsReminderBannerState::setFeedIds(const QStringList &ids)
{
    if (ids == m_ids)
        return;
    const QString before = feedSignature(m_ids);
    m_ids = ids;
    Q_EMIT feedIdsChanged();
    // A mere reordering is announced to QML but starts no check, since the signature stays the
    // same. Before bodyShown() the ids are just kept.
    if (m_started && feedSignature(ids) != before)
        scheduleSync();
}

void NewsReminderBannerState::bodyShown()
{
    if (m_started)
        return;
    m_started = true;
    scheduleSync();
}

void NewsReminderBannerState::scheduleSync()
{
    // Several changes in one turn of the event loop share one check, which reads the ids as they
    // stand when it runs.
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check starts, so that a change arriving while it waits can queue
        // another one.
        m_syncQueued = false;
        async::fireAndForgetOn(this, &NewsReminderBannerState::syncBanner); // runs on by itself
    });
}

void NewsReminderBannerState::setBannerShown(bool shown)
{
    if (shown == m_bannerShown)
        return;
    m_bannerShown = shown;
    Q_EMIT bannerShownChanged();
}

void NewsReminderBannerState::acknowledge()
{
    async::fireAndForgetOn(this, &NewsReminderBannerState::acknowledgeFeed);
}

namespace {

// Both switches count as on while the preferences are not loaded.
PublishingPrefs currentPrefs(state::ProviderContainer &container)
{
    const state::AsyncValue<PublishingPrefs> v = container.read(publishing::publishingPrefsControllerProvider);
    return v.when([](const PublishingPrefs &p) { return p; },
                  [](std::exception_ptr) {
                      // A failed load gets the same values as one still pending.
                      return PublishingPrefs{false, true, true};
                  },
                  [] {
                      return PublishingPrefs{false, true, true};
                  });
}

// Whether one of `ids` is not in the seen feed's signature.
bool holdsUnseenId(const QStringList &ids, const QString &seenSignature)
{
    // With "a,b" seen, the feed "a" holds nothing new, while "a,c" does because of "c".
    const QStringList seenList = seenSignature.split(QLatin1Char(','));
    const QSet<QString> seen(seenList.begin(), seenList.end());
    return std::any_of(ids.begin(), ids.end(), [&seen](const QString &id) { return !seen.contains(id); });
}

} // namespace

QCoro::Task<void> NewsReminderBannerState::syncBanner()
{
    QPointer<NewsReminderBannerState> self(this);
    if (!m_container)
        co_return;
    try {
        // An empty feed hides the banner and leaves the stored signature alone, so it cannot
        // become the first feed counted as seen.
        if (self->m_ids.isEmpty()) {
            self->setBannerShown(false);
            Q_EMIT self->settled();
            co_return;
        }
        QPointer<state::ProviderContainer> container = self->m_container;
        // Taken before the wait below: a switch changed meanwhile counts from the next check.
        const PublishingPrefs prefs = currentPrefs(*container);
        QCoro::Task<PublishingPrefsRepository> opening =
            container->readFuture(publishing::publishingPrefsRepositoryProvider);
        const PublishingPrefsRepository repo = co_await std::move(opening);
        if (!self)
            co_return;
        // Built after the wait, so it describes the feed as it is now.
        const QString signature = feedSignature(self->m_ids);
        const std::optional<QString> lastSeen = repo.loadNewsFeedLastSeenSignature();
        if (!lastSeen) {
            // The first look at the feed on this device: it counts as seen.
            QCoro::Task<void> saving = repo.saveNewsFeedLastSeenSignature(signature);
            co_await std::move(saving);
            if (!self)
                co_return;
            self->setBannerShown(false);
            self->m_bannerSignature.reset();
        } else if (prefs.newsReminderBannerEnabled) {
            // Only an item not seen before is news: a feed that merely lost items (withdrawn,
            // or left out by a filter) raises nothing.
            if (*lastSeen != signature && self->m_bannerSignature != signature
                && holdsUnseenId(self->m_ids, *lastSeen)) {
                // Remembering the signature keeps later checks of the same feed from repeating the
                // click.
                self->m_bannerSignature = signature;
                self->setBannerShown(true);
                if (prefs.newsNotificationSoundEnabled && self->m_container)
                    self->m_container->read(sound::systemSoundsProvider)->play(sound::SystemSoundKind::Click);
            }
        } else {
            self->setBannerShown(false);
        }
    } catch (...) {
        // A failed read or save ends here, in the log, as the scheduled call has no caller to
        // report to.
        qCWarning(lcNews).noquote() << QStringLiteral("reminder banner check failed: ")
                                           + errorText(std::current_exception());
    }
    if (self)
        Q_EMIT self->settled();
}

QCoro::Task<void> NewsReminderBannerState::acknowledgeFeed()
{
    QPointer<NewsReminderBannerState> self(this);
    if (!m_container)
        co_return;
    try {
        QPointer<state::ProviderContainer> container = self->m_container;
        QCoro::Task<PublishingPrefsRepository> opening =
            container->readFuture(publishing::publishingPrefsRepositoryProvider);
        const PublishingPrefsRepository repo = co_await std::move(opening);
        if (!self)
            co_return;
        // The ids are read after the repository has opened, so items that came in meanwhile count
        // as seen too.
        QCoro::Task<void> saving = repo.saveNewsFeedLastSeenSignature(feedSignature(self->m_ids));
        co_await std::move(saving);
        if (!self)
            co_return;
        // Reached after a successful save; when saving fails the banner stays up and the member
        // can acknowledge again.
        self->setBannerShown(false);
    } catch (...) {
        qCWarning(lcNews).noquote() << QStringLiteral("saving the seen feed failed: ")
                                           + errorText(std::current_exception());
    }
    if (self)
        Q_EMIT self->settled();
}

} // namespace verta::presentation
