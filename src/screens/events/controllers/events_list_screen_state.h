#pragma once

#include "core/config/directus_config.h"
#include "core/network/connectivity.h"
#include "features/analytics/data/analytics_events_client.h"
#include "features/events/data/directus_event.h"
#include "features/events/data/event_catalog.h"
#include "screens/events/controllers/event_cards_view.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The event catalogue (route "/events") over the shared catalogue's store (events::EventCatalog:
// its events, its segment, the cards of that segment, the time of its cached copy), adding what
// is the screen's own: the configuration check, the offline banner and the favourites (the chip,
// the stars and the filter). Signed in (an access token is there when the state is made) shows
// the favourites chip and the stars; signed out the filter has no effect.
//
// `status`: Loading; Error (errorMessage, errorConfigured); CatalogEmpty (emptyTitle, emptyText:
// offline or online wording); SegmentEmpty (the segment bar and the note only); List (cards,
// offlineBanner when offline and the cache time is known). The shown list stays while the
// catalogue reads again. A star tap adds or removes the favourite on the server and then reads
// the favourites again; a failure is reported through `message`.
class EventsListScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY bodyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY bodyChanged)
    Q_PROPERTY(bool errorConfigured READ errorConfigured NOTIFY bodyChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY bodyChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY bodyChanged)
    Q_PROPERTY(QString offlineBanner READ offlineBanner NOTIFY bodyChanged)
    Q_PROPERTY(int segment READ segment NOTIFY segmentChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY bodyChanged)
    Q_PROPERTY(bool signedIn READ signedIn CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY bodyChanged)
    Q_PROPERTY(verta::presentation::EventCardsView *cards READ cards CONSTANT)

public:
    enum class Status { Loading, Error, CatalogEmpty, SegmentEmpty, List };
    Q_ENUM(Status)

    explicit EventsListScreenState(QObject *parent = nullptr);
    EventsListScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                          QObject *parent = nullptr);

    Status status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    bool errorConfigured() const { return m_errorConfigured; }
    QString emptyTitle() const { return m_emptyTitle; }
    QString emptyText() const { return m_emptyText; }
    QString offlineBanner() const { return m_offlineBanner; }
    int segment() const { return m_catalog->segmentIndex(); }
    bool favoritesOnly() const { return m_favoritesOnly; }
    bool signedIn() const { return m_signedIn; }
    bool refreshing() const { return m_refreshing; }
    EventCardsView *cards() const { return m_cards; }
    events::EventCatalog *catalog() const { return m_catalog.get(); }

    // "05.03 09:07": day.month hour:minute in local time.
    static QString formatCacheTime(const QDateTime &time);

    // A segment chip (0 "Все" … 3 "Архив"); tapping the chosen one keeps it.
    Q_INVOKABLE void chooseSegment(int segment);
    Q_INVOKABLE void setFavoritesOnly(bool on);
    Q_INVOKABLE void toggleFavorite(const QString &eventId);
    // "Повторить" and pull to refresh: the catalogue reads again; pulled, `refreshing` until that
    // read ends.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE QString detailPath(const QString &eventId) const;

Q_SIGNALS:
    void bodyChanged();
    void segmentChanged();
    void message(const QString &text, int durationMs);

private:
    void watchProviders();
    void bindCatalog();
    void recompute();
    QCoro::Task<void> runToggle(QString eventId, bool wasFavorite);

    state::ProviderContainer &m_container;
    analytics::AccessTokenSource m_accessToken;
    std::vector<state::Subscription> m_subs;

    std::shared_ptr<events::EventCatalog> m_catalog;
    std::shared_ptr<network::Connectivity> m_connectivity;
    const config::DirectusConfig m_config;
    bool m_favoritesOnly = false;
    QSet<QString> m_favoriteIds;
    bool m_signedIn = false;
    bool m_refreshing = false;

    Status m_status = Status::Loading;
    QString m_errorMessage;
    bool m_errorConfigured = false;
    QString m_emptyTitle;
    QString m_emptyText;
    QString m_offlineBanner;
    EventCardsView *m_cards;
};

} // namespace verta::presentation
