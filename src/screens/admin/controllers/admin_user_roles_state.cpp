/*
 * Reads the profiles and sorts them into the author and administrator models. load() gathers the
 * result or the failure in locals and touches members only after the QPointer check, so a closed
 * screen is left alone. Success passes through setProfiles(), which turns each matching profile
 * into a row with rowOf(), and both outcomes end by clearing the loading flag.
 */
#include "screens/admin/controllers/admin_user_roles_state.h"

#include "features/admin/data/admin_tables.h"
#include "features/admin/domain/admin_text.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QPointer>
#include <QTimer>

namespace verta::admin {

AdminUserRolesState::AdminUserRolesState(QObject *parent)
    : QObject(parent), m_authors(new AdminRowModel(this)), m_admins(new AdminRowModel(this))
{
    // The first read calls load() directly: m_loading starts as true, and reload() would return at
    // once.
    QTimer::singleShot(0, this, [this] { async::fireAndForgetOn(this, &AdminUserRolesState::load); });
}

AdminRow AdminUserRolesState::rowOf(const QJsonObject &profile)
{
    AdminRow row;
    row.id = textForm(profile.value(QStringLiteral("id")));
    // With one name part missing the joined text has a stray space, and with both missing it is
    // only a space; trimming makes the second case empty, so the e-mail and then the id take over.
    row.title = (textForm(profile.value(QStringLiteral("last_name"))) + QLatin1Char(' ')
                 + textForm(profile.value(QStringLiteral("first_name"))))
                    .trimmed();
    if (row.title.isEmpty())
        row.title = textForm(profile.value(QStringLiteral("email")));
    if (row.title.isEmpty())
        row.title = row.id;
    row.title = boundedText(row.title, kShownTextLimit);
    row.subtitle = boundedText(textForm(profile.value(QStringLiteral("role")), QStringLiteral("null"))
                                   + QStringLiteral(" · author=")
                                   + textForm(profile.value(QStringLiteral("is_author")), QStringLiteral("null")),
                               kShownTextLimit);
    return row;
}

void AdminUserRolesState::setProfiles(const QList<QJsonObject> &profiles)
{
    QList<AdminRow> authors;
    QList<AdminRow> admins;
    for (const QJsonObject &p : profiles) {
        const QString role = p.value(QStringLiteral("role")).toString();
        // toBool() accepts only a JSON true, so a text "true" or a number 1 does not make an
        // author by itself.
        if (p.value(QStringLiteral("is_author")).toBool() || role == QLatin1String("author"))
            authors.append(rowOf(p));
        // This is a separate test and no else branch, so an administrator with is_author set lands
        // in both lists.
        if (role == QLatin1String("admin") || role == QLatin1String("super_admin") || role == QLatin1String("subadmin"))
            admins.append(rowOf(p));
    }
    m_authors->setRows(authors);
    m_admins->setRows(admins);
}

QCoro::Task<void> AdminUserRolesState::load()
{
    QPointer<AdminUserRolesState> self(this);
    QList<QJsonObject> profiles;
    QString failure;
    try {
        auto reading = AdminTables::profilesByRole();
        profiles = co_await std::move(reading);
    } catch (...) {
        failure = boundedText(errorText(std::current_exception()), kShownTextLimit);
        // An empty failure means success below, so an error without text must still get one.
        if (failure.isEmpty())
            failure = QStringLiteral("Не удалось загрузить роли.");
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        setProfiles(profiles);
    m_error = failure;
    m_loading = false;
    Q_EMIT changed();
}

void AdminUserRolesState::reload()
{
    // One read runs at a time; a call during the first read is ignored as well.
    if (m_loading)
        return;
    m_loading = true;
    Q_EMIT changed();
    async::fireAndForgetOn(this, &AdminUserRolesState::load);
}

} // namespace verta::admin
