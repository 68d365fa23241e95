#pragma once

#include "features/chat/domain/chat_channel_summary.h"
#include "features/chat/domain/chat_message.h"
#include "platform/prefs/preference_store.h"
#include "platform/supabase/realtime_client.h"
#include "features/lirrel/domain/lirrel_display_name.h"
#include "platform/supabase/supabase_client.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace verta::chat {

// Every messenger operation on the chat tables and procedures of the hosted back end: channels,
// membership, direct pairs and their branches, groups and channel deletion; and the messages
// (loading with the delivery marks of the member's own messages, sending text and media, read
// and delivered marks, two-party deletion, branch tasks and the three realtime feeds).
// It holds nothing but the back-end client and keeps no state between calls: copies are
// interchangeable and any number of operations may run at once. The member is the client's
// signed-in user. Who may read or change a row is the back end's decision.
//
// Errors: StateError "not_signed_in", "channel_missing", "member_add_failed:<id>:<error>" and
// "timeout: <operation>", std::invalid_argument "cannot_chat_with_self" and "empty_topic"; every
// other back-end failure reaches the caller unchanged. Swallowed and logged on verta.chat: the
// list procedure (the list falls back to three reads), the profile labels of the list, the quiet
// title update and both membership procedures.
//
// A direct chat's stored title stays neutral ("Личный чат"): the row is shared by both members,
// so a name written into it by one member's device would be the wrong name on the other's. Each
// device shows the peer's label instead (ChatChannelSummary::peerLabel), computed when it lists.
class ChatRepository {
public:
    // Over the process-wide client, looked up at each call (none initialised: operations fail with
    // StateError "backend_not_initialized", the list is empty), with the given push store.
    explicit ChatRepository(std::shared_ptr<prefs::PreferenceStore> pushStore);
    explicit ChatRepository(supabase::SupabaseClient *client);
    // With the preference store whose chat-message mode decides the push request after a send
    // (null: no push request is made).
    ChatRepository(supabase::SupabaseClient *client, std::shared_ptr<prefs::PreferenceStore> pushStore);

    static const QString kChannelColumns; // the columns the list reads

    // The member's group and direct channels (never branches): the procedure
    // chat_list_my_channels (8 s), else three parallel reads; the whole bounded by 18 s. Direct
    // chats carry the peer's label in `mode`. Empty, without a request, when signed out.
    QCoro::Task<QList<ChatChannelSummary>> listMyChannels(lirrel::LirrelDisplayNameMode mode) const;
    QCoro::Task<std::optional<ChatChannelSummary>> getChannel(QString channelId) const;
    QCoro::Task<std::optional<QString>> generalChannelId() const;

    // Makes the member a member of the channel (repairing a direct pair's and a branch's
    // memberships first) and returns the channel to open: for a direct channel its oldest branch.
    QCoro::Task<QString> prepareChannelForMessaging(QString channelId) const;
    QCoro::Task<void> ensureMember(QString channelId) const;

    // The direct channel of the member and `peerId`, created (titled "Личный чат") when the pair
    // has none, with both members and a default branch. `title` is the caller's label of the peer;
    // it is shown on this device only and never stored (see the class comment).
    QCoro::Task<QString> createOrOpenDirect(lirrel::LirrelDisplayNameMode mode, QString title, QString peerId) const;
    // The oldest branch of the direct channel, or a new "Общение".
    QCoro::Task<QString> ensureDefaultDirectBranch(QString directChannelId) const;
    QCoro::Task<QList<ChatChannelSummary>> listBranches(QString directChannelId) const;
    QCoro::Task<QString> createBranch(QString directChannelId, QString topic) const;
    QCoro::Task<void> syncBranchMembersFromParent(QString directChannelId, QString branchId) const;

    // A new group of the member and `memberIds` (the member's own id skipped), titled `title` or
    // "Чат". A member who cannot be added stops the loop: the group and those added before stay.
    QCoro::Task<QString> createGroupChannel(QStringList memberIds, QString title) const;
    // Deletes the channel; a direct channel's branches first, oldest first.
    QCoro::Task<void> deleteOwnedChannel(QString channelId) const;
    QCoro::Task<void> deleteBranch(QString branchId) const;

    // The member's label in `mode`, or none when the member has no `profiles` row.
    QCoro::Task<std::optional<QString>> profileLabel(QString memberId, lirrel::LirrelDisplayNameMode mode) const;

    // The two ids sorted by code unit, joined by "|".
    static QString directPairKey(const QString &a, const QString &b);
    // The other id of a pair key; none for a missing key, a key not of two parts, or an own id
    // that is neither part.
    static std::optional<QString> peerIdFromPairKey(const std::optional<QString> &pairKey, const QString &ownId);

    // ---- messages -------------------------------------------------------------------------
    // The newest 80 rows, oldest first (12 s on the read), with the own messages' marks.
    QCoro::Task<QList<ChatMessage>> loadMessages(QString channelId) const;
    // The page before a loaded one: the newest `limit` rows created at or before `before`, a
    // pagingCursor() (rows of that instant that are already shown come again; the caller drops
    // them), oldest first, with the own messages' marks. 12 s on the read.
    QCoro::Task<QList<ChatMessage>> loadMessagesBefore(QString channelId, QString before, int limit = 80) const;
    // The cursor of the page before a message: its `created_at` as the server wrote it, so that
    // no row of the same millisecond falls between two pages.
    static QString pagingCursor(const ChatMessage &message);
    QCoro::Task<QList<ChatMessage>> applyOutboundStatuses(QString channelId, QList<ChatMessage> messages) const;
    // Inserts a trimmed non-empty text (a blank one does nothing) and asks for the push.
    QCoro::Task<void> sendMessage(QString channelId, QString text) const;
    QCoro::Task<void> sendMediaMessage(QString body, QString channelId, QString localPath,
                                       std::optional<QString> mimeType, ChatMessageType type,
                                       std::optional<qint64> voiceDurationMs = std::nullopt,
                                       std::optional<QString> voiceTranscription = std::nullopt) const;
    // The recording is deleted after a successful send.
    QCoro::Task<void> sendVoiceMessage(QString localPath, QString channelId, qint64 durationMs,
                                       QString transcript) const;
    QCoro::Task<void> sendImageMessage(QString channelId, QString localPath) const;
    QCoro::Task<void> sendFileMessage(QString channelId, QString localPath) const;
    QCoro::Task<void> markChannelRead(QString channelId, std::optional<QString> lastMessageId) const;
    QCoro::Task<void> ackMessageDelivered(QString messageId) const;

    QCoro::Task<QList<ChatDeleteRequest>> loadActiveDeleteRequests(QString channelId) const;
    QCoro::Task<void> requestMessageDelete(QString channelType, ChatMessage message) const;
    QCoro::Task<bool> peerHasDeleteAutoConfirm(QString memberId) const;
    QCoro::Task<void> confirmDeleteRequest(QString requestId, QString messageId) const;
    QCoro::Task<void> rejectDeleteRequest(ChatDeleteRequest request) const;
    QCoro::Task<void> adminDeleteMessage(QString messageId) const;

    QCoro::Task<QList<ChatBranchTodo>> loadBranchTodos(QString branchId) const;
    // The title trimmed; a blank one is refused (StateError "empty_todo_title"), nothing written.
    QCoro::Task<void> createBranchTodo(QString branchId, QString title) const;
    QCoro::Task<void> setBranchTodoDone(QString todoId, bool done) const;

    // The realtime feeds of an open channel, subscribed; the caller owns them (destroying one
    // leaves it). `status` hears every state of the subscription (a SUBSCRIBED after the first
    // follows a rejoin: changes may have been missed meanwhile).
    using StatusCallback = supabase::RealtimeChannel::StatusCallback;
    std::unique_ptr<supabase::RealtimeChannel> subscribeMessages(QString channelId,
                                                                 std::function<void(const ChatMessage &)> onMessage,
                                                                 StatusCallback status = {}) const;
    std::unique_ptr<supabase::RealtimeChannel> subscribeReceipts(QString channelId, std::function<void()> onChange,
                                                                 StatusCallback status = {}) const;
    // Every insert and update of the channel's deletion requests runs `onChange` with an empty id;
    // a deleted request, of any channel (the back end names a deleted row by its id alone), runs it
    // with that id.
    std::unique_ptr<supabase::RealtimeChannel>
    subscribeDeleteRequests(QString channelId, std::function<void(const QString &deletedId)> onChange,
                            StatusCallback status = {}) const;

    // The member's id, or none when signed out.
    std::optional<QString> currentMemberId() const;
    // The access token of the current sign-in, or none.
    std::optional<QString> currentAccessToken() const;

    bool operator==(const ChatRepository &) const = default;

private:
    QPointer<supabase::SupabaseClient> client() const;
    std::shared_ptr<prefs::PreferenceStore> pushStore() const;

    bool m_processWide = true;
    QPointer<supabase::SupabaseClient> m_client;
    std::shared_ptr<prefs::PreferenceStore> m_pushStore;
};

} // namespace verta::chat
