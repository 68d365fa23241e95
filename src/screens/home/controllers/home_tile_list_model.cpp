/*
 * Presents the home tiles to QML as a flat list, one role for each visible property. New lists
 * come in whole through setTiles(), which matches rows by tile id and compares their look, so a
 * rebuild that changes nothing visible need not disturb the view.
 */
#include "screens/home/controllers/home_tile_list_model.h"

namespace verta::presentation {

HomeTileListModel::HomeTileListModel(QObject *parent) : KeyedListModel(parent) {}

int HomeTileListModel::rowCount(const QModelIndex &parent) const
{
    // A row has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant HomeTileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_tiles.size())
        return {};
    const home::HomeModuleTile &tile = m_tiles.at(index.row());
    switch (role) {
    case TileIdRole: return tile.id;
    case LabelRole:
    case Qt::DisplayRole: return tile.label;
    case IconRole: return tile.icon;
    case EnabledRole: return tile.enabled;
    // QML gets a plain number, in which 0 stands for no badge.
    case BadgeRole: return tile.badge.value_or(0);
    default: return {};
    }
}

QHash<int, QByteArray> HomeTileListModel::roleNames() const
{
    return {{TileIdRole, "tileId"},
            {LabelRole, "label"},
            {IconRole, "iconName"},
            {EnabledRole, "tileEnabled"},
            {BadgeRole, "badge"}};
}

void HomeTileListModel::setTiles(QList<home::HomeModuleTile> tiles)
{
    const qsizetype countBefore = m_tiles.size();
    // The actions are no part of what a row shows.
    const auto sameLook = [](const home::HomeModuleTile &was, const home::HomeModuleTile &now) {
        return was.label == now.label && was.icon == now.icon && was.enabled == now.enabled && was.badge == now.badge;
    };
    assignRows(m_tiles, std::move(tiles), &home::HomeModuleTile::id, sameLook);
    // A mere reordering keeps the count, so it sends no countChanged.
    if (m_tiles.size() != countBefore)
        Q_EMIT countChanged();
}

// Gives one row as a map keyed by role name, such as "tileId" and "label"; a row out of range
// gives an empty map.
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
