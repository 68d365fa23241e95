#pragma once

#include "features/shop/data/shop_api_client.h"
#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// One card of a shop list as the view shows it.
struct ShopCard {
    QString id; // the text of the row's "id" (the key)
    QString title;
    QString description;
    QString price;
    QString imageUrl; // empty: the image icon
    QVariantMap row;  // the row itself, handed to the item page
    bool operator==(const ShopCard &) const = default;
};

// The cards of a catalogue or of the flea market, keyed by the row's id; updates change the rows
// one by one, never resetting. Roles: itemId, title, description, price, imageUrl, row.
class ShopCardModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shop screen states")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, DescriptionRole, PriceRole, ImageUrlRole, RowRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ShopCard> &cards() const { return m_cards; }
    bool setCards(const QList<ShopCard> &cards);

    // The cards of catalogue rows and of flea rows (they differ in the price text).
    static QList<ShopCard> catalogCards(const QList<shop::ShopRow> &rows);
    static QList<ShopCard> fleaCards(const QList<shop::ShopRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<ShopCard> m_cards;
};

} // namespace verta::presentation
