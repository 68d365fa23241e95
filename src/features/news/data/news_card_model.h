#pragma once

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::news {

// One card of the news list as the view shows it.
struct NewsCard {
    QString id;
    QString title;
    QString meta; // author and date; empty when neither is known
    QString excerpt;
    QString imageUrl; // empty without a picture
    bool operator==(const NewsCard &) const = default;
};

// The cards of the news list, keyed by the item's id. An update changes the rows one by one
// (inserted, moved, changed, removed), never resetting the model, so the view keeps the delegates
// of the cards that stay. Roles: newsId, title, meta, excerpt, imageUrl.
class NewsCardModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by NewsFeed")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, MetaRole, ExcerptRole, ImageUrlRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<NewsCard> &cards() const { return m_cards; }
    // True when anything changed.
    bool setCards(const QList<NewsCard> &cards);

Q_SIGNALS:
    void countChanged();

private:
    QList<NewsCard> m_cards;
};

} // namespace verta::news
