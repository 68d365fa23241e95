#pragma once

#include "features/chat/data/chat_repository.h"
#include "features/chat/domain/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace verta::state {
class ProviderContainer;
}

namespace verta::chat {

// The task list of a topic branch. Setting `channelId` (the branch to converse in) reads its
// tasks (8 s; a failure or time-out leaves the list empty). add() creates a task with the entered
// text (the repository trims it; a blank text adds nothing) and reads the list again; a failure is shown as
// supabaseErrorUserMessage (snackBarRequested) and the list stays. setDone() writes a task's new
// flag and reads the list again: the list shows what the back end holds, so a tick shows once the
// read is back; a failure there is only logged. A task whose flag is being written takes no
// second write meanwhile. Nothing changes once `shown` is off (on from the start) or this object
// is gone.
// `todos`: one map per task in the back end's order: id, title, done.
class ChatBranchTodos : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QVariantList todos READ todos NOTIFY todosChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY todosChanged)

public:
    // Over the application's container's chatRepositoryProvider.
    explicit ChatBranchTodos(QObject *parent = nullptr);
    explicit ChatBranchTodos(state::ProviderContainer &container, QObject *parent = nullptr);

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    bool shown() const { return m_shown; }
    void setShown(bool on);
    QVariantList todos() const;
    const QList<ChatBranchTodo> &rows() const { return m_rows; }
    bool loaded() const { return m_loaded; }

    // Adds a task titled `title`; nothing happens without a channel.
    Q_INVOKABLE void add(const QString &title);
    // Writes the flag of the task `todoId`.
    Q_INVOKABLE void setDone(const QString &todoId, bool done);

Q_SIGNALS:
    void channelIdChanged();
    void shownChanged();
    void todosChanged();
    void snackBarRequested(const QString &text);
    // Each add or tick that ended (tests wait for it).
    void finished();

private:
    QCoro::Task<void> load(QString channelId);
    QCoro::Task<void> runAdd(QString channelId, QString title);
    QCoro::Task<void> runSetDone(QString channelId, QString todoId, bool done);
    QCoro::Task<void> reread(QString channelId);

    ChatRepository m_repository;
    QString m_channelId;
    bool m_shown = true;
    bool m_loaded = false;
    QList<ChatBranchTodo> m_rows;
    QSet<QString> m_writing;
};

} // namespace verta::chat
