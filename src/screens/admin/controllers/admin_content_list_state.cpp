/*
 * Lists news or events through the administration API and runs the edit and delete actions on
 * single rows. load() picks the call by the entity and turns the answer into rows; edit() and
 * remove() start coroutines that end in another load() only when something changed. The token is
 * fetched anew for each load and delete and not kept. Load failures go to m_error, while the
 * outcome of a delete goes out through `message`. Coroutines check a QPointer after each wait that
 * is followed by work on the object.
 */
#include "screens/admin/controllers/admin_content_list_state.h"

#include "core/constants/app_routes.h"
#include "features/admin/data/ecosystem_admin_api_client.h"
#include "features/admin/domain/admin_text.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/router/app_navigation.h"

#include <QPointer>
#include <QTimer>

namespace verta::admin {

namespace {

// "Ошибка: " with a transport error's message, or any other failure's text form.
QString failureMessage(const std::exception_ptr &error)
{
    // Rethrowing is how the stored exception is sorted by type. The pointer must not be null;
    // runRemove() calls this from inside a catch block, where it is set.
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &e) {
        return QStringLiteral("Ошибка: ") + (e.message().isEmpty() ? e.text() : e.message());
    } catch (...) {
        return QStringLiteral("Ошибка: ") + verta::errorText(std::current_exception());
    }
}

} // namespace

const QString AdminContentListState::kDefaultReason = QStringLiteral("Удалено модератором из приложения Verta.");

AdminContentListState::AdminContentListState(QObject *parent) : AdminContentListState(currentAccessToken, parent) {}

AdminContentListState::AdminContentListState(AccessTokenSource token, QObject *parent)
    : QObject(parent), m_token(std::move(token)), m_rows(new AdminRowModel(this))
{
    // Delayed to the event loop because QML assigns `entity` after construction; a load started
    // here directly would use the default "news".
    QTimer::singleShot(0, this, &AdminContentListState::reload);
}

void AdminContentListState::setEntity(const QString &entity)
{
    if (entity == m_entity)
        return;
    // Updates the title and the variant but starts no load, so a change after the first load needs
    // reload() to replace the rows.
    m_entity = entity;
    Q_EMIT entityChanged();
}

QString AdminContentListState::title() const
{
    return isNews() ? QStringLiteral("Новости (админ)") : QStringLiteral("Мероприятия (админ)");
}

QString AdminContentListState::deleteTitle(const QString &id) const
{
    // For example, id "42" gives "Удалить новость 42?" in the news variant.
    return (isNews() ? QStringLiteral("Удалить новость ") : QStringLiteral("Удалить мероприятие ")) + id
           + QLatin1Char('?');
}

void AdminContentListState::reload()
{
    async::fireAndForgetOn(this, &AdminContentListState::load);
}

QCoro::Task<void> AdminContentListState::load()
{
    QPointer<AdminContentListState> self(this);
    const QString token = m_token ? m_token().trimmed() : QString();
    // Ends the loading state as well, since m_loading starts as true and would otherwise stay so.
    // Existing rows are left in place.
    if (token.isEmpty()) {
        m_error = QStringLiteral("Нет сессии.");
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();
    const bool news = isNews();
    QList<QJsonObject> items;
    std::optional<QString> failure;
    try {
        const EcosystemAdminApiClient client;
        auto reading = news ? client.listNews(token) : client.listEvents(token);
        items = co_await std::move(reading);
    } catch (const TransportError &e) {
        // The service's refusal as it answered it ("HTTP 403 ..."), without the error's kind.
        failure = e.message().isEmpty() ? e.text() : e.message();
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = *failure;
    } else {
        QList<AdminRow> rows;
        for (const QJsonObject &item : std::as_const(items)) {
            AdminRow row;
            const QString id = textForm(item.value(QStringLiteral("id")));
            // An item without an id still gets a distinct row key from its position: as the third
            // item it becomes "#2", because two rows were added before it. remove() refuses keys
            // that start with "#".
            row.id = id.isEmpty() ? QStringLiteral("#") + QString::number(rows.size()) : id;
            row.title =
                boundedText(textForm(item.value(QStringLiteral("title")), QStringLiteral("—")), kShownTextLimit);
            // Uses the service's id, not the generated key, so "#2" is not shown as if it were
            // real.
            row.subtitle = boundedText(QStringLiteral("id: ") + id, kShownTextLimit);
            row.actionable = !id.isEmpty();
            rows.append(row);
        }
        m_rows->setRows(rows);
    }
    m_loading = false;
    Q_EMIT changed();
}

void AdminContentListState::edit(const QString &id)
{
    async::fireAndForget([self = QPointer<AdminContentListState>(this), id]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->runEdit(id);
        co_await std::move(task);
    });
}

QCoro::Task<void> AdminContentListState::runEdit(QString id)
{
    QPointer<AdminContentListState> self(this);
    // Without a router around this object there is nothing to open, and the call ends quietly.
    router::Router *router = router::AppNavigation::routerOf(this);
    if (!router)
        co_return;
    auto pushing = router->push(app::AppRoutes::adminContentEditPath(m_entity, id));
    const QVariant result = co_await std::move(pushing);
    // An invalid QVariant converts to false, so an editor closed without a result causes no
    // reload.
    if (!self || !result.toBool())
        co_return;
    auto reloading = self->load();
    co_await std::move(reloading);
}

void AdminContentListState::remove(const QString &id, const QString &reason)
{
    // A generated "#" key names no item in the service, so no request is made for it.
    if (id.isEmpty() || id.startsWith(QLatin1Char('#')))
        return;
    async::fireAndForget([self = QPointer<AdminContentListState>(this), id, reason]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->runRemove(id, reason);
        co_await std::move(task);
    });
}

QCoro::Task<void> AdminContentListState::runRemove(QString id, QString reason)
{
    QPointer<AdminContentListState> self(this);
    const QString token = m_token ? m_token().trimmed() : QString();
    if (id.isEmpty() || token.isEmpty())
        co_return;
    const bool news = isNews();
    QString text;
    bool done = false;
    try {
        const EcosystemAdminApiClient client;
        if (news) {
            auto deleting = client.deleteNews(token, id, reason.trimmed());
            const QJsonObject answer = co_await std::move(deleting);
            // A missing or non-boolean flag reads as false and takes the plain "Удалено." branch.
            // With `emailSent` false and `emailError` "timeout" the text is "Удалено. Почта:
            // timeout": the deletion itself succeeded and only the mail did not.
            if (answer.value(QStringLiteral("emailSent")).toBool()) {
                text = QStringLiteral("Удалено, автор уведомлён по почте.");
            } else {
                text = QStringLiteral("Удалено.");
                const QString mailError = textForm(answer.value(QStringLiteral("emailError")));
                if (!mailError.isEmpty())
                    text += QStringLiteral(" Почта: ") + mailError;
            }
        } else {
            auto deleting = client.deleteEvent(token, id);
            co_await std::move(deleting);
            text = QStringLiteral("Мероприятие удалено.");
        }
        // Reached only when the request did not throw. `text` is filled on failure too, so it
        // cannot tell the two outcomes apart.
        done = true;
    } catch (...) {
        text = failureMessage(std::current_exception());
    }
    if (!self)
        co_return;
    Q_EMIT message(text);
    // After a failure the rows are kept without a reload.
    if (!done)
        co_return;
    auto reloading = self->load();
    co_await std::move(reloading);
}

} // namespace verta::admin
