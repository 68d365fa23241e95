#pragma once

#include "features/events/data/event_card_model.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The catalogue's cards as the list shows them to this member: the cards of the chosen segment
// (the catalogue's model, whose row-by-row updates pass through), each with `favorite` (its event
// among the member's favourites), and only the favourites while `favoritesOnly`. The roles of
// events::EventCardModel and favorite.
class EventCardsView : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by EventsListScreenState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { FavoriteRole = events::EventCardModel::LastRole + 1 };

    explicit EventCardsView(QObject *parent = nullptr);

    // Once, when made: the catalogue's cards.
    void setCards(events::EventCardModel *cards);
    // Takes the favourites and the filter; rows come and go, stars change, only where they differ.
    void setFavorites(const QSet<QString> &ids, bool favoritesOnly);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The event ids of the rows shown, in their order.
    QStringList eventIds() const;

Q_SIGNALS:
    void countChanged();
    // The catalogue's updates, framed as its model frames them (VLiveListView holds its first row).
    void rowsAboutToBeAssigned();
    void rowsAssigned();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString idAt(int sourceRow) const;

    QSet<QString> m_favoriteIds;
    bool m_favoritesOnly = false;
};

} // namespace verta::presentation
