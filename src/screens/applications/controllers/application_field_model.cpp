/*
 * Presents the boxes of the form as a flat list for QML. New rows are matched to the old ones by
 * field id.
 */
#include "screens/applications/controllers/application_field_model.h"

namespace verta::presentation {

int ApplicationFieldModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent yields zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ApplicationFieldModel::data(const QModelIndex &index, int role) const
{
    // An index outside the current rows gives an empty value, so m_rows.at() is not reached with a
    // bad position.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ApplicationFieldRow &r = m_rows.at(index.row());
    switch (role) {
    case FieldIdRole: return r.fieldId;
    case LabelRole: return r.label;
    case KindRole: return r.kind;
    case InitialTextRole: return r.initialText;
    default: return {};
    }
}

QHash<int, QByteArray> ApplicationFieldModel::roleNames() const
{
    return {{FieldIdRole, "fieldId"}, {LabelRole, "label"}, {KindRole, "kind"}, {InitialTextRole, "initialText"}};
}

// The result is what assignRows() reports about the rows, and it can be true while the count stays
// the same, for example when only a label differs.
bool ApplicationFieldModel::setRows(const QList<ApplicationFieldRow> &rows)
{
    const qsizetype before = m_rows.size();
    const bool changed = assignRows(m_rows, rows, &ApplicationFieldRow::fieldId);
    if (m_rows.size() != before)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::presentation
