#pragma once

#include "features/news/data/directus_news_item.h"
#include "features/news/data/news_author_labels.h"
#include "features/news/data/news_card_model.h"
#include "features/news/data/news_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <optional>

namespace verta::news {

// Reads the labels of these member ids (one query of the back end).
using NewsAuthorLabelReader = std::function<QCoro::Task<NewsAuthorLabels>(QStringList memberIds)>;

// The news feed: the published news of its filter, held as items and as the cards the list
// shows, with the labels of the members among their authors. Owns its repository (and so the
// news cache), its filter (the default one when made; it lives as long as the feed) and the
// labels; takes the label reader by constructor.
//
// open() reads the list the first time the list is asked for (later calls do nothing); after
// that setFilter() (a different filter) and reload() ("Повторить") read it again, and refresh()
// does when the list was opened (the server's list has changed).
// With the default filter and cached rows the cached list is shown at once and one read of the
// server follows, whose merged list goes straight to the cards (a failure of it is logged as
// "[directus] news background refresh: " and changes nothing); otherwise the answer is shown
// when it arrives. A filtered read whose every request failed is an error. A read begun before
// the latest one is dropped when it ends.
//
// `status`: Loading (nothing shown yet, or a new filter's answer awaited), Error (error(),
// errorMessage; the items are none) or Ready (items(), the cards, `itemIds`). A failure stays until a later read
// ends; a list stays while it is read again for the same filter. `unfilteredIds`: the ids of the
// last list of the default filter, which the reminder banner compares (a filtered list leaves
// them as they were).
//
// After a list whose member authors are not the ones last read, their labels are read once (one
// `profiles` query); the cards' meta lines and authorLabels() use them. A failed read leaves
// labelsError() and no labels, and the next list reads them again.
class NewsFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("reached through publishedDirectusNewsProvider")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(verta::news::NewsCardModel *cards READ cards CONSTANT)
    Q_PROPERTY(QStringList itemIds READ itemIds NOTIFY itemsChanged)
    Q_PROPERTY(QStringList unfilteredIds READ unfilteredIds NOTIFY unfilteredIdsChanged)
    Q_PROPERTY(verta::news::NewsListFilter filter READ filter NOTIFY filterChanged)

public:
    enum class Status { Loading, Error, Ready };
    Q_ENUM(Status)

    NewsFeed(NewsRepository repository, NewsAuthorLabelReader readLabels, QObject *parent = nullptr);

    Status status() const { return m_status; }
    std::exception_ptr error() const { return m_error; }
    // The user-facing text of error(); empty without a failure.
    QString errorMessage() const;
    const QList<DirectusNewsItem> &items() const { return m_items; }
    NewsCardModel *cards() const { return m_cards; }
    QStringList itemIds() const;
    QStringList unfilteredIds() const { return m_unfilteredIds; }
    const NewsListFilter &filter() const { return m_filter; }

    const NewsAuthorLabels &authorLabels() const { return m_labels; }
    std::exception_ptr labelsError() const { return m_labelsError; }
    // False while the list or its labels are being read for the first time.
    bool labelsSettled() const { return m_status != Status::Loading && !m_labelsReading; }

    void open();
    Q_INVOKABLE void setFilter(const verta::news::NewsListFilter &filter);
    Q_INVOKABLE void reload();
    void refresh();
    // One item (NewsRepository::getPublishedById); an item found gone leaves the feed as well.
    QCoro::Task<std::optional<DirectusNewsItem>> readItem(QString id);

Q_SIGNALS:
    void statusChanged();
    void filterChanged();
    void itemsChanged();
    void unfilteredIdsChanged();
    void labelsChanged();

private:
    static QCoro::Task<void> read(QPointer<NewsFeed> self, NewsRepository repository, NewsListFilter filter,
                                  quint64 generation, bool background);
    static QCoro::Task<void> readLabels(QPointer<NewsFeed> self, NewsAuthorLabelReader reader, QStringList ids);
    static QCoro::Task<std::optional<DirectusNewsItem>> runReadItem(QPointer<NewsFeed> self, NewsRepository repository,
                                                                    QString id);
    void start(bool background);
    void show(QList<DirectusNewsItem> items);
    void fail(std::exception_ptr error);
    void forget(const QString &id);
    void updateCards();
    void readLabelsOfAuthors();

    NewsRepository m_repository;
    NewsAuthorLabelReader m_readLabels;
    NewsCardModel *m_cards;
    NewsListFilter m_filter;
    bool m_opened = false;
    quint64 m_generation = 0;
    Status m_status = Status::Loading;
    std::exception_ptr m_error;
    QList<DirectusNewsItem> m_items;
    QStringList m_unfilteredIds;
    NewsAuthorLabels m_labels;
    std::exception_ptr m_labelsError;
    std::optional<QStringList> m_labelIds; // the member ids of the labels read (or being read)
    bool m_labelsReading = false;
};

} // namespace verta::news
