#pragma once

#include "features/chat/data/chat_message_list_model.h"
#include "features/chat/data/chat_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::state {
class ProviderContainer;
}

namespace verta::chat {

// The live timeline of one channel: its messages with the delivery marks of the member's own and
// the deletion-pending labels, kept current by the three realtime feeds of the channel.
//
// Setting `channelId` loads (on the next turn of the event loop): prepareChannelForMessaging gives
// the id to converse in (a direct chat's default branch), loadMessages its newest messages (10 s,
// else the load fails with "timeout: loadMessages"), and the pending deletion requests
// their labels (a failure of those, or 8 s without them, leaves no labels); then the
// feeds are subscribed once and the channel is marked read. A message arriving live is appended
// once (a row already listed is dropped; a row of another channel or one that cannot be read is
// ignored); another member's is acknowledged as delivered (and marked read while `markReadLive`),
// the member's own shows "sent" until the receipts say more. A receipts change refreshes the
// marks; a deletion-request change reloads the labels and the messages (an approved deletion
// removes its row; a deleted request, which the feed names by its id alone, only when it is one
// of the requests shown). After a feed rejoins (a lost socket, a refused channel) the timeline reads
// again what it may have missed: messages already shown stay, none is listed twice.
// loadOlder() reads the page before the oldest row shown and puts it above (rows already shown
// are dropped); `hasOlder` turns false once a page comes back short or brings nothing new. A
// failed page read is logged and can be tried again.
//
// Errors: a failed load sets status Error with `errorText` (the failure's text form) and
// `errorMessage` (the member's text); reload()
// tries again. Failures of the live refreshes are logged on verta.chat ("timeline: ") and leave the list.
// The store owns its model and its feeds; destroying it leaves every feed.
class ChatChannelTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY statusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(bool markReadLive READ markReadLive WRITE setMarkReadLive NOTIFY markReadLiveChanged)
    Q_PROPERTY(verta::chat::ChatMessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY olderChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY olderChanged)

public:
    enum class Status { Idle, Loading, Error, Empty, List };
    Q_ENUM(Status)

    // Over the application's container's chatRepositoryProvider.
    explicit ChatChannelTimeline(QObject *parent = nullptr);
    ChatChannelTimeline(ChatRepository repository, QObject *parent = nullptr);
    ~ChatChannelTimeline() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString conversationId() const { return m_conversationId; }
    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    // The member's text for the failed load (supabaseErrorUserMessage).
    QString errorMessage() const { return m_errorMessage; }
    bool markReadLive() const { return m_markReadLive; }
    void setMarkReadLive(bool on);
    ChatMessageListModel *messages() const { return m_model; }
    const QList<ChatDeleteRequest> &deleteRequests() const { return m_requests; }
    // True once all three feeds have joined (and after each rejoin).
    bool feedsJoined() const { return m_joined == 3; }

    bool hasOlder() const { return m_hasOlder; }
    bool loadingOlder() const { return m_loadingOlder; }
    // The rows of one page read (the first load and each older page).
    static constexpr int kPageSize = 80;

    Q_INVOKABLE void reload();
    // Reads the delivery marks of the member's own messages again (a failure is logged). Asked
    // while a read runs, one more read follows it: a burst of receipt changes costs two reads.
    Q_INVOKABLE void refreshMarks();
    // Reads the page before the oldest row shown (nothing while one is read or none is left).
    Q_INVOKABLE void loadOlder();
    // One message as the messages feed delivers it (see the class comment).
    QCoro::Task<void> handleIncoming(ChatMessage message);
    // Reads the pending deletion requests again and relabels the rows (the messages stay).
    // A failure reaches the caller and leaves the requests as they were.
    QCoro::Task<void> reloadDeleteRequests();
    // Reads the newest page and the requests again and replaces the rows of that window (older
    // rows and rows that came in meanwhile stay). A failure reaches the caller.
    QCoro::Task<void> refreshMessages();
    // The member the requests were read for ("" before the first load).
    QString memberId() const { return m_memberId; }

    // The deletion-pending label of a message for `memberId`: "Ожидает подтверждения удаления"
    // for the member's own request, "Собеседник просит удалить это сообщение" for another's,
    // "" for none (the first pending request of the message counts).
    static QString deletePendingLabel(const QList<ChatDeleteRequest> &requests, const QString &messageId,
                                      const QString &memberId);

Q_SIGNALS:
    void channelIdChanged();
    void statusChanged();
    void markReadLiveChanged();
    void olderChanged();
    // Each live refresh that ended (tests wait for it).
    void refreshed();
    // The pending deletion requests were read again (deleteRequests()).
    void deleteRequestsChanged();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> refreshStatuses();
    QCoro::Task<void> readOlder();
    QCoro::Task<void> readMarks();
    void setOlder(bool hasOlder, bool loading);
    void subscribe();
    void onFeedStatus(int feed, supabase::ChannelStatus status);
    void setStatus(Status status, const QString &error = {});
    void showMessages(QList<ChatMessage> messages);
    QList<ChatMessage> currentMessages() const;
    void run(QCoro::Task<void> (ChatChannelTimeline::*step)());

    ChatRepository m_repository;
    ChatMessageListModel *m_model;
    QString m_channelId;
    QString m_conversationId;
    QString m_memberId;
    Status m_status = Status::Idle;
    QString m_errorText;
    QString m_errorMessage;
    bool m_markReadLive = false;
    bool m_loadQueued = false;
    bool m_marksRunning = false;
    bool m_marksAgain = false;
    bool m_hasOlder = false;
    bool m_loadingOlder = false;
    quint64 m_generation = 0;
    QList<ChatDeleteRequest> m_requests;
    std::unique_ptr<supabase::RealtimeChannel> m_feeds[3];
    bool m_everJoined[3] = {false, false, false};
    int m_joined = 0;
    bool m_joinedNow[3] = {false, false, false};
};

} // namespace verta::chat
