#pragma once

#include "features/home/domain/home_module_tile.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The home tiles for QML, in display order. Roles: tileId, label, iconName, tileEnabled, badge (0 when
// the tile shows none).
class HomeTileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by HomeScreenState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TileIdRole = Qt::UserRole + 1, LabelRole, IconRole, EnabledRole, BadgeRole };

    explicit HomeTileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_tiles.size()); }
    const QList<home::HomeModuleTile> &tiles() const { return m_tiles; }

    // Takes the new tiles: the rows that kept their place are updated in place, a changed order
    // resets the model.
    void setTiles(QList<home::HomeModuleTile> tiles);

    // The tile at `row` as a map of the roles (an empty map outside the list).
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<home::HomeModuleTile> m_tiles;
};

} // namespace verta::presentation
