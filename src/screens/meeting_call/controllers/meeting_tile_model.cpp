/*
 * Turns a new list of tiles into the smallest row changes a view needs, so delegates of
 * participants who stay are kept. assign() first removes rows that are gone, then checks that the
 * rest are still in order, then walks the new list to update or insert. A changed order falls back
 * to a model reset.
 */
#include "screens/meeting_call/controllers/meeting_tile_model.h"

namespace verta::meetings {

int MeetingTileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant MeetingTileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tiles.size())
        return {};
    const MeetingTile &tile = m_tiles.at(index.row());
    switch (role) {
    case IdentityRole: return tile.identity;
    case LabelRole: return tile.label;
    case VideoShownRole: return tile.videoShown;
    default: return {};
    }
}

QHash<int, QByteArray> MeetingTileModel::roleNames() const
{
    return {{IdentityRole, "identity"}, {LabelRole, "label"}, {VideoShownRole, "videoShown"}};
}

void MeetingTileModel::assign(const QList<MeetingTile> &tiles)
{
    // countChanged compares with this size at the end, so one leaving while another joins does not
    // signal it.
    const int before = count();
    auto staysAt = [&](const QString &identity) {
        for (qsizetype i = 0; i < tiles.size(); ++i)
            if (tiles.at(i).identity == identity)
                return i;
        return qsizetype(-1);
    };
    // Those who are no longer shown.
    for (qsizetype row = m_tiles.size() - 1; row >= 0; --row) {
        if (staysAt(m_tiles.at(row).identity) >= 0)
            continue;
        // Rows are removed from the back, so the indexes still to be visited stay valid.
        beginRemoveRows({}, int(row), int(row));
        m_tiles.removeAt(row);
        endRemoveRows();
    }
    // The rest keep their order in the room; a changed order (not seen from the room) is redrawn.
    qsizetype last = -1;
    for (const MeetingTile &tile : m_tiles) {
        const qsizetype at = staysAt(tile.identity);
        if (at < last) {
            beginResetModel();
            m_tiles = tiles;
            endResetModel();
            if (count() != before)
                Q_EMIT countChanged();
            return;
        }
        last = at;
    }
    // The remaining rows now appear in the new list in the same order, so a mismatch means a
    // newcomer. From A, B, C to A, D, C: B was removed, A matches at 0, D is inserted at 1 and C
    // matches at 2.
    for (qsizetype row = 0; row < tiles.size(); ++row) {
        const MeetingTile &tile = tiles.at(row);
        if (row < m_tiles.size() && m_tiles.at(row).identity == tile.identity) {
            if (!(m_tiles.at(row) == tile)) {
                m_tiles[row] = tile;
                const QModelIndex changed = index(int(row));
                Q_EMIT dataChanged(changed, changed);
            }
            continue;
        }
        beginInsertRows({}, int(row), int(row));
        m_tiles.insert(row, tile);
        endInsertRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace verta::meetings
