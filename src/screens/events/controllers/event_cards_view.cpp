/*
 * Shows the cards of an EventCardModel with a favourite flag added to each, and can narrow them to
 * the favourites. The favourite ids live here and not in the source: setFavorites() stores them,
 * filterAcceptsRow() and data() read them. The source's assignment signals are passed on under the
 * same names.
 */
#include "screens/events/controllers/event_cards_view.h"

namespace verta::presentation {

EventCardsView::EventCardsView(QObject *parent) : QSortFilterProxyModel(parent)
{
    // These are the proxy's own signals, so the count follows the filter as well as the source.
    connect(this, &QAbstractItemModel::rowsInserted, this, &EventCardsView::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &EventCardsView::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &EventCardsView::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &EventCardsView::countChanged);
}

void EventCardsView::setCards(events::EventCardModel *cards)
{
    setSourceModel(cards);
    if (!cards)
        return;
    connect(cards, &events::EventCardModel::rowsAboutToBeAssigned, this, &EventCardsView::rowsAboutToBeAssigned);
    connect(cards, &events::EventCardModel::rowsAssigned, this, &EventCardsView::rowsAssigned);
}

// Takes a source row, because the filter asks about rows that may have no place in the proxy.
QString EventCardsView::idAt(int sourceRow) const
{
    const QAbstractItemModel *source = sourceModel();
    return source ? source->index(sourceRow, 0).data(events::EventCardModel::IdRole).toString() : QString();
}

bool EventCardsView::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return !m_favoritesOnly || m_favoriteIds.contains(idAt(sourceRow));
}

void EventCardsView::setFavorites(const QSet<QString> &ids, bool favoritesOnly)
{
    if (ids == m_favoriteIds && favoritesOnly == m_favoritesOnly)
        return;
    const QSet<QString> before = m_favoriteIds;
    // With all cards shown, new ids change only the flag, and filtering again would be wasted.
    const bool filterChanges = favoritesOnly != m_favoritesOnly || (favoritesOnly && ids != before);
    m_favoriteIds = ids;
    m_favoritesOnly = favoritesOnly;
    // Runs after the members are set, as the filter reads them.
    if (filterChanges)
        invalidateRowsFilter();
    for (int row = 0; row < rowCount(); ++row) {
        const QString id = index(row, 0).data(events::EventCardModel::IdRole).toString();
        // Going from {a, b} to {b, c} with all cards shown, only a and c are reported.
        if (before.contains(id) != m_favoriteIds.contains(id))
            Q_EMIT dataChanged(index(row, 0), index(row, 0), {FavoriteRole});
    }
}

QVariant EventCardsView::data(const QModelIndex &index, int role) const
{
    // Answered here, since the source does not know this role; the inner data() call asks for
    // another role and so goes on to the source.
    if (role == FavoriteRole)
        return index.isValid() && m_favoriteIds.contains(index.data(events::EventCardModel::IdRole).toString());
    return QSortFilterProxyModel::data(index, role);
}

QHash<int, QByteArray> EventCardsView::roleNames() const
{
    QHash<int, QByteArray> roles = QSortFilterProxyModel::roleNames();
    roles.insert(FavoriteRole, "favorite");
    return roles;
}

// Gives the ids of the rows that pass the filter, in the order shown.
QStringList EventCardsView::eventIds() const
{
    QStringList ids;
    ids.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        ids.append(index(row, 0).data(events::EventCardModel::IdRole).toString());
    return ids;
}

} // namespace verta::presentation
