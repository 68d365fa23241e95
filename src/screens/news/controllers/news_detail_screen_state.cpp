/*
 * Keeps one news item's page up to date from three container subscriptions: the configuration, the
 * item and the right to edit it. The constructor and setNewsId() only queue subscribe() on the
 * event loop; subscribe() ties the item and the permission to the current id. Item states pass
 * through apply(), which sets status, item and error text together before it emits contentChanged.
 * The text getters compute from m_item on each read and give an empty string without one.
 * refresh() invalidates the item's provider and lets the result arrive through the same
 * subscription.
 */
#include "screens/news/controllers/news_detail_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "core/network/network_providers.h"
#include "features/analytics/data/analytics_events_client.h"
#include "features/news/data/news_providers.h"
#include "features/publishing/data/publishing_providers.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace verta::presentation {

using news::DirectusNewsItem;

NewsDetailScreenState::NewsDetailScreenState(QObject *parent) : NewsDetailScreenState(app::appContainer(), parent) {}

NewsDetailScreenState::NewsDetailScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_feed(container.read(news::publishedDirectusNewsProvider))
{
    // The configuration matters here for coverUrl(), which builds the image address from the base
    // URL, so a new configuration has to notify contentChanged.
    m_configSub = m_container.listen(
        network::directusConfigProvider,
        [this](const config::DirectusConfig &c) {
            m_config = c;
            Q_EMIT contentChanged();
        },
        state::ListenMode::FireImmediately);
    // The author's label is the feed's: the feed is read for it when the page opens first.
    m_feed->open();
    // Labels can arrive after the item. Of the content properties only metaLine depends on them,
    // and contentChanged is its notify signal.
    connect(m_feed.get(), &news::NewsFeed::labelsChanged, this, &NewsDetailScreenState::contentChanged);
    // The route's id arrives right after the screen is made; an absent one is read as empty.
    m_subscribeQueued = true;
    // With `this` as its context the timer is dropped if the screen is destroyed first. An id set
    // in the same turn is only stored, because m_subscribed is still false: constructing and then
    // setting "7" leads to one subscription, for "7".
    QTimer::singleShot(0, this, [this] {
        m_subscribeQueued = false;
        subscribe();
    });
}

void NewsDetailScreenState::setNewsId(const QString &id)
{
    if (id == m_newsId)
        return;
    m_newsId = id;
    Q_EMIT newsIdChanged();
    // Before the first subscription the constructor's timer is still pending and will read the new
    // id. Later, changes made in one turn share one timer: "7" to "8" to "9" subscribes to "9"
    // only.
    if (m_subscribed && !m_subscribeQueued) {
        m_subscribeQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_subscribeQueued = false;
            subscribe();
        });
    }
}

void NewsDetailScreenState::subscribe()
{
    // An id changed and set back before the timer fires keeps its subscription. m_subscribed is
    // tested as well because m_subscribedId starts empty: without it a screen with an empty id
    // would never subscribe and would stay in Loading.
    if (m_subscribed && m_subscribedId == m_newsId)
        return;
    m_subscribed = true;
    m_subscribedId = m_newsId;
    m_itemSub = m_container.listen(
        news::directusNewsByIdProvider(m_newsId),
        [this](const state::AsyncValue<std::optional<DirectusNewsItem>> &v) {
            m_state = v;
            apply();
        },
        state::ListenMode::FireImmediately);
    m_canEditSub = m_container.listen(
        publishing::canManageNewsProvider(m_newsId),
        [this](const state::AsyncValue<bool> &v) {
            // Loading, a failure, and a value that comes together with an error all count as no
            // permission, so editing is offered only on a definite yes.
            const bool can = v.hasValue() && !v.hasError() && v.value();
            if (can == m_canEdit)
                return;
            m_canEdit = can;
            Q_EMIT canEditChanged();
        },
        state::ListenMode::FireImmediately);
}

void NewsDetailScreenState::apply()
{
    using Found = std::optional<DirectusNewsItem>;
    // Each of the three handlers sets item, status and message, so nothing from an earlier state,
    // such as an old error text, survives a change.
    m_state.when(
        [this](const Found &found) {
            m_item = found;
            // A successful read may still hold no item; that is Missing, not Error, and it reports
            // no view.
            m_status = found ? Status::Item : Status::Missing;
            m_errorMessage.clear();
        },
        [this](std::exception_ptr error) {
            m_item.reset();
            m_status = Status::Error;
            m_errorMessage = userFacingErrorMessage(error);
        },
        [this] {
            m_item.reset();
            m_status = Status::Loading;
            m_errorMessage.clear();
        });
    Q_EMIT contentChanged();
    if (m_item)
        reportViewOnce();
}

void NewsDetailScreenState::reportViewOnce()
{
    if (m_viewReported)
        return;
    // Set before the attempt, so one that throws is not repeated when the item's state changes
    // again.
    m_viewReported = true;
    try {
        const auto client = m_container.read(analytics::analyticsEventsClientProvider);
        if (client)
            client->trackInBackground(QStringLiteral("news_view"), QJsonObject{{QStringLiteral("news_id"), m_newsId}});
    } catch (...) {
        // A usage event never disturbs the screen.
    }
}

QString NewsDetailScreenState::metaLine() const
{
    return m_item ? news::newsPublicationMetaLine(*m_item, m_feed->authorLabels()).value_or(QString()) : QString();
}

QString NewsDetailScreenState::revisionLine() const
{
    return m_item ? news::newsRevisionMetaLine(*m_item).value_or(QString()) : QString();
}

QString NewsDetailScreenState::coverUrl() const
{
    return m_item ? m_item->imageUrl(m_config.baseUrl().value_or(QString())).value_or(QString()) : QString();
}

QString NewsDetailScreenState::bodyOf(const DirectusNewsItem &item)
{
    // Text of spaces alone counts as absent: content "  " with excerpt "Short" shows "Short".
    // Trimming comes before the length limit, so outer blanks use up none of it.
    const QString content = item.content().trimmed();
    if (!content.isEmpty())
        return boundedText(content, kShownLongTextLimit);
    const QString excerpt = item.excerpt().trimmed();
    if (!excerpt.isEmpty())
        return boundedText(excerpt, kShownLongTextLimit);
    return QStringLiteral("Нет текста.");
}

QString NewsDetailScreenState::body() const
{
    return m_item ? bodyOf(*m_item) : QString();
}

void NewsDetailScreenState::setRefreshing(bool on)
{
    if (on == m_refreshing)
        return;
    m_refreshing = on;
    Q_EMIT refreshingChanged();
}

void NewsDetailScreenState::refresh()
{
    // A second pull during a running refresh is ignored, which keeps one coroutine in charge of
    // switching the flag off.
    if (m_refreshing)
        return;
    async::fireAndForgetOn(this, &NewsDetailScreenState::runRefresh);
}

QCoro::Task<void> NewsDetailScreenState::runRefresh()
{
    // The screen can be destroyed while the coroutine waits. After the co_await only this guarded
    // pointer may be used, not members through `this`.
    QPointer<NewsDetailScreenState> self(this);
    self->setRefreshing(true);
    // Taken before the wait, so invalidating and reading concern the same item even if newsId
    // changes meanwhile.
    const auto provider = news::directusNewsByIdProvider(self->m_newsId);
    QPointer<state::ProviderContainer> container = &self->m_container;
    try {
        container->invalidate(provider);
        QCoro::Task<std::optional<DirectusNewsItem>> reading = container->readFuture(provider);
        co_await std::move(reading);
    } catch (...) {
        // The failure is the provider's new state, which the screen shows.
    }
    // Reached after success and failure alike, so the refresh indicator cannot stay on after a
    // failed read.
    if (self)
        self->setRefreshing(false);
}

void NewsDetailScreenState::openEvent()
{
    if (m_item && m_item->eventId())
        Q_EMIT navigate(app::AppRoutes::eventDetailPath(*m_item->eventId()));
}

void NewsDetailScreenState::openEditor()
{
    // The permission is checked again here, so a call from the page without it does nothing.
    if (m_canEdit)
        Q_EMIT navigate(app::AppRoutes::publishingComposeUri(QStringLiteral("news"), m_newsId));
}

} // namespace verta::presentation
