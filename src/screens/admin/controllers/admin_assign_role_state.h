#pragma once

#include "features/admin/data/admin_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace verta::admin {

// The role assignment form ("/admin/assign-role"): a member's user id, one of the roles "user",
// "author", "admin", "super_admin", "subadmin" (initially "author") and the authorship flag
// (initially on), sent through the administration API. submit() does nothing without a token,
// reports "Укажите UUID пользователя" for a blank id, and otherwise saves; success reports
// "Сохранено." and emits done() (the screen closes), a failure reports the error's message and
// keeps the form. The service decides whether the member may change the role.
class AdminAssignRoleState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY changed)
    Q_PROPERTY(QStringList roles READ roles CONSTANT)
    Q_PROPERTY(int roleIndex READ roleIndex WRITE setRoleIndex NOTIFY changed)
    Q_PROPERTY(bool isAuthor READ isAuthor WRITE setIsAuthor NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    explicit AdminAssignRoleState(QObject *parent = nullptr);
    explicit AdminAssignRoleState(AccessTokenSource token, QObject *parent = nullptr);

    QString userId() const { return m_userId; }
    void setUserId(const QString &id);
    QStringList roles() const;
    int roleIndex() const { return m_roleIndex; }
    void setRoleIndex(int index);
    bool isAuthor() const { return m_isAuthor; }
    void setIsAuthor(bool on);
    bool saving() const { return m_saving; }

    Q_INVOKABLE void submit();
    QCoro::Task<void> runSubmit();

Q_SIGNALS:
    void changed();
    void message(const QString &text);
    void done();

private:
    AccessTokenSource m_token;
    QString m_userId;
    int m_roleIndex = 1;
    bool m_isAuthor = true;
    bool m_saving = false;
};

} // namespace verta::admin
