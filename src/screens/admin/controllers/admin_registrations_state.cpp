/*
 * Shows the portal registrations as cards and carries out the decisions on them. The provider
 * subscription feeds apply(), which stores the latest value for status() and rebuilds the rows.
 * decide() marks the id busy and starts runDecide(), which writes the new status and then
 * invalidates the providers, so the changed card arrives through apply() and is never edited in
 * place. m_busy allows one running change per registration, while different registrations may
 * change at the same time.
 */
#include "screens/admin/controllers/admin_registrations_state.h"

#include "features/registrations/data/registration_providers.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QPointer>

namespace verta::admin {

using registrations::RaceRegistration;
using registrations::RegistrationStatus;

AdminRegistrationsState::AdminRegistrationsState(QObject *parent) : AdminRegistrationsState(app::appContainer(), parent)
{
}

AdminRegistrationsState::AdminRegistrationsState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_rows(new AdminRowModel(this))
{
    // FireImmediately can call apply() from within this constructor, so m_rows has to exist before
    // the subscription is made.
    m_sub = container.listen(
        registrations::adminPortalRegistrationsIfAllowedProvider,
        [this](const state::AsyncValue<std::optional<QList<RaceRegistration>>> &v) { apply(v); },
        state::ListenMode::FireImmediately);
}

AdminRegistrationsState::Status AdminRegistrationsState::status() const
{
    // A failed read shows its error, also over a list read before; a read in progress keeps it.
    if (m_value.hasError())
        return Status::Error;
    const auto *value = m_value.valueOrNull();
    // Two levels of absence are told apart: a null pointer means nothing was read yet, an optional
    // without a list means access was denied. So a null pointer gives Loading, an empty optional
    // Denied, a list of no items Empty, and a list of two items List.
    if (value)
        return !*value ? Status::Denied : ((*value)->isEmpty() ? Status::Empty : Status::List);
    return Status::Loading;
}

void AdminRegistrationsState::apply(const state::AsyncValue<std::optional<QList<RaceRegistration>>> &value)
{
    m_value = value;
    QList<AdminRow> rows;
    if (const auto *list = value.valueOrNull(); list && *list) {
        for (const RaceRegistration &r : **list) {
            AdminRow row;
            row.id = r.id;
            row.title = r.cabinetTitle();
            row.lines = {QStringLiteral("Email: ") + r.email,
                         QStringLiteral("Портал: ") + r.raceType.label() + QStringLiteral(" · slug: ")
                             + (r.eventSlug && !r.eventSlug->isEmpty() ? *r.eventSlug : QStringLiteral("—")),
                         QStringLiteral("Статус: ") + r.status.value() + QStringLiteral(" · подтверждение email: ")
                             + (r.emailVerified ? QStringLiteral("true") : QStringLiteral("false")),
                         QStringLiteral("id: ") + r.id};
            // The limit applies to the finished line, so the label in front of the value counts
            // towards it.
            for (QString &line : row.lines)
                line = boundedText(line, kShownTextLimit);
            row.actionable = r.status == RegistrationStatus::Pending;
            rows.append(row);
        }
    }
    // A state without a value leaves the old rows in place. A denial does have a value, so it
    // replaces them with an empty list.
    if (value.valueOrNull())
        m_rows->setRows(rows);
    Q_EMIT changed();
}

void AdminRegistrationsState::refresh()
{
    m_container.invalidate(registrations::adminPortalRegistrationsIfAllowedProvider);
}

void AdminRegistrationsState::decide(const QString &id, bool approve)
{
    if (m_busy.contains(id))
        return;
    // The id is marked before the coroutine starts, so a second click on the same card is already
    // refused by the check above.
    m_busy.insert(id);
    ++m_busyRevision;
    Q_EMIT busyChanged();
    const RegistrationStatus status = approve ? RegistrationStatus::Approved : RegistrationStatus::Rejected;
    async::fireAndForget([self = QPointer<AdminRegistrationsState>(this), id, status]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->runDecide(id, status);
        co_await std::move(task);
    });
}

QCoro::Task<void> AdminRegistrationsState::runDecide(QString id, RegistrationStatus status)
{
    QPointer<AdminRegistrationsState> self(this);
    // The repository is a local copy in the coroutine frame and so lasts through the suspended
    // write.
    const registrations::RaceRegistrationRepository repo =
        m_container.read(registrations::raceRegistrationRepositoryProvider);
    std::optional<QString> failure;
    try {
        auto writing = repo.updateRegistrationStatus(id, status);
        co_await std::move(writing);
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        Q_EMIT message(QStringLiteral("Не удалось обновить: ") + *failure);
    } else {
        // The list of the current user is invalidated too, because the decided registration may be
        // one of their own.
        m_container.invalidate(registrations::adminPortalRegistrationsIfAllowedProvider);
        m_container.invalidate(registrations::raceRegistrationsByCurrentUserProvider);
        Q_EMIT message(QStringLiteral("Статус: ") + status.value());
    }
    // Success and failure both come through here; returning early after a failed write would leave
    // the card busy and refuse further decisions on it.
    m_busy.remove(id);
    ++m_busyRevision;
    Q_EMIT busyChanged();
}

} // namespace verta::admin
