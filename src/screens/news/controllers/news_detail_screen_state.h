#pragma once

#include "platform/errors/errors.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/config/directus_config.h"
#include "features/news/data/directus_news_item.h"
#include "features/news/data/news_author_labels.h"
#include "features/news/data/news_feed.h"
#include "platform/state/provider_container.h"

namespace verta::presentation {

// The state of one news item's screen (route "/news/<id>"). Set `newsId` (the route's argument;
// an absent one is empty); the item is read on the next turn of the event loop, so a screen that
// sets the id right after it is made reads once.
//
// `status`: Loading, Error (errorMessage), Missing (no such published item) or Item.
// The first time an item is shown the view is reported to analytics ("news_view"), once.
class NewsDetailScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString newsId READ newsId WRITE setNewsId NOTIFY newsIdChanged)
    Q_PROPERTY(Status status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY contentChanged)
    Q_PROPERTY(QString revisionLine READ revisionLine NOTIFY contentChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY contentChanged)
    Q_PROPERTY(QString body READ body NOTIFY contentChanged)
    Q_PROPERTY(bool hasEvent READ hasEvent NOTIFY contentChanged)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY canEditChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    // What the screen shows.
    enum class Status { Loading, Error, Missing, Item };
    Q_ENUM(Status)

    explicit NewsDetailScreenState(QObject *parent = nullptr);
    NewsDetailScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString newsId() const { return m_newsId; }
    void setNewsId(const QString &id);
    Status status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    QString title() const { return m_item ? boundedText(m_item->title(), kShownTextLimit) : QString(); }
    QString metaLine() const;
    QString revisionLine() const;
    QString coverUrl() const;
    // The Markdown shown: the trimmed content, else the trimmed excerpt, else "Нет текста.".
    QString body() const;
    bool hasEvent() const { return m_item && m_item->eventId().has_value(); }
    bool canEdit() const { return m_canEdit; }
    bool refreshing() const { return m_refreshing; }

    // The body text of an item (see body()).
    static QString bodyOf(const news::DirectusNewsItem &item);

    // Pull-to-refresh: reads the item again; `refreshing` until the new value is there.
    Q_INVOKABLE void refresh();
    // "Связанное событие" and "Править": emit navigate with the location to push.
    Q_INVOKABLE void openEvent();
    Q_INVOKABLE void openEditor();

    QCoro::Task<void> runRefresh();

Q_SIGNALS:
    void newsIdChanged();
    void contentChanged();
    void canEditChanged();
    void refreshingChanged();
    void navigate(const QString &location);

private:
    void subscribe();
    void apply();
    void reportViewOnce();
    void setRefreshing(bool on);

    state::ProviderContainer &m_container;
    std::shared_ptr<news::NewsFeed> m_feed; // the shared feed: its author labels
    state::Subscription m_configSub;
    state::Subscription m_itemSub;
    state::Subscription m_canEditSub;
    QString m_newsId;
    QString m_subscribedId;
    bool m_subscribed = false;
    bool m_subscribeQueued = false;

    config::DirectusConfig m_config;
    state::AsyncValue<std::optional<news::DirectusNewsItem>> m_state;
    Status m_status = Status::Loading;
    QString m_errorMessage;
    std::optional<news::DirectusNewsItem> m_item;
    bool m_canEdit = false;
    bool m_refreshing = false;
    bool m_viewReported = false;
};

} // namespace verta::presentation
