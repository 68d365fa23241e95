/*
 * Serves the cabinet's menu entries to a view by role and takes in new lists through assignRows(),
 * with `key` as each row's identity.
 */
#include "screens/cabinet/controllers/cabinet_menu_model.h"

namespace verta::presentation {

int CabinetMenuModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CabinetMenuModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const CabinetMenuEntry &e = m_entries.at(index.row());
    switch (role) {
    case KeyRole: return e.key;
    case TitleRole: return e.title;
    case SubtitleRole: return e.subtitle;
    case LocationRole: return e.location;
    default: return {};
    }
}

QHash<int, QByteArray> CabinetMenuModel::roleNames() const
{
    return {{KeyRole, "key"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {LocationRole, "location"}};
}

bool CabinetMenuModel::setEntries(const QList<CabinetMenuEntry> &entries)
{
    const qsizetype before = m_entries.size();
    const bool changed = assignRows(m_entries, entries, &CabinetMenuEntry::key);
    // Only the length matters here: two entries replaced by two others may return true without
    // countChanged.
    if (m_entries.size() != before)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::presentation
