#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace verta::admin {

// The administration's reads and writes of the hosted back end's tables, as the signed-in member
// (the back end's policies decide what that member may read and change). Holds no state.
// Failures of the back end are passed on unchanged; before the back end's client is set up each
// operation fails with the StateError "Нет сессии.".
class AdminTables {
public:
    // Every row of `author_requests` (id, user_id, first_name, last_name, pseudonym, status,
    // created_at, admin_comment), newest first, rows without a time last.
    static QCoro::Task<QList<QJsonObject>> authorRequests();

    // Decides a pending request: sets `status` ("approved" or "rejected") and `reviewed_at` (now,
    // UTC, ISO-8601 with milliseconds and "Z") on the row `id` only while it is still pending. A
    // request that is no longer pending (another administrator decided it meanwhile) or is gone is
    // left as it is and raises the StateError "Заявка уже рассмотрена".
    static QCoro::Task<void> decideAuthorRequest(QString id, QString status);

    // Up to 200 rows of `profiles` (id, email, first_name, last_name, role, is_author,
    // admin_permissions) ordered by role, descending, rows without a role last.
    static QCoro::Task<QList<QJsonObject>> profilesByRole();
};

} // namespace verta::admin
