#pragma once

#include "screens/admin/controllers/admin_row_model.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::admin {

// The review of author-role requests ("/admin/author-requests"): every row of `author_requests`,
// newest first, titled by the pseudonym or "<last name> <first name>", with the status and time;
// pending rows offer approve and reject. Loads one turn after it is made, on reload() and after
// every decision; a failed load shows its text form with "Повторить".
//
// decide() writes the status and the review time only while the request is still pending (one
// decided meanwhile by another administrator is left as it is and reported), reloads, reports
// "Статус: <status>" and invalidates the pending count, so the home and hub badges follow. A
// failure reports its text form and leaves the list. Messages come through `message`.
class AdminAuthorRequestsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(verta::admin::AdminRowModel *rows READ rows CONSTANT)

public:
    explicit AdminAuthorRequestsState(QObject *parent = nullptr);
    explicit AdminAuthorRequestsState(state::ProviderContainer &container, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    AdminRowModel *rows() const { return m_rows; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void decide(const QString &id, bool approve);
    QCoro::Task<void> load();
    QCoro::Task<void> runDecide(QString id, QString status);

Q_SIGNALS:
    void changed();
    void message(const QString &text);

private:
    state::ProviderContainer &m_container;
    bool m_loading = true;
    QString m_error;
    AdminRowModel *m_rows;
};

} // namespace verta::admin
