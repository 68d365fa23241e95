/*
 * Serves the home tiles to QML as a flat list model. New tiles come in through setTiles, which
 * compares ids position by position to choose between a model reset and change signals for single
 * rows. Views then read them through data and roleNames, and get combines those two into one map.
 * setTiles is the only code here that changes m_tiles.
 */
#include "presentation/home/home_tile_list_model.h"

namespace verta::presentation {

HomeTileListModel::HomeTileListModel(QObject *parent) : QAbstractListModel(parent) {}

int HomeTileListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children; the full count there would make the flat
    // list look like a nested tree.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant HomeTileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_tiles.size())
        return {};
    const home::HomeModuleTile &tile = m_tiles.at(index.row());
    switch (role) {
    case TileIdRole:
        return tile.id;
    case LabelRole:
    case Qt::DisplayRole:
        return tile.label;
    case IconRole:
        return tile.icon;
    case EnabledRole:
        return tile.enabled;
    case BadgeRole:
        // A tile without a badge and one whose badge is 0 read the same in QML.
        return tile.badge.value_or(0);
    default:
        return {};
    }
}

QHash<int, QByteArray> HomeTileListModel::roleNames() const
{
    return {{TileIdRole, "tileId"}, {LabelRole, "label"}, {IconRole, "iconName"}, {EnabledRole, "tileEnabled"},
            {BadgeRole, "badge"}};
}

void HomeTileListModel::setTiles(QList<home::HomeModuleTile> tiles)
{
    // Differing sizes skip the loop, so at(i) stays inside both lists. Ids a,b becoming b,a count
    // as a changed order and reset the model.
    bool sameOrder = tiles.size() == m_tiles.size();
    for (qsizetype i = 0; sameOrder && i < tiles.size(); ++i)
        sameOrder = tiles.at(i).id == m_tiles.at(i).id;
    if (!sameOrder) {
        const bool countChanges = tiles.size() != m_tiles.size();
        beginResetModel();
        m_tiles = std::move(tiles);
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
        return;
    }
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const home::HomeModuleTile &was = m_tiles.at(i);
        const home::HomeModuleTile &now = tiles.at(i);
        // Compared before the assignment below, because `was` refers to the stored tile that gets
        // overwritten.
        const bool same = was.label == now.label && was.icon == now.icon && was.enabled == now.enabled
            && was.badge == now.badge;
        m_tiles[i] = now; // the actions are new on every build
        if (!same)
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

QVariantMap HomeTileListModel::get(int row) const
{
    if (row < 0 || row >= m_tiles.size())
        return {};
    const QModelIndex at = index(row);
    QVariantMap map;
    const auto roles = roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return map;
}

} // namespace verta::presentation
