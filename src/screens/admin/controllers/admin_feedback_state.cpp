/*
 * Reads the feedback items from the portal and sends replies to them. load() keeps the raw JSON in
 * m_items and builds the shown rows from the same answer, so runReply() can go from a row's key
 * back to its item. A reply that succeeds runs load() again, so the list shows what the portal
 * then returns and no local edit. Each coroutine holds a QPointer and checks it after a network
 * call before touching members, since the object may be destroyed meanwhile.
 */
#include "screens/admin/controllers/admin_feedback_state.h"

#include "core/config/brakmoor_portal_config.h"
#include "features/admin/data/admin_feedback_client.h"
#include "features/admin/domain/admin_text.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QPointer>
#include <QTimer>

namespace verta::admin {

AdminFeedbackState::AdminFeedbackState(QObject *parent)
    : AdminFeedbackState(config::BrakmoorPortalConfig::baseUrl(), currentAccessToken, parent)
{
}

AdminFeedbackState::AdminFeedbackState(QString portalBaseUrl, AccessTokenSource token, QObject *parent)
    : QObject(parent), m_base(std::move(portalBaseUrl)), m_token(std::move(token)), m_rows(new AdminRowModel(this))
{
    QTimer::singleShot(0, this, &AdminFeedbackState::reload);
}

QString AdminFeedbackState::replyOf(const QString &rowId) const
{
    for (const QJsonObject &item : m_items) {
        if (textForm(item.value(QStringLiteral("id"))) == rowId)
            return textForm(item.value(QStringLiteral("admin_reply")));
    }
    return QString();
}

void AdminFeedbackState::reload()
{
    async::fireAndForgetOn(this, &AdminFeedbackState::load);
}

QCoro::Task<void> AdminFeedbackState::load()
{
    QPointer<AdminFeedbackState> self(this);
    const QString accessToken = token();
    if (accessToken.isEmpty()) {
        // The rows and an earlier error stay as they were on this path; only the two flags change.
        m_signedOut = true;
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_signedOut = false;
    m_loading = true;
    Q_EMIT changed();
    std::optional<QList<QJsonObject>> items;
    QString failure;
    try {
        const AdminFeedbackClient client(m_base);
        auto reading = client.list(accessToken);
        items = co_await std::move(reading);
        // No value means the answer was not in the expected form. An empty list is a successful
        // read and empties the rows.
        if (!items)
            failure = QStringLiteral("Не удалось прочитать ответ сервера.");
    } catch (...) {
        // An empty failure text counts as success further down, so an exception without a text
        // gets a fixed one.
        failure = boundedText(errorText(std::current_exception()), kShownTextLimit);
        if (failure.isEmpty())
            failure = QStringLiteral("Не удалось загрузить сообщения.");
    }
    if (!self)
        co_return;
    // A failed read keeps what is shown and says so.
    m_error = failure;
    if (items) {
        m_items = *items;
        QList<AdminRow> rows;
        for (const QJsonObject &item : std::as_const(m_items)) {
            AdminRow row;
            // The key needs the same "null" fallback as the comparison in runReply(), or an item
            // without an id could not be matched to its row.
            row.id = textForm(item.value(QStringLiteral("id")), QStringLiteral("null"));
            row.title = boundedText(textForm(item.value(QStringLiteral("message"))), kShownLongTextLimit);
            row.subtitle = boundedText(textForm(item.value(QStringLiteral("status")), QStringLiteral("null"))
                                           + QStringLiteral(" · ") + textForm(item.value(QStringLiteral("created_at"))),
                                       kShownTextLimit);
            row.actionable = true;
            rows.append(row);
        }
        m_rows->setRows(rows);
    }
    m_loading = false;
    Q_EMIT changed();
}

void AdminFeedbackState::reply(const QString &rowId, const QString &text)
{
    async::fireAndForget([self = QPointer<AdminFeedbackState>(this), rowId, text]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->runReply(rowId, text);
        co_await std::move(task);
    });
}

// The arguments are taken by value so that they live in the coroutine frame; references could
// dangle after the first suspension.
QCoro::Task<void> AdminFeedbackState::runReply(QString rowId, QString text)
{
    QPointer<AdminFeedbackState> self(this);
    const QString accessToken = token();
    if (accessToken.isEmpty())
        co_return;
    // The request carries the item's own JSON value, which keeps its type, while the row key is
    // only its text form. `found` is separate because a null id is also a possible match.
    QJsonValue id;
    bool found = false;
    for (const QJsonObject &item : std::as_const(m_items)) {
        if (textForm(item.value(QStringLiteral("id")), QStringLiteral("null")) == rowId) {
            id = item.value(QStringLiteral("id"));
            found = true;
        }
    }
    if (!found)
        co_return;
    std::optional<QString> failure;
    try {
        const AdminFeedbackClient client(m_base);
        auto sending = client.reply(accessToken, id, text.trimmed());
        co_await std::move(sending);
    } catch (...) {
        failure = verta::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        Q_EMIT message(*failure);
        co_return;
    }
    // A failure of this second read goes to m_error through load(), not to message(), as the reply
    // itself was accepted.
    auto reloading = load();
    co_await std::move(reloading);
}

} // namespace verta::admin
