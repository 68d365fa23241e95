#include "features/admin/data/admin_tables.h"

#include "platform/errors/errors.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QDateTime>
#include <QJsonArray>

namespace verta::admin {

namespace {

QList<QJsonObject> objectsOf(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : rows) {
        if (v.isObject())
            out.append(v.toObject());
    }
    return out;
}

// The back end's client; before it is set up, the StateError "Нет сессии.".
supabase::SupabaseClient &backend()
{
    if (!supabase::supabaseClient())
        throw StateError(QStringLiteral("Нет сессии."));
    return *supabase::supabaseClient();
}

} // namespace

QCoro::Task<QList<QJsonObject>> AdminTables::authorRequests()
{
    auto query =
        backend()
            .from(QStringLiteral("author_requests"))
            .select(QStringLiteral("id, user_id, first_name, last_name, pseudonym, status, created_at, admin_comment"))
            .order(QStringLiteral("created_at"), supabase::OrderOptions{false, false, {}})
            .rows();
    const QJsonArray rows = co_await std::move(query);
    co_return objectsOf(rows);
}

QCoro::Task<void> AdminTables::decideAuthorRequest(QString id, QString status)
{
    const QString reviewedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    auto query =
        backend()
            .from(QStringLiteral("author_requests"))
            .update(QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("reviewed_at"), reviewedAt}})
            .eq(QStringLiteral("id"), id)
            .eq(QStringLiteral("status"), QStringLiteral("pending"))
            .select(QStringLiteral("id"))
            .rows();
    const QJsonArray written = co_await std::move(query);
    if (written.isEmpty())
        throw StateError(QStringLiteral("Заявка уже рассмотрена"));
}

QCoro::Task<QList<QJsonObject>> AdminTables::profilesByRole()
{
    auto query = backend()
                     .from(QStringLiteral("profiles"))
                     .select(QStringLiteral("id, email, first_name, last_name, role, is_author, admin_permissions"))
                     .order(QStringLiteral("role"), supabase::OrderOptions{false, false, {}})
                     .limit(200)
                     .rows();
    const QJsonArray rows = co_await std::move(query);
    co_return objectsOf(rows);
}

} // namespace verta::admin
