#pragma once

#include "features/chat/data/chat_repository.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "features/chat/domain/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::state {
class ProviderContainer;
}

namespace verta::chat {

// The deletion of messages on a channel screen, over the screen's state and its timeline.
//
// A long press on a message offers one action chosen by the channel kind (sheetAction): in a
// group "admin_delete" (the message row is deleted with the member's own rights), anywhere else
// "request_delete" (the other party is asked, or the message goes at once when the author lets
// others delete without asking; "Запрос на удаление отправлен собеседнику" either way). Then the
// requests and the messages are read again. The banner acts on the first incoming request (one
// asked by someone else): confirm deletes the message and reloads the list, reject reloads the
// requests. One action runs at a time (`busy`): a second press meanwhile sends nothing. Every
// failure is shown as supabaseErrorUserMessage (snackBarRequested); the lists stay as they were.
// Nothing changes, and no text is shown, once the screen's state is gone.
class ChatMessageDeletions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(verta::chat::ChatChannelScreenState *screenState READ screenState WRITE setScreenState NOTIFY
                   screenStateChanged)
    Q_PROPERTY(int incomingCount READ incomingCount NOTIFY requestsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // Over the application's container's chatRepositoryProvider.
    explicit ChatMessageDeletions(QObject *parent = nullptr);
    explicit ChatMessageDeletions(state::ProviderContainer &container, QObject *parent = nullptr);

    ChatChannelScreenState *screenState() const { return m_screen; }
    void setScreenState(ChatChannelScreenState *state);
    int incomingCount() const { return int(incoming().size()); }
    bool busy() const { return m_busy; }

    // The pending requests asked by other members, in the order the timeline read them.
    QList<ChatDeleteRequest> incoming() const;

    // The long-press entry of a channel kind: "admin_delete" for "group" (and no kind),
    // "request_delete" for any other.
    static QString sheetAction(const QString &kind);
    // The entry for this screen now, or "" when nothing may be done (nobody signed in, no
    // channel loaded, an action running).
    Q_INVOKABLE QString longPressAction() const;
    // Runs the entry chosen in the sheet for a message of the list; an action that is not the
    // one this channel offers, or a message not listed, does nothing.
    Q_INVOKABLE void act(const QString &messageId, const QString &action);
    Q_INVOKABLE void confirmFirst();
    Q_INVOKABLE void rejectFirst();

Q_SIGNALS:
    void screenStateChanged();
    void requestsChanged();
    void busyChanged();
    void snackBarRequested(const QString &text, int durationMs);
    // Each action that ended, done or failed (tests wait for it).
    void finished();

private:
    QCoro::Task<void> runAction(QString messageId, QString action);
    // Answers the first request of the peer with `answer` (confirm or reject), one at a time.
    void answerFirst(QCoro::Task<void> (ChatMessageDeletions::*answer)(ChatDeleteRequest));
    QCoro::Task<void> runConfirm(ChatDeleteRequest request);
    QCoro::Task<void> runReject(ChatDeleteRequest request);
    bool stillShown() const;
    void setBusy(bool on);
    void fail(const std::exception &e);

    ChatRepository m_repository;
    QPointer<ChatChannelScreenState> m_screen;
    QMetaObject::Connection m_requestsLink;
    bool m_busy = false;
};

} // namespace verta::chat
