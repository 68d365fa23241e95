#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/config/directus_config.h"
#include "core/network/connectivity.h"
#include "features/events/data/directus_event.h"
#include "features/events/data/event_catalog.h"
#include "features/news/data/directus_news_item.h"
#include "features/news/data/news_author_labels.h"
#include "features/news/data/news_feed.h"
#include "platform/state/provider_container.h"

namespace verta::presentation {

// The state of the news feed screen (route "/news") over the feed's store (`feed`, a
// news::NewsFeed, the shared one), whose status, error, cards, filter, author labels and the ids
// its reminder banner compares the screen binds itself. This state adds what is the screen's
// own: the filter chips with their two sheets (they show and set the feed's filter), whether the
// content server's address is set (`configured`; a list without it shows
// missingConfigurationMessage), and whether the device is offline (`offline`: the offline banner
// and the wording of an empty list, `emptyText`). The screen pushes `navigate` locations through
// the router.
//
// A sheet option is {value, label}; the first one (value "") clears that filter.
class NewsListScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool configured READ configured NOTIFY configuredChanged)
    Q_PROPERTY(QString missingConfigurationMessage READ missingConfigurationMessage CONSTANT)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY offlineChanged)
    Q_PROPERTY(verta::news::NewsFeed *feed READ feed CONSTANT)
    Q_PROPERTY(QStringList itemIds READ itemIds NOTIFY itemIdsChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY chipsChanged)
    Q_PROPERTY(bool featuredSelected READ featuredSelected NOTIFY chipsChanged)
    Q_PROPERTY(bool eventSelected READ eventSelected NOTIFY chipsChanged)
    Q_PROPERTY(bool authorSelected READ authorSelected NOTIFY chipsChanged)
    Q_PROPERTY(QString eventChipLabel READ eventChipLabel NOTIFY chipsChanged)
    Q_PROPERTY(QString authorChipLabel READ authorChipLabel NOTIFY chipsChanged)
    Q_PROPERTY(QVariantList eventOptions READ eventOptions NOTIFY chipsChanged)
    Q_PROPERTY(QVariantList authorOptions READ authorOptions NOTIFY chipsChanged)

public:
    explicit NewsListScreenState(QObject *parent = nullptr);
    NewsListScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~NewsListScreenState() override;

    bool configured() const { return m_config.isConfigured(); }
    bool offline() const { return m_connectivity->offline(); }
    // The note of an empty list: offline or online wording.
    QString emptyText() const;
    news::NewsFeed *feed() const;
    QStringList itemIds() const;
    bool allSelected() const { return filter().isDefault(); }
    bool featuredSelected() const { return filter().featuredOnly; }
    bool eventSelected() const;
    bool authorSelected() const;
    QString eventChipLabel() const;
    QString authorChipLabel() const;
    QVariantList eventOptions() const;
    QVariantList authorOptions() const;

    // The message shown when the content server's address is not part of the build.
    static QString missingConfigurationMessage();

    // "Все": the default filter.
    Q_INVOKABLE void chooseAll();
    // "Избранное": featured only on or off, the event and the author kept.
    Q_INVOKABLE void setFeaturedOnly(bool on);
    // A choice of a sheet: the trimmed value, none when blank; the other two filters kept.
    Q_INVOKABLE void chooseEvent(const QString &eventId);
    Q_INVOKABLE void chooseAuthor(const QString &author);
    // "Повторить" of the error view and of the offline banner: reads the list again.
    Q_INVOKABLE void retry();
    // A tapped card: emits navigate with the item's detail location.
    Q_INVOKABLE void openItem(const QString &newsId);

Q_SIGNALS:
    void configuredChanged();
    void offlineChanged();
    void itemIdsChanged();
    void chipsChanged();
    void navigate(const QString &location);

private:
    void watchProviders();
    void bindFeed();
    const news::NewsListFilter &filter() const { return m_feed->filter(); }
    void setFilter(const news::NewsListFilter &next);
    QList<events::DirectusEvent> currentEvents() const;

    std::shared_ptr<news::NewsFeed> m_feed;
    std::shared_ptr<events::EventCatalog> m_catalog;
    std::shared_ptr<network::Connectivity> m_connectivity;
    const config::DirectusConfig m_config;
};

} // namespace verta::presentation
