#pragma once

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// One box of the application form as the view shows it: the text it opens with (prefilled from
// the profile or from the kept draft); what the member types afterwards lives in the screen state.
struct ApplicationFieldRow {
    QString fieldId;
    QString label;
    int kind = 0; // 0 one line, 1 multi-line, 2 number
    QString initialText;
    bool operator==(const ApplicationFieldRow &) const = default;
};

// The boxes of the application form, keyed by field id; updated row by row, never reset.
// Roles: fieldId, label, kind, initialText.
class ApplicationFieldModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ElectronicApplicationScreenState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { FieldIdRole = Qt::UserRole + 1, LabelRole, KindRole, InitialTextRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ApplicationFieldRow> &rows() const { return m_rows; }
    bool setRows(const QList<ApplicationFieldRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<ApplicationFieldRow> m_rows;
};

} // namespace verta::presentation
