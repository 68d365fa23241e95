#pragma once

#include "screens/admin/controllers/admin_row_model.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::admin {

// The overview of members by role ("/admin/user-roles"): up to 200 rows of `profiles` in role
// order, read once when the object is made, split into authors (`is_author` true or role
// "author") and administrators (role "admin", "super_admin" or "subadmin"); a row may be in both.
// A failed read keeps the groups as they were and sets `error` (the failure's text form, shown
// with "Повторить", which calls reload()); the next successful read clears it.
class AdminUserRolesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(verta::admin::AdminRowModel *authors READ authors CONSTANT)
    Q_PROPERTY(verta::admin::AdminRowModel *admins READ admins CONSTANT)

public:
    explicit AdminUserRolesState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    AdminRowModel *authors() const { return m_authors; }
    AdminRowModel *admins() const { return m_admins; }

    // The rows split into the two groups.
    void setProfiles(const QList<QJsonObject> &profiles);
    static AdminRow rowOf(const QJsonObject &profile);
    QCoro::Task<void> load();
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void changed();

private:
    bool m_loading = true;
    QString m_error;
    AdminRowModel *m_authors;
    AdminRowModel *m_admins;
};

} // namespace verta::admin
