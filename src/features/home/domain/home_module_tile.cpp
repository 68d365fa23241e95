/*
 * Holds the list of home tile ids and the small rules for tapping, badges and moving a tile. The
 * functions work on their arguments alone and change no shared state.
 */
#include "features/home/domain/home_module_tile.h"

namespace verta::home {

const QStringList &homeTileIds()
{
    // Built on the first call, so other static initialisers may use it too.
    static const QStringList ids{
        QStringLiteral("events"), QStringLiteral("news"),    QStringLiteral("publish"), QStringLiteral("chat"),
        QStringLiteral("shop"),   QStringLiteral("cabinet"), QStringLiteral("admin"),   QStringLiteral("settings"),
    };
    return ids;
}

bool isHomeTileId(const QString &id)
{
    return homeTileIds().contains(id);
}

bool HomeModuleTile::tap() const
{
    const std::function<void()> &action = enabled ? onTap : onDisabledTap;
    if (!action)
        return false;
    action();
    return true;
}

std::optional<int> homeTileBadge(int count)
{
    if (count >= 1)
        return count;
    return std::nullopt;
}

QStringList reorderHomeTiles(const QStringList &order, int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= order.size() || newIndex < 0 || newIndex > order.size())
        return order;
    QStringList next = order;
    const QString id = next.takeAt(oldIndex);
    // Taking the id out shifts later slots down by one. In a, b, c, d, moving 0 to 3 inserts at 2
    // and gives b, c, a, d; moving 3 to 1 needs no shift and gives a, d, b, c.
    next.insert(newIndex > oldIndex ? newIndex - 1 : newIndex, id);
    return next;
}

} // namespace verta::home
