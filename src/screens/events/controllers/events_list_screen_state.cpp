#include "screens/events/controllers/events_list_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "platform/errors/errors.h"
#include "core/network/connectivity_checks.h"
#include "core/network/network_providers.h"
#include "core/utils/event_date_texts.h"
#include "features/events/data/events_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "platform/async/async_utils.h"
#include "platform/state/app_container.h"

#include <QPointer>

namespace verta::presentation {

using events::DirectusEvent;
using events::EventCatalogSegment;

EventsListScreenState::EventsListScreenState(QObject *parent)
    : EventsListScreenState(app::appContainer(), analytics::currentAccessToken, parent)
{
}

EventsListScreenState::EventsListScreenState(state::ProviderContainer &container,
                                             analytics::AccessTokenSource accessToken, QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken)), m_cards(new EventCardModel(this))
{
    m_signedIn = m_accessToken && !m_accessToken().trimmed().isEmpty();
    watchProviders();
}

QString EventsListScreenState::formatCacheTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("dd.MM HH:mm"));
}

void EventsListScreenState::watchProviders()
{
    m_subs.push_back(m_container.listen(
        network::directusConfigProvider,
        [this](const config::DirectusConfig &c) {
            m_config = c;
            recompute();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        network::connectivityListProvider,
        [this](const state::AsyncValue<network::ConnectivityReport> &r) {
            // Until the stream has spoken, the source's current report stands in.
            const network::ConnectivityReport *report = r.valueOrNull();
            m_offline = network::isConnectivityOffline(report ? *report : network::connectivitySource().lastReport());
            recompute();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        events::eventsCacheSavedAtProvider,
        [this](const state::AsyncValue<std::optional<QDateTime>> &v) {
            const std::optional<QDateTime> *at = v.valueOrNull();
            m_cachedAt = at ? *at : std::nullopt;
            recompute();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        events::eventCatalogSegmentProvider,
        [this](const EventCatalogSegment &s) {
            m_segment = s;
            recompute();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        favorites::showOnlyMyFavoriteEventsProvider,
        [this](const bool &on) {
            m_favoritesOnly = on;
            recompute();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        favorites::eventFavoriteIdsProvider,
        [this](const state::AsyncValue<QSet<QString>> &v) {
            const QSet<QString> *ids = v.valueOrNull();
            m_favoriteIds = ids ? *ids : QSet<QString>();
            recompute();
        },
        state::ListenMode::FireImmediately));
    m_subs.push_back(m_container.listen(
        events::publishedDirectusEventsProvider,
        [this](const state::AsyncValue<QList<DirectusEvent>> &v) {
            m_events = v;
            if (!v.isLoading())
                m_refreshing = false;
            recompute();
        },
        state::ListenMode::FireImmediately));
}

void EventsListScreenState::recompute()
{
    Status status = Status::Loading;
    QString message;
    bool configured = false;
    QString emptyTitle;
    QString emptyText;
    QString banner;
    QList<EventCard> cards;

    const QList<DirectusEvent> *catalogue = m_events.hasError() ? nullptr : m_events.valueOrNull();
    if (m_events.hasError()) {
        status = Status::Error;
        message = userFacingErrorMessage(m_events.error());
        configured = m_config.isConfigured();
    } else if (catalogue && !m_config.isConfigured()) {
        status = Status::Error;
        message = QStringLiteral("Сервер данных не настроен.");
    } else if (catalogue && catalogue->isEmpty()) {
        status = Status::CatalogEmpty;
        emptyTitle = m_offline ? QStringLiteral("Нет сохранённого каталога") : QStringLiteral("Пока нет мероприятий");
        emptyText =
            m_offline
                ? QStringLiteral("Подключитесь к сети и откройте каталог хотя бы раз — список сохранится для офлайна.")
                : QStringLiteral("Проверьте подключение к сети или повторите позже.");
    } else if (catalogue) {
        QList<DirectusEvent> shown = events::filterEventsBySegment(*catalogue, m_segment);
        if (m_favoritesOnly && m_signedIn) {
            shown.removeIf([this](const DirectusEvent &e) { return !m_favoriteIds.contains(e.id); });
        }
        if (shown.isEmpty()) {
            status = Status::SegmentEmpty;
        } else {
            status = Status::List;
            if (m_offline && m_cachedAt) {
                banner = QStringLiteral("Показан сохранённый каталог (") + formatCacheTime(*m_cachedAt)
                         + QStringLiteral("). Подключитесь к сети для обновления.");
            }
            const QString base = m_config.baseUrl().value_or(QString());
            for (const DirectusEvent &e : std::as_const(shown)) {
                cards.append(EventCard{e.id, boundedText(e.title, kShownTextLimit), events::catalogStatusLabelRu(e),
                                       e.organizerKind == QStringLiteral("third_party"),
                                       utils::formatDirectusEventDateRange(e.dateFrom, e.dateTo),
                                       boundedText(e.location, kShownTextLimit), e.logoUrl(base).value_or(QString()),
                                       m_favoriteIds.contains(e.id)});
            }
        }
    }

    m_status = status;
    m_errorMessage = message;
    m_errorConfigured = configured;
    m_emptyTitle = emptyTitle;
    m_emptyText = emptyText;
    m_offlineBanner = banner;
    m_cards->setCards(cards);
    Q_EMIT bodyChanged();
}

void EventsListScreenState::chooseSegment(int segment)
{
    if (segment < 0 || segment > int(EventCatalogSegment::archive))
        return;
    m_container.notifier(events::eventCatalogSegmentProvider)->set(EventCatalogSegment(segment));
}

void EventsListScreenState::setFavoritesOnly(bool on)
{
    m_container.notifier(favorites::showOnlyMyFavoriteEventsProvider)->set(on);
}

void EventsListScreenState::retry()
{
    m_container.invalidate(events::publishedDirectusEventsProvider);
}

void EventsListScreenState::refresh()
{
    m_refreshing = true;
    Q_EMIT bodyChanged();
    m_container.invalidate(events::publishedDirectusEventsProvider);
}

QString EventsListScreenState::detailPath(const QString &eventId) const
{
    return app::AppRoutes::eventDetailPath(eventId);
}

void EventsListScreenState::toggleFavorite(const QString &eventId)
{
    const bool wasFavorite = m_favoriteIds.contains(eventId);
    async::fireAndForget([self = QPointer(this), eventId, wasFavorite]() -> QCoro::Task<void> {
        if (self)
            co_await self->runToggle(eventId, wasFavorite);
    });
}

QCoro::Task<void> EventsListScreenState::runToggle(QString eventId, bool wasFavorite)
{
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    if (token.isEmpty())
        co_return;
    QPointer<EventsListScreenState> self(this);
    state::ProviderContainer &container = m_container;
    const std::shared_ptr<const favorites::UserFavoritesApiClient> client =
        container.read(favorites::userFavoritesApiClientProvider);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> call = wasFavorite ? client->remove(token, QStringLiteral("event"), eventId)
                                             : client->add(token, QStringLiteral("event"), eventId);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        container.invalidate(favorites::eventFavoriteIdsProvider);
        co_return;
    }
    if (self)
        Q_EMIT self->message(userFacingErrorMessage(failure), 4000);
}

} // namespace verta::presentation
