/*
 * Holds the role form's values and sends them in one request. submit() checks the token and the id
 * and raises the saving flag, then runSubmit() performs the call, lowers the flag and reports the
 * outcome through signals. Nothing is sent before submit(), and the setters emit `changed` only
 * for a real change.
 */
#include "screens/admin/controllers/admin_assign_role_state.h"

#include "features/admin/data/ecosystem_admin_api_client.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QPointer>

namespace verta::admin {

AdminAssignRoleState::AdminAssignRoleState(QObject *parent) : AdminAssignRoleState(currentAccessToken, parent) {}

AdminAssignRoleState::AdminAssignRoleState(AccessTokenSource token, QObject *parent)
    : QObject(parent), m_token(std::move(token))
{
}

QStringList AdminAssignRoleState::roles() const
{
    return {QStringLiteral("user"), QStringLiteral("author"), QStringLiteral("admin"), QStringLiteral("super_admin"),
            QStringLiteral("subadmin")};
}

void AdminAssignRoleState::setUserId(const QString &id)
{
    if (id == m_userId)
        return;
    m_userId = id;
    Q_EMIT changed();
}

void AdminAssignRoleState::setRoleIndex(int index)
{
    // Keeps m_roleIndex valid for roles().at() in runSubmit(). With five roles 0 to 4 pass; a
    // selector's -1 for no selection leaves the earlier choice.
    if (index < 0 || index >= roles().size() || index == m_roleIndex)
        return;
    m_roleIndex = index;
    Q_EMIT changed();
}

void AdminAssignRoleState::setIsAuthor(bool on)
{
    if (on == m_isAuthor)
        return;
    m_isAuthor = on;
    Q_EMIT changed();
}

void AdminAssignRoleState::submit()
{
    if (m_saving)
        return;
    const QString token = m_token ? m_token().trimmed() : QString();
    if (token.isEmpty())
        return;
    if (m_userId.trimmed().isEmpty()) {
        Q_EMIT message(QStringLiteral("Укажите UUID пользователя"));
        return;
    }
    // Raised before the coroutine starts, so a second submit() during the request returns at the
    // check above.
    m_saving = true;
    Q_EMIT changed();
    async::fireAndForgetOn(this, &AdminAssignRoleState::runSubmit);
}

QCoro::Task<void> AdminAssignRoleState::runSubmit()
{
    QPointer<AdminAssignRoleState> self(this);
    const QString token = m_token ? m_token().trimmed() : QString();
    std::optional<QString> failure;
    try {
        const EcosystemAdminApiClient client;
        // The form's values are read before the wait, so edits made while the request runs do not
        // reach it.
        auto saving = client.setProfileRole(token, m_isAuthor, roles().at(m_roleIndex), m_userId.trimmed());
        co_await std::move(saving);
    } catch (const TransportError &e) {
        failure = e.message().isEmpty() ? e.text() : e.message();
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    // The form can be destroyed during the request; from here on members are touched only if it
    // still exists.
    if (!self)
        co_return;
    m_saving = false;
    Q_EMIT changed();
    if (failure) {
        Q_EMIT message(*failure);
        co_return;
    }
    Q_EMIT message(QStringLiteral("Сохранено."));
    Q_EMIT done();
}

} // namespace verta::admin
