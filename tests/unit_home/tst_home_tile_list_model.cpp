#include <QtTest>

#include "features/home/domain/home_module_tile.h"
#include "screens/home/controllers/home_tile_list_model.h"

#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

using namespace verta;
using verta::home::HomeModuleTile;
using verta::presentation::HomeTileListModel;

namespace {

// The eight tiles in `order`, each with a fresh action (as every build makes them).
QList<HomeModuleTile> tilesIn(const QStringList &order, const QString &badged = QString(), int badge = 0)
{
    QList<HomeModuleTile> tiles;
    for (const QString &id : order) {
        HomeModuleTile t;
        t.id = id;
        t.icon = id;
        t.label = id.toUpper();
        t.onTap = [] {};
        if (id == badged)
            t.badge = home::homeTileBadge(badge);
        tiles.append(t);
    }
    return tiles;
}

QStringList idsOf(const HomeTileListModel &model)
{
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids.append(model.data(model.index(i), HomeTileListModel::TileIdRole).toString());
    return ids;
}

} // namespace

// The home tiles' model follows a new order by moving rows and a new badge by changing one row;
// the actions made anew on every build change nothing a view sees. It is never reset.
class TstHomeTileListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsOrderAndBadgesRowByRow()
    {
        HomeTileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&model, &HomeTileListModel::countChanged);
        model.setTiles(tilesIn(home::homeTileIds()));
        QCOMPARE(idsOf(model), home::homeTileIds());
        QCOMPARE(counts.count(), 1);

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

        // The same tiles, built again: nothing to tell.
        model.setTiles(tilesIn(home::homeTileIds()));
        QCOMPARE(moves.count() + changes.count() + inserts.count() + removals.count(), 0);

        // The order editor's move: the first tile to the end is one row moved.
        const QPersistentModelIndex first(model.index(0));
        const QString firstId = home::homeTileIds().first();
        const QStringList moved = home::reorderHomeTiles(home::homeTileIds(), 0, int(home::homeTileIds().size()));
        model.setTiles(tilesIn(moved));
        QCOMPARE(idsOf(model), moved);
        QCOMPARE(moves.count(), 1);
        QCOMPARE(first.row(), int(moved.size()) - 1);
        QCOMPARE(first.data(HomeTileListModel::TileIdRole).toString(), firstId);

        // A badge: that row changes, alone.
        model.setTiles(tilesIn(moved, QStringLiteral("chat"), 3));
        QCOMPARE(changes.count(), 1);
        const QModelIndex chat = changes.first().at(0).toModelIndex();
        QCOMPARE(chat.row(), int(moved.indexOf(QStringLiteral("chat"))));
        QCOMPARE(changes.first().at(1).toModelIndex(), chat);
        QCOMPARE(model.data(chat, HomeTileListModel::BadgeRole).toInt(), 3);

        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count() + removals.count(), 0);
        QCOMPARE(counts.count(), 1);
    }
};

VERTA_TEST_CLASS(TstHomeTileListModel)
#include "tst_home_tile_list_model.moc"
