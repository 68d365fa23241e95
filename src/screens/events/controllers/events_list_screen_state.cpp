/*
 * Combines the shared event catalogue, the connectivity, the configuration and the member's
 * favourites into one state for the list page. Changes in the catalogue's content, the network or
 * the favourites lead to recompute(), which filters the cards and then derives the status and its
 * texts together. User actions don't edit that state directly: they change the catalogue, a
 * provider or the server, and the result comes back through the same signals and listeners. Only
 * the pull-to-refresh flag is kept apart.
 */
#include "screens/events/controllers/events_list_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "core/network/network_providers.h"
#include "features/events/data/events_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "platform/async/async_utils.h"
#include "platform/state/app_container.h"

#include <QPointer>

namespace verta::presentation {

EventsListScreenState::EventsListScreenState(QObject *parent)
    : EventsListScreenState(app::appContainer(), analytics::currentAccessToken, parent)
{
}

EventsListScreenState::EventsListScreenState(state::ProviderContainer &container,
                                             analytics::AccessTokenSource accessToken, QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken)),
      m_catalog(container.read(events::publishedDirectusEventsProvider)),
      m_connectivity(container.read(network::connectivityProvider)),
      m_config(container.read(network::directusConfigProvider)), m_cards(new EventCardsView(this))
{
    // Set before the bindings below, because recompute() needs it and may run as soon as they are
    // made.
    m_signedIn = m_accessToken && !m_accessToken().trimmed().isEmpty();
    // The cards get their source here before watchProviders() adds its listeners, whose immediate
    // first calls run recompute() and give the page its first status.
    bindCatalog();
    watchProviders();
}

void EventsListScreenState::bindCatalog()
{
    m_cards->setCards(m_catalog->cards());
    const auto changed = [this] { recompute(); };
    connect(m_catalog.get(), &events::EventCatalog::statusChanged, this, changed);
    connect(m_catalog.get(), &events::EventCatalog::eventsChanged, this, changed);
    connect(m_catalog.get(), &events::EventCatalog::cachedAtChanged, this, changed);
    connect(m_catalog.get(), &events::EventCatalog::segmentChanged, this, [this] {
        recompute();
        Q_EMIT segmentChanged();
    });
    // A finished read ends only the pull indicator. Reads that no pull began leave m_refreshing
    // false and pass without a signal from here.
    connect(m_catalog.get(), &events::EventCatalog::readingChanged, this, [this] {
        if (m_refreshing && !m_catalog->reading()) {
            m_refreshing = false;
            Q_EMIT bodyChanged();
        }
    });
    // Opening the catalogue reads it again: the cached list at once, the server's behind it.
    m_catalog->reload();
}

QString EventsListScreenState::formatCacheTime(const QDateTime &time)
{
    // Converted to local time first: a copy saved at 06:07 UTC reads 09:07 in a UTC+3 zone.
    return time.toLocalTime().toString(QStringLiteral("dd.MM HH:mm"));
}

void EventsListScreenState::watchProviders()
{
    connect(m_connectivity.get(), &network::Connectivity::offlineChanged, this, &EventsListScreenState::recompute);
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
            // With no value there is no set to use, so the member counts as having no favourites
            // until one arrives.
            const QSet<QString> *ids = v.valueOrNull();
            m_favoriteIds = ids ? *ids : QSet<QString>();
            recompute();
        },
        state::ListenMode::FireImmediately));
}

// Everything is built in locals that start blank and is then stored as a whole with one signal. A
// branch therefore sets only what it needs, and no text of an earlier status survives: leaving
// CatalogEmpty, for example, clears emptyTitle and emptyText.
void EventsListScreenState::recompute()
{
    using CatalogStatus = events::EventCatalog::Status;
    Status status = Status::Loading;
    QString message;
    bool configured = false;
    QString emptyTitle;
    QString emptyText;
    QString banner;

    // The favourites' view of the segment's cards: the rows it shows follow at once.
    m_cards->setFavorites(m_favoriteIds, m_favoritesOnly && m_signedIn);
    const CatalogStatus catalogue = m_catalog->status();
    // The order of the tests decides. The catalogue's own error comes first; a missing
    // configuration then outranks an empty catalogue; only after that are the visible rows
    // counted. A catalogue that is neither Error nor Ready falls through to Loading.
    if (catalogue == CatalogStatus::Error) {
        status = Status::Error;
        message = m_catalog->errorMessage();
        // Tells a failed read on a configured server from one without configuration; the branch
        // below leaves it false.
        configured = m_config.isConfigured();
    } else if (catalogue == CatalogStatus::Ready && !m_config.isConfigured()) {
        status = Status::Error;
        message = QStringLiteral("Сервер данных не настроен.");
    } else if (catalogue == CatalogStatus::Ready && m_catalog->events().isEmpty()) {
        status = Status::CatalogEmpty;
        emptyTitle = m_connectivity->offline() ? QStringLiteral("Нет сохранённого каталога")
                                               : QStringLiteral("Пока нет мероприятий");
        emptyText =
            m_connectivity->offline()
                ? QStringLiteral("Подключитесь к сети и откройте каталог хотя бы раз — список сохранится для офлайна.")
                : QStringLiteral("Проверьте подключение к сети или повторите позже.");
    } else if (catalogue == CatalogStatus::Ready) {
        // Counts the rows after filtering, which is why setFavorites() has to run first. A segment
        // with 5 events and no favourite among them gives SegmentEmpty while the filter is on.
        if (m_cards->rowCount() == 0) {
            status = Status::SegmentEmpty;
        } else {
            status = Status::List;
            // Both conditions are needed: without a known time for the saved copy, the offline
            // list appears with no banner.
            if (m_connectivity->offline() && m_catalog->cachedAt()) {
                banner = QStringLiteral("Показан сохранённый каталог (") + formatCacheTime(*m_catalog->cachedAt())
                         + QStringLiteral("). Подключитесь к сети для обновления.");
            }
        }
    }

    m_status = status;
    m_errorMessage = message;
    m_errorConfigured = configured;
    m_emptyTitle = emptyTitle;
    m_emptyText = emptyText;
    m_offlineBanner = banner;
    Q_EMIT bodyChanged();
}

void EventsListScreenState::chooseSegment(int segment)
{
    m_catalog->setSegment(segment); // a number that is no segment changes nothing
}

void EventsListScreenState::setFavoritesOnly(bool on)
{
    // m_favoritesOnly isn't touched here; the listener in watchProviders() sets it when the
    // provider changes, so everything that uses the provider agrees.
    m_container.notifier(favorites::showOnlyMyFavoriteEventsProvider)->set(on);
}

void EventsListScreenState::retry()
{
    m_catalog->reload();
}

void EventsListScreenState::refresh()
{
    // The flag is taken from reading() after the reload has been asked for, so it is raised only
    // if a read is under way. Raised without one, it would wait for an end that might not come.
    m_catalog->reload();
    m_refreshing = m_catalog->reading();
    Q_EMIT bodyChanged();
}

QString EventsListScreenState::detailPath(const QString &eventId) const
{
    return app::AppRoutes::eventDetailPath(eventId);
}

void EventsListScreenState::toggleFavorite(const QString &eventId)
{
    // The direction is fixed at the moment of the tap, so favourites arriving before the request
    // starts can't turn an add into a remove.
    const bool wasFavorite = m_favoriteIds.contains(eventId);
    async::fireAndForget([self = QPointer(this), eventId, wasFavorite]() -> QCoro::Task<void> {
        if (self)
            co_await self->runToggle(eventId, wasFavorite);
    });
}

// The star isn't changed in advance. Success invalidates the favourite ids, and the listener in
// watchProviders() brings the new set into recompute().
QCoro::Task<void> EventsListScreenState::runToggle(QString eventId, bool wasFavorite)
{
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    if (token.isEmpty())
        co_return;
    // The screen may be destroyed while the request is awaited. The guard and the container
    // reference are therefore taken into locals beforehand, and the shared client stays alive
    // through its own pointer.
    QPointer<EventsListScreenState> self(this);
    state::ProviderContainer &container = m_container;
    const std::shared_ptr<const favorites::UserFavoritesApiClient> client =
        container.read(favorites::userFavoritesApiClientProvider);
    // The exception is kept and handled after the catch block, so both outcomes are dealt with in
    // one place once the call has ended.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> call = wasFavorite ? client->remove(token, QStringLiteral("event"), eventId)
                                             : client->add(token, QStringLiteral("event"), eventId);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Runs even if the screen has gone, because the favourites belong to the container and
        // other users of them need the new set; only the error message needs a living screen.
        container.invalidate(favorites::eventFavoriteIdsProvider);
        co_return;
    }
    if (self)
        Q_EMIT self->message(userFacingErrorMessage(failure), 4000);
}

} // namespace verta::presentation
