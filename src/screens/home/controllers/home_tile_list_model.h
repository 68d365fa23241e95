#pragma once

#include "features/home/domain/home_module_tile.h"

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The home tiles for QML, in display order, keyed by the tile's id: a new order moves the rows, a
// changed label, icon, lock or badge changes its row; the model is never reset. Roles: tileId,
// label, iconName, tileEnabled, badge (0 when the tile shows none).
class HomeTileListModel : public models::KeyedListModel {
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

    // Takes the new tiles (their actions too, which are new on every build).
    void setTiles(QList<home::HomeModuleTile> tiles);

    // The tile at `row` as a map of the roles (an empty map outside the list).
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<home::HomeModuleTile> m_tiles;
};

} // namespace verta::presentation
