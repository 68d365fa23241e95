/*
 * Presents the rows as a flat list for QML and replaces them through the keyed assignment of the
 * base model.
 */
#include "screens/admin/controllers/admin_row_model.h"

namespace verta::admin {

int AdminRowModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AdminRowModel::data(const QModelIndex &index, int role) const
{
    // isValid() already excludes negative rows, so only the upper end needs a check.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AdminRow &row = m_rows.at(index.row());
    switch (role) {
    case IdRole: return row.id;
    case TitleRole: return row.title;
    case SubtitleRole: return row.subtitle;
    case LinesRole: return row.lines;
    case ActionableRole: return row.actionable;
    default: return {};
    }
}

QHash<int, QByteArray> AdminRowModel::roleNames() const
{
    return {{IdRole, "rowId"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {LinesRole, "lines"},
            {ActionableRole, "actionable"}};
}

void AdminRowModel::setRows(const QList<AdminRow> &rows)
{
    // Only a different size emits countChanged(); swapping one row for another leaves the count
    // alone.
    const qsizetype before = m_rows.size();
    assignRows(m_rows, rows, &AdminRow::id);
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

} // namespace verta::admin
