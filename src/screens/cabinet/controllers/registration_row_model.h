#pragma once

#include "platform/models/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// One registration of the member's list as the view shows it.
struct RegistrationRow {
    QString key; // the registration's id (its position when it has none)
    QString title;
    QString portalLine;     // race type label · e-mail
    QString detailLine;     // event slug or "—" · creation time or "—"
    QString catalogEventId; // the content-server event, empty when none
    QString statusValue;
    int statusTone = 0; // 0 grey, 1 orange (pending), 2 green (approved), 3 red (rejected)
    bool operator==(const RegistrationRow &) const = default;
};

// The member's registrations, keyed by registration id; updated row by row, never reset.
// Roles: key, title, portalLine, detailLine, catalogEventId, statusValue, statusTone.
class RegistrationRowModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MyRegistrationsScreenState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TitleRole,
        PortalLineRole,
        DetailLineRole,
        CatalogEventIdRole,
        StatusValueRole,
        StatusToneRole
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RegistrationRow> &rows() const { return m_rows; }
    bool setRows(const QList<RegistrationRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<RegistrationRow> m_rows;
};

} // namespace verta::presentation
