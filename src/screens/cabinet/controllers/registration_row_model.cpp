/*
 * Feeds the registration list in QML: setRows() merges a new list into the stored one by key, and
 * data() serves each field under the name given by roleNames().
 */
#include "screens/cabinet/controllers/registration_row_model.h"

namespace verta::presentation {

int RegistrationRowModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent yields 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RegistrationRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const RegistrationRow &r = m_rows.at(index.row());
    switch (role) {
    case KeyRole: return r.key;
    case TitleRole: return r.title;
    case PortalLineRole: return r.portalLine;
    case DetailLineRole: return r.detailLine;
    case CatalogEventIdRole: return r.catalogEventId;
    case StatusValueRole: return r.statusValue;
    case StatusToneRole: return r.statusTone;
    default: return {};
    }
}

QHash<int, QByteArray> RegistrationRowModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one here breaks its bindings without a C++
    // compile error.
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {PortalLineRole, "portalLine"},
            {DetailLineRole, "detailLine"},
            {CatalogEventIdRole, "catalogEventId"},
            {StatusValueRole, "statusValue"},
            {StatusToneRole, "statusTone"}};
}

bool RegistrationRowModel::setRows(const QList<RegistrationRow> &rows)
{
    const qsizetype before = m_rows.size();
    const bool changed = assignRows(m_rows, rows, &RegistrationRow::key);
    // countChanged tells of a new length only; a changed status in an existing row shows in the
    // returned flag instead.
    if (m_rows.size() != before)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::presentation
