/*
 * Keeps one branch's tasks in step with the repository through coroutines. A new channel id
 * empties the list and starts load(); add() and setDone() start a write followed by reread(), so
 * rows come from a read and are not edited locally. Since the object or its channel can change
 * during any wait, each coroutine holds a QPointer and its own copy of the channel id, and checks
 * them before touching the list.
 */
#include "screens/chat/controllers/chat_branch_todos.h"

#include "core/errors/error_texts.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_providers.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QVariantMap>
#include <chrono>
#include <memory>

namespace verta::chat {

using namespace std::chrono_literals;

ChatBranchTodos::ChatBranchTodos(QObject *parent) : ChatBranchTodos(app::appContainer(), parent) {}

ChatBranchTodos::ChatBranchTodos(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_repository(container.read(chatRepositoryProvider))
{
}

void ChatBranchTodos::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    m_rows.clear();
    m_loaded = false;
    // Writes begun for the previous branch no longer block ticks in the new one.
    m_writing.clear();
    Q_EMIT channelIdChanged();
    Q_EMIT todosChanged();
    if (id.isEmpty())
        return;
    async::fireAndForgetWith(this, &ChatBranchTodos::load, id);
}

void ChatBranchTodos::setShown(bool on)
{
    if (on == m_shown)
        return;
    m_shown = on;
    Q_EMIT shownChanged();
}

QVariantList ChatBranchTodos::todos() const
{
    QVariantList out;
    out.reserve(m_rows.size());
    for (const ChatBranchTodo &t : m_rows)
        out.append(QVariantMap{
            {QStringLiteral("id"), t.id}, {QStringLiteral("title"), t.title}, {QStringLiteral("done"), t.isDone()}});
    return out;
}

QCoro::Task<void> ChatBranchTodos::load(QString channelId)
{
    QPointer<ChatBranchTodos> self(this);
    const ChatRepository repository = m_repository;
    // Shared with the reading lambda, so a read that finishes after the 8 s wait still has a valid
    // list to write into.
    auto rows = std::make_shared<QList<ChatBranchTodo>>();
    bool done = false;
    try {
        auto waiting = async::awaitWithin(
            [repository, channelId, rows]() -> QCoro::Task<void> {
                auto reading = repository.loadBranchTodos(channelId);
                *rows = co_await std::move(reading);
            },
            8s);
        done = co_await std::move(waiting);
        if (!done)
            qCWarning(lcChat).noquote() << QStringLiteral("todos: timeout");
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("todos: ") + verta::errorText(e);
    }
    // If the channel went from A to B during the read, A's late answer is dropped here and cannot
    // replace B's tasks.
    if (!self || channelId != m_channelId)
        co_return;
    // On failure or time-out done is still false, so the list becomes empty, yet loaded turns true
    // to end the waiting state.
    m_rows = done ? *rows : QList<ChatBranchTodo>();
    m_loaded = true;
    Q_EMIT todosChanged();
}

// Has no catch or time limit of its own: an exception passes to runAdd() or runSetDone(), which
// log it, and the rows stay as they were.
QCoro::Task<void> ChatBranchTodos::reread(QString channelId)
{
    QPointer<ChatBranchTodos> self(this);
    auto reading = m_repository.loadBranchTodos(channelId);
    QList<ChatBranchTodo> rows = co_await std::move(reading);
    if (!self || !m_shown || channelId != m_channelId)
        co_return;
    m_rows = std::move(rows);
    m_loaded = true;
    Q_EMIT todosChanged();
}

void ChatBranchTodos::add(const QString &title)
{
    // A blank title adds no task (the repository refuses one too).
    if (m_channelId.isEmpty() || title.trimmed().isEmpty())
        return;
    // The channel id is passed along now, so a later switch cannot send the task to another
    // branch.
    async::fireAndForgetWith(this, &ChatBranchTodos::runAdd, m_channelId, title);
}

QCoro::Task<void> ChatBranchTodos::runAdd(QString channelId, QString title)
{
    QPointer<ChatBranchTodos> self(this);
    const ChatRepository repository = m_repository;
    try {
        auto creating = repository.createBranchTodo(channelId, title);
        co_await std::move(creating);
        // reread() is a member call, so the object must still exist after the create; the create
        // itself ran on the local repository copy.
        if (self) {
            auto reading = reread(channelId);
            co_await std::move(reading);
        }
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("todo add: ") + verta::errorText(e);
        if (self && m_shown)
            Q_EMIT snackBarRequested(supabaseErrorUserMessage(e));
    }
    if (self)
        Q_EMIT finished();
}

void ChatBranchTodos::setDone(const QString &todoId, bool done)
{
    if (m_channelId.isEmpty() || todoId.isEmpty() || m_writing.contains(todoId))
        return;
    // Marked before the coroutine starts, so a second tap on the same task returns at the check
    // above; other tasks can still be written.
    m_writing.insert(todoId);
    async::fireAndForgetWith(this, &ChatBranchTodos::runSetDone, m_channelId, todoId, done);
}

QCoro::Task<void> ChatBranchTodos::runSetDone(QString channelId, QString todoId, bool done)
{
    QPointer<ChatBranchTodos> self(this);
    const ChatRepository repository = m_repository;
    try {
        auto writing = repository.setBranchTodoDone(todoId, done);
        co_await std::move(writing);
        if (self) {
            auto reading = reread(channelId);
            co_await std::move(reading);
        }
    } catch (const std::exception &e) {
        // The list stays as the back end last said.
        qCWarning(lcChat).noquote() << QStringLiteral("todo tick: ") + verta::errorText(e);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, otherwise a failed write would leave the task
    // locked until the channel changes.
    m_writing.remove(todoId);
    Q_EMIT finished();
}

} // namespace verta::chat
