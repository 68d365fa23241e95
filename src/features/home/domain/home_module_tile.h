#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace verta::home {

// The eight tile ids in their default order; the one list of the known ids.
const QStringList &homeTileIds();
bool isHomeTileId(const QString &id);

// One module tile of the home screen. `badge` is set only for a count of 1 or more; a tap runs
// `onTap` while the tile is enabled and `onDisabledTap` while it is locked (none: nothing).
struct HomeModuleTile {
    QString id;
    QString icon; // the symbol's name in the home icon set ("event", "article", ...)
    QString label;
    std::function<void()> onTap;
    std::optional<int> badge;
    bool enabled = true;
    std::function<void()> onDisabledTap;

    // Runs the action the tile's state chooses; false when that action is none.
    bool tap() const;
};

// A badge value for `count`: the count when it is 1 or more, else none.
std::optional<int> homeTileBadge(int count);

// The order editor's move: the id at `oldIndex` taken out and put back at `newIndex`, where
// `newIndex` counts the slots before the removal (0 .. size). Positions outside the list leave
// it unchanged.
QStringList reorderHomeTiles(const QStringList &order, int oldIndex, int newIndex);

} // namespace verta::home
