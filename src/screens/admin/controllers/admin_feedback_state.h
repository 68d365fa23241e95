#pragma once

#include "features/admin/data/admin_session.h"
#include "screens/admin/controllers/admin_row_model.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::admin {

// The organisers' answers to member feedback ("/admin/feedback"): every item of the portal with
// its status and time, and a reply to one. Loads one turn after it is made and after each reply;
// without a sign-in it reads nothing and says so (`signedOut`) instead of spinning; a failed or
// unexpected answer keeps the items shown and sets `error` (the failure's text form, shown with
// "Повторить", which calls reload()); the next successful read clears it. reply() sends the trimmed text (empty too) with the
// status "answered" and reloads; a failure reports the error's text form and the list stays.
class AdminFeedbackState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(verta::admin::AdminRowModel *rows READ rows CONSTANT)

public:
    explicit AdminFeedbackState(QObject *parent = nullptr);
    AdminFeedbackState(QString portalBaseUrl, AccessTokenSource token, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool signedOut() const { return m_signedOut; }
    QString error() const { return m_error; }
    AdminRowModel *rows() const { return m_rows; }

    // The stored reply of item `rowId` (the dialog's prefill).
    Q_INVOKABLE QString replyOf(const QString &rowId) const;
    Q_INVOKABLE void reload();
    Q_INVOKABLE void reply(const QString &rowId, const QString &text);
    QCoro::Task<void> load();
    QCoro::Task<void> runReply(QString rowId, QString text);

Q_SIGNALS:
    void changed();
    void message(const QString &text);

private:
    QString token() const { return m_token ? m_token().trimmed() : QString(); }

    QString m_base;
    AccessTokenSource m_token;
    bool m_loading = true;
    bool m_signedOut = false;
    QString m_error;
    QList<QJsonObject> m_items;
    AdminRowModel *m_rows;
};

} // namespace verta::admin
