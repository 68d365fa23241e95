/*
 * Exposes the portal chips to QML as a flat list, with data() answering the roles named by
 * roleNames(). setChips() passes a new list to the inherited assignRows(), which matches chips by
 * key.
 */
#include "screens/cabinet/controllers/portal_chip_model.h"

namespace verta::presentation {

int PortalChipModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant PortalChipModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_chips.size())
        return {};
    const PortalChip &c = m_chips.at(index.row());
    switch (role) {
    case KeyRole: return c.key;
    case TitleRole: return c.title;
    case SelectedRole: return c.selected;
    default: return {};
    }
}

QHash<int, QByteArray> PortalChipModel::roleNames() const
{
    return {{KeyRole, "portalKey"}, {TitleRole, "title"}, {SelectedRole, "selected"}};
}

bool PortalChipModel::setChips(const QList<PortalChip> &chips)
{
    // Taken before assignRows() updates m_chips; moving the selection among three chips leaves the
    // size at 3, so countChanged stays silent.
    const qsizetype before = m_chips.size();
    const bool changed = assignRows(m_chips, chips, &PortalChip::key);
    if (m_chips.size() != before)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::presentation
