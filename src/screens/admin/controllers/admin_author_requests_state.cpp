/*
 * Fills the row model with author requests and writes decisions about them. load() reads the table
 * and replaces all rows at once; decide() starts runDecide(), which writes the new status,
 * invalidates the shared pending count and then runs load() again, so the rows come from the table
 * and are not patched locally. Each coroutine keeps a QPointer to the object and checks it after
 * waiting, before it touches members.
 */
#include "screens/admin/controllers/admin_author_requests_state.h"

#include "features/admin/data/admin_tables.h"
#include "features/admin/domain/admin_text.h"
#include "features/publishing/data/author_requests_repository.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>

namespace verta::admin {

AdminAuthorRequestsState::AdminAuthorRequestsState(QObject *parent)
    : AdminAuthorRequestsState(app::appContainer(), parent)
{
}

AdminAuthorRequestsState::AdminAuthorRequestsState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_rows(new AdminRowModel(this))
{
    QTimer::singleShot(0, this, &AdminAuthorRequestsState::reload);
}

void AdminAuthorRequestsState::reload()
{
    async::fireAndForgetOn(this, &AdminAuthorRequestsState::load);
}

QCoro::Task<void> AdminAuthorRequestsState::load()
{
    QPointer<AdminAuthorRequestsState> self(this);
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();
    QList<QJsonObject> items;
    // The try block writes only to locals, because the object may be gone once the read resumes;
    // members are updated after the check of `self`.
    std::optional<QString> failure;
    try {
        auto reading = AdminTables::authorRequests();
        items = co_await std::move(reading);
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        // The rows of the last successful load stay in the model; only the error text changes.
        m_error = *failure;
    } else {
        QList<AdminRow> rows;
        for (const QJsonObject &item : std::as_const(items)) {
            AdminRow row;
            row.id = textForm(item.value(QStringLiteral("id")));
            const QString pseudonym = textForm(item.value(QStringLiteral("pseudonym")));
            // The pseudonym wins; otherwise both names are joined. trimmed() removes the space
            // left when one is empty: last name "A" without a first name gives "A", not "A ".
            row.title =
                boundedText(!pseudonym.isEmpty() ? pseudonym
                                                 : (textForm(item.value(QStringLiteral("last_name"))) + QLatin1Char(' ')
                                                    + textForm(item.value(QStringLiteral("first_name"))))
                                                       .trimmed(),
                            kShownTextLimit);
            const QString status = textForm(item.value(QStringLiteral("status")));
            row.subtitle = boundedText(
                status + QStringLiteral(" · ") + textForm(item.value(QStringLiteral("created_at"))), kShownTextLimit);
            row.actionable = status == QLatin1String("pending");
            rows.append(row);
        }
        m_rows->setRows(rows);
    }
    m_loading = false;
    Q_EMIT changed();
}

void AdminAuthorRequestsState::decide(const QString &id, bool approve)
{
    const QString status = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
    async::fireAndForget([self = QPointer<AdminAuthorRequestsState>(this), id, status]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->runDecide(id, status);
        co_await std::move(task);
    });
}

// The strings are taken by value so that the coroutine frame owns them across the waits, when the
// caller's strings may no longer exist.
QCoro::Task<void> AdminAuthorRequestsState::runDecide(QString id, QString status)
{
    QPointer<AdminAuthorRequestsState> self(this);
    std::optional<QString> failure;
    bool decidedElsewhere = false;
    try {
        auto writing = AdminTables::decideAuthorRequest(id, status);
        co_await std::move(writing);
    } catch (const StateError &e) {
        failure = e.text();
        // Marks the one failure after which the shown list is out of date and needs a reload;
        // others return with the list untouched.
        decidedElsewhere = true;
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Done after failures too, since a request decided by somebody else also changes the count.
    m_container.invalidate(publishing::pendingAuthorRequestsCountProvider);
    if (failure) {
        Q_EMIT message(*failure);
        if (!decidedElsewhere)
            co_return;
        // Another administrator decided it meanwhile: show the row as it now is.
        auto reloading = load();
        co_await std::move(reloading);
        co_return;
    }
    auto reloading = load();
    co_await std::move(reloading);
    // load() stores its own failure in m_error and does not throw, so the decision is reported
    // even if the reload failed. `self` is checked again because load() waited.
    if (self)
        Q_EMIT self->message(QStringLiteral("Статус: ") + status);
}

} // namespace verta::admin
