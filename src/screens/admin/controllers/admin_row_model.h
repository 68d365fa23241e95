#pragma once

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace verta::admin {

// One row of an administration list as the view shows it.
struct AdminRow {
    QString id; // the row's key
    QString title;
    QString subtitle;
    QStringList lines;       // further lines (the registration cards)
    bool actionable = false; // offers its decision buttons (pending requests and registrations)
    bool operator==(const AdminRow &) const = default;
};

// The rows of an administration list, keyed by id; updates change them one by one.
// Roles: rowId, title, subtitle, lines, actionable.
class AdminRowModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the administration screen states")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, LinesRole, ActionableRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AdminRow> &rows() const { return m_rows; }
    void setRows(const QList<AdminRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<AdminRow> m_rows;
};

} // namespace verta::admin
