// The message half of ChatRepository (chat_repository.h).
#include "features/chat/data/chat_repository.h"

#include "core/config/brakmoor_portal_config.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_media_api_client.h"
#include "features/lirrel/data/lirrel_chat_push.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <chrono>

namespace verta::chat {

using namespace std::chrono_literals;
using supabase::PostgrestQuery;
using supabase::SupabaseClient;

namespace {

const QString kMessages = QStringLiteral("chat_messages");
const QString kReceipts = QStringLiteral("chat_message_receipts");
const QString kDeleteRequests = QStringLiteral("chat_message_delete_requests");
const QString kTodos = QStringLiteral("chat_branch_todos");
const QString kMembers = QStringLiteral("chat_channel_members");

// As in chat_repository.cpp: free coroutines over the client pointer, never over `this`.
using Client = QPointer<SupabaseClient>;

// Resolves the client anew at each use. A coroutine may resume after the client was destroyed,
// when the QPointer reads null, and the throw then ends it with a StateError instead of a dangling
// access.
SupabaseClient &backend(const Client &client)
{
    if (!client)
        throw StateError(QStringLiteral("backend_not_initialized"));
    return *client;
}

// No client, no user and a user with an empty id all count as signed out. Reads that can do
// without a member use this one and fall back quietly; writes go through requireMember.
std::optional<QString> memberOf(const Client &client)
{
    if (!client)
        return std::nullopt;
    const auto user = client->currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

// Called at the start of the writes that record who acts, so a signed-out caller fails before
// anything is sent.
QString requireMember(const Client &client)
{
    const auto member = memberOf(client);
    if (!member)
        throw StateError(QStringLiteral("not_signed_in"));
    return *member;
}

QString textOf(const QJsonObject &row, const char *key)
{
    return utils::jsonValueText(row.value(QLatin1String(key)));
}

// Builds the messages of `rows`, leaving out (and logging) those that cannot be read.
QList<ChatMessage> messagesOf(const QJsonArray &rows)
{
    QList<ChatMessage> out;
    out.reserve(rows.size());
    for (const QJsonValue &v : rows) {
        // The try sits inside the loop so that one unreadable row costs only itself and the rest
        // of the page is still shown.
        try {
            out.append(ChatMessage::fromMap(v.toObject()));
        } catch (const std::exception &e) {
            qCWarning(lcChat).noquote() << QStringLiteral("skipped message row: ") + errorText(e);
        }
    }
    return out;
}

// Counts the distinct members of the channel other than the signed-in one; the delivery marks are
// measured against this number. With member rows a, b, b and c, and a signed in, the result is 3 -
// 1 = 2. Signed out gives 0.
QCoro::Task<int> recipientCount(Client client, ChatRepository repository, QString channelId)
{
    const auto member = memberOf(client);
    if (!member)
        co_return 0;
    PostgrestQuery query = backend(client).from(kMembers);
    query.select(QStringLiteral("user_id")).eq(QStringLiteral("channel_id"), channelId);
    auto reading = query.rows();
    const QJsonArray rows = co_await std::move(reading);
    QSet<QString> ids;
    for (const QJsonValue &v : rows) {
        const QString id = textOf(v.toObject(), "user_id");
        if (!id.isEmpty() && id != *member)
            ids.insert(id);
    }
    // When the member rows name nobody else, a direct chat still tells its two sides through the
    // pair key: "a|b" read by a gives 1. A channel without such a key keeps 0.
    if (ids.isEmpty()) {
        auto channelRead = repository.getChannel(channelId);
        const std::optional<ChatChannelSummary> channel = co_await std::move(channelRead);
        if (channel && channel->directPairKey && channel->directPairKey->contains(QLatin1Char('|'))) {
            for (const QString &part : channel->directPairKey->split(QLatin1Char('|'))) {
                const QString id = part.trimmed();
                if (!id.isEmpty() && id != *member)
                    ids.insert(id);
            }
        }
    }
    co_return int(ids.size());
}

// Gives the member's own messages a status computed from the receipts and passes the others
// through unchanged, in the same order. Signed out, the list comes back as it was.
QCoro::Task<QList<ChatMessage>> applyStatuses(Client client, ChatRepository repository, QString channelId,
                                              QList<ChatMessage> messages)
{
    const auto member = memberOf(client);
    if (!member)
        co_return messages;
    QStringList ownIds;
    for (const ChatMessage &m : std::as_const(messages))
        if (m.userId == *member)
            ownIds.append(m.id);
    // Without own messages there is nothing to mark, which spares both the recipient count and the
    // receipt reads.
    if (ownIds.isEmpty())
        co_return messages;
    auto counting = recipientCount(client, repository, channelId);
    const int count = co_await std::move(counting);
    // In reads of at most 100 ids, so that the address of a read stays short for a long list.
    QHash<QString, QJsonArray> byMessage;
    // For 250 own messages this makes three reads, from 0, 100 and 200; the last `mid` simply
    // returns the 50 ids that are left.
    for (qsizetype from = 0; from < ownIds.size(); from += 100) {
        PostgrestQuery query = backend(client).from(kReceipts);
        query.select(QStringLiteral("message_id, user_id, delivered_at, read_at"))
            .in(QStringLiteral("message_id"), ownIds.mid(from, 100));
        auto reading = query.rows();
        const QJsonArray rows = co_await std::move(reading);
        for (const QJsonValue &v : rows) {
            const QString id = textOf(v.toObject(), "message_id");
            if (!id.isEmpty())
                byMessage[id].append(v);
        }
    }
    QList<ChatMessage> out;
    out.reserve(messages.size());
    // A message with no receipt rows gets an empty array here, so its status is computed too
    // instead of keeping an old one.
    for (const ChatMessage &m : std::as_const(messages))
        out.append(m.userId == *member ? m.copyWith(chatStatusFromReceiptRows(count, byMessage.value(m.id))) : m);
    co_return out;
}

// The push request after a send, started and not awaited.
void requestPush(const Client &client, std::shared_ptr<prefs::PreferenceStore> store, const QString &channelId,
                 const QString &messageId)
{
    // By now the message is stored. Without a preference store or an id the push is skipped and
    // the send still counts as done.
    if (!store || messageId.isEmpty())
        return;
    lirrel::ChatPushRequestContext context;
    context.store = std::move(store);
    // The token is looked up when the push asks for it, not when the closure is made, so a session
    // renewed in between is used. A client that is gone or signed out gives an empty token.
    context.accessToken = [client] {
        if (!client)
            return QString();
        const auto session = client->currentSession();
        return session ? session->accessToken : QString();
    };
    context.portalBaseUrl = config::BrakmoorPortalConfig::baseUrl();
    // The closure keeps its own context and ids, because the send returns while the request may
    // still be running.
    async::fireAndForget([context = std::move(context), channelId, messageId] {
        return lirrel::requestChatMessagePushNotify(context, channelId, messageId);
    });
}

QCoro::Task<QString> insertMessage(Client client, QJsonObject row)
{
    PostgrestQuery query = backend(client).from(kMessages);
    // Asking for the id back makes the insert return the stored row; the push request needs that
    // id.
    query.insert(row).select(QStringLiteral("id")).single();
    auto task = query.object();
    const QJsonObject stored = co_await std::move(task);
    co_return textOf(stored, "id");
}

// Checks the member, then the text, then prepares the membership, and only then inserts and asks
// for the push. Blank text ends without an error and without a request, but a signed-out caller
// gets "not_signed_in" even for blank text.
QCoro::Task<void> sendText(Client client, ChatRepository repository, std::shared_ptr<prefs::PreferenceStore> store,
                           QString channelId, QString text)
{
    const QString member = requireMember(client);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Awaited before the insert: if it throws, no message is written.
    auto preparing = repository.ensureMember(channelId);
    co_await std::move(preparing);
    auto inserting = insertMessage(client, QJsonObject{{QStringLiteral("channel_id"), channelId},
                                                       {QStringLiteral("user_id"), member},
                                                       {QStringLiteral("body"), trimmed}});
    const QString id = co_await std::move(inserting);
    requestPush(client, std::move(store), channelId, id);
}

// The upload form's `kind` and the row's `message_type` take the same names, so both must change
// together.
QString kindOf(ChatMessageType type)
{
    return chatMessageTypeName(type); // "voice", "image", "file"
}

// Uploads the file first and then inserts a row that points to it, so a failed upload leaves no
// message behind. The caller's MIME type is only a fallback for the one in the upload's answer.
QCoro::Task<void> sendMedia(Client client, ChatRepository repository, std::shared_ptr<prefs::PreferenceStore> store,
                            QString body, QString channelId, QString localPath, std::optional<QString> mimeType,
                            ChatMessageType type, std::optional<qint64> durationMs,
                            std::optional<QString> transcription)
{
    const QString member = requireMember(client);
    if (type == ChatMessageType::text)
        throw StateError(QStringLiteral("not_media"));
    auto preparing = repository.ensureMember(channelId);
    co_await std::move(preparing);
    // Read after the await above, so that the upload starts with the session as it is now.
    const auto session = backend(client).currentSession();
    const QString token = session ? session->accessToken : QString();
    if (token.isEmpty())
        throw StateError(QStringLiteral("no_token"));
    const ChatMediaApiClient uploader = ChatMediaApiClient::fromPortalConfig();
    auto uploading = uploader.upload(token, channelId, localPath, kindOf(type));
    const QJsonObject answer = co_await std::move(uploading);
    const QString storageKey = textOf(answer, "storage_key");
    const QString url = textOf(answer, "url");
    const QJsonValue sizeValue = answer.value(QLatin1String("file_size_bytes"));
    // A size that is missing or not a JSON number becomes 0, and 0 keeps the column out of the row
    // below.
    const qint64 size = sizeValue.isDouble() ? qint64(sizeValue.toDouble()) : 0;
    QString mime = textOf(answer, "mime_type");
    if (mime.isEmpty())
        mime = mimeType.value_or(QString());
    // The row needs both the key and the address of the stored file; stopping here keeps a message
    // without a reachable file from being written.
    if (storageKey.isEmpty() || url.isEmpty())
        throw StateError(QStringLiteral("upload_invalid"));

    // A blank body is replaced by the general attachment text, so the body column is not left
    // blank by a caller without a caption.
    QJsonObject row{{QStringLiteral("channel_id"), channelId},
                    {QStringLiteral("user_id"), member},
                    {QStringLiteral("body"), body.trimmed().isEmpty() ? ChatMessageBodies::attachment : body.trimmed()},
                    {QStringLiteral("message_type"), chatMessageTypeName(type)},
                    {QStringLiteral("media_storage_key"), storageKey},
                    {QStringLiteral("media_url"), url}};
    if (!mime.isEmpty())
        row.insert(QStringLiteral("mime_type"), mime);
    if (size > 0)
        row.insert(QStringLiteral("file_size_bytes"), size);
    // The voice columns are written for voice alone, even if a caller passes a duration or a
    // transcription with another type.
    if (type == ChatMessageType::voice) {
        if (durationMs)
            row.insert(QStringLiteral("voice_duration_ms"), *durationMs);
        if (transcription && !transcription->isEmpty())
            row.insert(QStringLiteral("voice_transcription"), *transcription);
    }
    auto inserting = insertMessage(client, row);
    const QString id = co_await std::move(inserting);
    requestPush(client, std::move(store), channelId, id);
    // The local recording goes only after its row is stored, so a send that failed earlier still
    // has the file for another try. Images and other files stay on the disk.
    if (type == ChatMessageType::voice)
        QFile::remove(localPath);
}

// Reads the newest `limit` messages of a channel, or, with `before`, the newest of those up to
// that time, and returns them oldest first with the delivery marks applied. The first load and the
// older pages share it.
QCoro::Task<QList<ChatMessage>> loadMessagesImpl(Client client, ChatRepository repository, QString channelId,
                                                 std::optional<QString> before = std::nullopt, int limit = 80)
{
    PostgrestQuery query = backend(client).from(kMessages);
    query.select(QStringLiteral("*")).eq(QStringLiteral("channel_id"), channelId);
    // The bound is inclusive, so the row at the cursor comes again and the caller has to drop it.
    // With times 5, 5, 7 and a limit of 2, the first page ends inside the two 5s; a strict bound
    // would then lose the other 5.
    if (before)
        query.lte(QStringLiteral("created_at"), *before);
    // Newest first, because the limit has to cut off the old end; the sort below turns the page
    // round.
    query.order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
        .limit(limit)
        .timeout(12s);
    // The reading step fills this array and the code after the wait reads it, so the two share its
    // ownership.
    auto rows = std::make_shared<QJsonArray>();
    auto run = [query, rows]() -> QCoro::Task<void> {
        auto task = query.rows();
        *rows = co_await std::move(task);
    };
    auto waiting = async::awaitWithin(run, 12s);
    // Running out of time becomes an error, so that a slow read is not taken for an empty channel.
    if (!co_await std::move(waiting))
        throw StateError(QStringLiteral("timeout: loadMessages"));
    QList<ChatMessage> messages = messagesOf(*rows);
    // Stable, so messages with equal times keep the order in which the query returned them.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt < b.createdAt; });
    // The wait above covers the message rows alone; the recipient count and the receipts are read
    // after it, and a failure there fails the whole load.
    auto applying = applyStatuses(client, repository, channelId, std::move(messages));
    co_return co_await std::move(applying);
}

// For calls whose failure must not disturb the conversation, the read mark and the delivery
// acknowledgement. The error is logged behind `logPrefix` and the task ends normally, so a caller
// can't tell success from failure.
QCoro::Task<void> callSwallowed(Client client, QString procedure, QJsonObject args, QString logPrefix)
{
    try {
        auto task = backend(client).rpc(procedure, args).execute();
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << logPrefix + errorText(e);
    }
}

QCoro::Task<bool> peerAutoConfirm(Client client, QString memberId)
{
    PostgrestQuery query = backend(client).from(QStringLiteral("profiles"));
    query.select(QStringLiteral("chat_delete_auto_confirm")).eq(QStringLiteral("id"), memberId);
    auto task = query.maybeObject();
    const std::optional<QJsonObject> row = co_await std::move(task);
    // Only a JSON true is consent. A missing profile, a null or another type counts as no, which
    // leads to an ordinary request that the author has to answer.
    co_return row && row->value(QLatin1String("chat_delete_auto_confirm")) == QJsonValue(true);
}

// True when the error says the procedure does not exist (PostgREST's PGRST202, or the
// database's 42883).
bool isMissingProcedure(const BackendQueryError &e)
{
    return e.code() == u"PGRST202" || e.code() == u"42883";
}

// The deletion of a message whose author consented in advance. Where the back end has the
// procedure, it checks the consent again and deletes in one step (false: no consent any more,
// so the request waits for the author like any other). Where it has none, the approved request
// and the deletion are written directly, and the back end's row rules decide whether they may
// be; their refusals reach the caller.
QCoro::Task<bool> deleteAutoConfirmed(Client client, QString member, ChatMessage message)
{
    try {
        auto deleting = backend(client)
                            .rpc(QStringLiteral("chat_delete_message_auto_confirmed"),
                                 QJsonObject{{QStringLiteral("p_message_id"), message.id}})
                            .value();
        const QJsonValue done = co_await std::move(deleting);
        qCInfo(lcChat).noquote() << QStringLiteral("auto-confirmed delete by procedure: ")
                                        + (done == QJsonValue(true) ? QStringLiteral("deleted")
                                                                    : QStringLiteral("no consent"));
        // Anything but true sends requestDelete on to write a pending request.
        co_return done == QJsonValue(true);
    } catch (const BackendQueryError &e) {
        // Only a missing procedure leads to the direct writes below. A refusal or another query
        // error goes to the caller, so it is not followed by a second attempt on another path.
        if (!isMissingProcedure(e))
            throw;
    }
    qCInfo(lcChat).noquote() << QStringLiteral("auto-confirmed delete by request and row delete (no procedure)");
    // The approved request is written before the message is removed: if the back end refuses it,
    // the throw ends the coroutine here and the message row is not touched.
    PostgrestQuery insert = backend(client).from(kDeleteRequests);
    insert.insert(QJsonObject{{QStringLiteral("message_id"), message.id},
                              {QStringLiteral("channel_id"), message.channelId},
                              {QStringLiteral("requested_by"), member},
                              {QStringLiteral("status"), QStringLiteral("approved")},
                              {QStringLiteral("peer_confirmed_by"), message.userId}});
    auto inserting = insert.execute();
    co_await std::move(inserting);
    PostgrestQuery remove = backend(client).from(kMessages);
    remove.remove().eq(QStringLiteral("id"), message.id);
    auto removing = remove.execute();
    co_await std::move(removing);
    co_return true;
}

// Asks for the deletion of a message in a channel that is not a group. The outcome is one of
// three: a pending request that the other side must confirm, an immediate deletion when the author
// consented in advance, or a StateError.
QCoro::Task<void> requestDelete(Client client, QString channelType, ChatMessage message)
{
    const QString member = requireMember(client);
    if (channelType == u"group")
        throw StateError(QStringLiteral("group_delete_requires_admin"));
    // Looked up first so that a message gets no second pending request from here. Asking again for
    // one's own pending request succeeds without a write; one made by somebody else raises
    // "delete_already_pending".
    PostgrestQuery pending = backend(client).from(kDeleteRequests);
    pending.select(QStringLiteral("id, requested_by, status"))
        .eq(QStringLiteral("message_id"), message.id)
        .eq(QStringLiteral("status"), QStringLiteral("pending"))
        .limit(1);
    auto reading = pending.maybeObject();
    const std::optional<QJsonObject> existing = co_await std::move(reading);
    if (existing) {
        if (textOf(*existing, "requested_by") != member)
            throw StateError(QStringLiteral("delete_already_pending"));
        co_return;
    }
    // Advance consent matters only for a message written by someone else. The member's own message
    // skips the profile read and always waits as a pending request.
    const bool hasPeer = message.userId != member;
    if (hasPeer) {
        auto asking = peerAutoConfirm(client, message.userId);
        if (co_await std::move(asking)) {
            auto deleting = deleteAutoConfirmed(client, member, message);
            // False means the consent was gone when the procedure checked it, so control falls
            // through to the pending request below.
            if (co_await std::move(deleting))
                co_return;
        }
    }
    PostgrestQuery insert = backend(client).from(kDeleteRequests);
    insert.insert(QJsonObject{{QStringLiteral("message_id"), message.id},
                              {QStringLiteral("channel_id"), message.channelId},
                              {QStringLiteral("requested_by"), member},
                              {QStringLiteral("status"), QStringLiteral("pending")}});
    auto inserting = insert.execute();
    co_await std::move(inserting);
}

// Approves a request through the back end's procedure, or, where that does not exist, by marking
// the request approved and deleting the message in two writes.
QCoro::Task<void> confirmDelete(Client client, QString requestId, QString messageId)
{
    const QString member = requireMember(client);
    // C++ does not allow co_await inside a catch handler, so the handler only notes that the
    // procedure is missing and the fallback runs after it.
    bool missing = false;
    try {
        auto task = backend(client)
                        .rpc(QStringLiteral("chat_confirm_message_delete"),
                             QJsonObject{{QStringLiteral("p_request_id"), requestId}})
                        .execute();
        co_await std::move(task);
    } catch (const BackendQueryError &e) {
        if (!isMissingProcedure(e))
            throw;
        missing = true;
    }
    if (!missing)
        co_return;
    // The approval is awaited before the removal, so a refused update leaves the message in place.
    PostgrestQuery update = backend(client).from(kDeleteRequests);
    update
        .update(QJsonObject{{QStringLiteral("status"), QStringLiteral("approved")},
                            {QStringLiteral("peer_confirmed_by"), member}})
        .eq(QStringLiteral("id"), requestId);
    auto updating = update.execute();
    co_await std::move(updating);
    PostgrestQuery remove = backend(client).from(kMessages);
    remove.remove().eq(QStringLiteral("id"), messageId);
    auto removing = remove.execute();
    co_await std::move(removing);
}

// Takes one member out of the message's `hidden_for` list by reading the array, editing it here
// and writing it back whole: ["a", "b"] without a becomes ["b"].
QCoro::Task<void> unhide(Client client, QString messageId, QString memberId)
{
    PostgrestQuery read = backend(client).from(kMessages);
    read.select(QStringLiteral("hidden_for")).eq(QStringLiteral("id"), messageId);
    auto reading = read.maybeObject();
    const std::optional<QJsonObject> row = co_await std::move(reading);
    // The message may have been deleted meanwhile; then there is nothing to show again.
    if (!row)
        co_return;
    QStringList hidden;
    const QJsonValue value = row->value(QLatin1String("hidden_for"));
    // A null or any other value that is no array counts as an empty list, and an empty array is
    // then written.
    if (value.isArray())
        for (const QJsonValue &v : value.toArray())
            hidden.append(utils::jsonValueText(v));
    hidden.removeOne(memberId);
    PostgrestQuery write = backend(client).from(kMessages);
    write.update(QJsonObject{{QStringLiteral("hidden_for"), QJsonArray::fromStringList(hidden)}})
        .eq(QStringLiteral("id"), messageId);
    auto writing = write.execute();
    co_await std::move(writing);
}

// Closes the request as rejected and then makes the message visible again to the member who had
// asked for its deletion. If the first write fails, the second is not tried.
QCoro::Task<void> rejectDelete(Client client, ChatDeleteRequest request)
{
    PostgrestQuery update = backend(client).from(kDeleteRequests);
    update.update(QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")}})
        .eq(QStringLiteral("id"), request.id);
    auto updating = update.execute();
    co_await std::move(updating);
    auto unhiding = unhide(client, request.messageId, request.requestedBy);
    co_await std::move(unhiding);
}

// Takes the query by value: callers that are no coroutines return this task while their own local
// query goes out of scope, so the coroutine needs a copy in its frame.
QCoro::Task<void> execute(PostgrestQuery query)
{
    auto task = query.execute();
    co_await std::move(task);
}

// Holds its own copy of the query for the length of the read, as execute does.
QCoro::Task<QJsonArray> rowsOf(PostgrestQuery query)
{
    auto task = query.rows();
    co_return co_await std::move(task);
}

} // namespace

QCoro::Task<QList<ChatMessage>> ChatRepository::loadMessages(QString channelId) const
{
    // Passes a copy of the repository, so the load does not depend on this object while it is
    // suspended. The other forwarding methods below hand over the client pointer or a copy for the
    // same reason.
    return loadMessagesImpl(client(), *this, std::move(channelId));
}

QString ChatRepository::pagingCursor(const ChatMessage &message)
{
    // The stored text is preferred because the formatted time has only milliseconds: .123456 would
    // become .123, and the inclusive bound would then leave out rows between the two.
    return message.createdAtText.isEmpty() ? message.createdAt.toUTC().toString(Qt::ISODateWithMs)
                                           : message.createdAtText;
}

QCoro::Task<QList<ChatMessage>> ChatRepository::loadMessagesBefore(QString channelId, QString before, int limit) const
{
    // A limit of zero or less is raised to 1, so a page read asks for at least one row.
    return loadMessagesImpl(client(), *this, std::move(channelId), std::move(before), std::max(1, limit));
}

QCoro::Task<QList<ChatMessage>> ChatRepository::applyOutboundStatuses(QString channelId,
                                                                      QList<ChatMessage> messages) const
{
    return applyStatuses(client(), *this, std::move(channelId), std::move(messages));
}

QCoro::Task<void> ChatRepository::sendMessage(QString channelId, QString text) const
{
    return sendText(client(), *this, pushStore(), std::move(channelId), std::move(text));
}

QCoro::Task<void> ChatRepository::sendMediaMessage(QString body, QString channelId, QString localPath,
                                                   std::optional<QString> mimeType, ChatMessageType type,
                                                   std::optional<qint64> voiceDurationMs,
                                                   std::optional<QString> voiceTranscription) const
{
    return sendMedia(client(), *this, pushStore(), std::move(body), std::move(channelId), std::move(localPath),
                     std::move(mimeType), type, voiceDurationMs, std::move(voiceTranscription));
}

QCoro::Task<void> ChatRepository::sendVoiceMessage(QString localPath, QString channelId, qint64 durationMs,
                                                   QString transcript) const
{
    // A transcript serves twice: "  привет " is stored trimmed as both the body and the
    // transcription. A blank one gives the standard voice text as the body and no transcription at
    // all.
    const QString trimmed = transcript.trimmed();
    return sendMediaMessage(trimmed.isEmpty() ? ChatMessageBodies::voice : trimmed, std::move(channelId),
                            std::move(localPath), QStringLiteral("audio/mp4"), ChatMessageType::voice, durationMs,
                            trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

QCoro::Task<void> ChatRepository::sendImageMessage(QString channelId, QString localPath) const
{
    // No MIME type is passed, so the column is filled only if the upload's answer names one.
    return sendMediaMessage(ChatMessageBodies::photo, std::move(channelId), std::move(localPath), std::nullopt,
                            ChatMessageType::image);
}

QCoro::Task<void> ChatRepository::sendFileMessage(QString channelId, QString localPath) const
{
    // The PDF type applies only when the upload's answer has no MIME type of its own.
    return sendMediaMessage(ChatMessageBodies::file, std::move(channelId), std::move(localPath),
                            QStringLiteral("application/pdf"), ChatMessageType::file);
}

QCoro::Task<void> ChatRepository::markChannelRead(QString channelId, std::optional<QString> lastMessageId) const
{
    QJsonObject args{{QStringLiteral("p_channel_id"), channelId}};
    // Without a last message the argument is left out of the call altogether instead of being sent
    // empty.
    if (lastMessageId && !lastMessageId->isEmpty())
        args.insert(QStringLiteral("p_last_message_id"), *lastMessageId);
    return callSwallowed(client(), QStringLiteral("chat_mark_channel_read"), args, QStringLiteral("mark read: "));
}

QCoro::Task<void> ChatRepository::ackMessageDelivered(QString messageId) const
{
    return callSwallowed(client(), QStringLiteral("chat_ack_message_delivered"),
                         QJsonObject{{QStringLiteral("p_message_id"), messageId}}, QStringLiteral("ack delivered: "));
}

// Returns the requests of the channel that still wait for an answer. Unlike messagesOf it skips
// nothing: an exception from one row fails the whole read. After the await it uses only locals, so
// the repository need not outlive the read.
QCoro::Task<QList<ChatDeleteRequest>> ChatRepository::loadActiveDeleteRequests(QString channelId) const
{
    PostgrestQuery query = backend(client()).from(kDeleteRequests);
    query.select(QStringLiteral("*"))
        .eq(QStringLiteral("channel_id"), channelId)
        .eq(QStringLiteral("status"), QStringLiteral("pending"));
    auto reading = rowsOf(query);
    const QJsonArray rows = co_await std::move(reading);
    QList<ChatDeleteRequest> out;
    for (const QJsonValue &v : rows)
        out.append(ChatDeleteRequest::fromMap(v.toObject()));
    co_return out;
}

QCoro::Task<void> ChatRepository::requestMessageDelete(QString channelType, ChatMessage message) const
{
    return requestDelete(client(), std::move(channelType), std::move(message));
}

QCoro::Task<bool> ChatRepository::peerHasDeleteAutoConfirm(QString memberId) const
{
    return peerAutoConfirm(client(), std::move(memberId));
}

QCoro::Task<void> ChatRepository::confirmDeleteRequest(QString requestId, QString messageId) const
{
    return confirmDelete(client(), std::move(requestId), std::move(messageId));
}

QCoro::Task<void> ChatRepository::rejectDeleteRequest(ChatDeleteRequest request) const
{
    return rejectDelete(client(), std::move(request));
}

// Deletes the row at once, with no request row and no look at the author's consent; whether the
// member may do so is left to the back end. Since this is no coroutine, a missing client throws at
// the call itself, not when the task is awaited.
QCoro::Task<void> ChatRepository::adminDeleteMessage(QString messageId) const
{
    PostgrestQuery query = backend(client()).from(kMessages);
    query.remove().eq(QStringLiteral("id"), messageId);
    return execute(query);
}

// The repository is used only up to the await, as in loadActiveDeleteRequests, and one row that
// cannot be read fails the whole list.
QCoro::Task<QList<ChatBranchTodo>> ChatRepository::loadBranchTodos(QString branchId) const
{
    PostgrestQuery query = backend(client()).from(kTodos);
    query.select(QStringLiteral("*"))
        .eq(QStringLiteral("branch_channel_id"), branchId)
        .order(QStringLiteral("created_at"));
    auto reading = rowsOf(query);
    const QJsonArray rows = co_await std::move(reading);
    QList<ChatBranchTodo> out;
    for (const QJsonValue &v : rows)
        out.append(ChatBranchTodo::fromMap(v.toObject()));
    co_return out;
}

QCoro::Task<void> ChatRepository::createBranchTodo(QString branchId, QString title) const
{
    // A task is its title: a blank one is no task and is never written.
    if (title.trimmed().isEmpty())
        throw StateError(QStringLiteral("empty_todo_title"));
    const Client c = client();
    const QString member = requireMember(c);
    PostgrestQuery query = backend(c).from(kTodos);
    // No status is sent, so a new task starts with whatever the table gives it; setBranchTodoDone
    // writes that column later.
    query.insert(QJsonObject{{QStringLiteral("branch_channel_id"), branchId},
                             {QStringLiteral("title"), title.trimmed()},
                             {QStringLiteral("created_by"), member}});
    auto task = execute(query);
    co_await std::move(task);
}

// Works both ways: false sets a finished task back to "open". `updated_at` comes from this
// device's clock, in UTC. A missing client throws at the call, as in adminDeleteMessage.
QCoro::Task<void> ChatRepository::setBranchTodoDone(QString todoId, bool done) const
{
    PostgrestQuery query = backend(client()).from(kTodos);
    query
        .update(
            QJsonObject{{QStringLiteral("status"), done ? QStringLiteral("done") : QStringLiteral("open")},
                        {QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}})
        .eq(QStringLiteral("id"), todoId);
    return execute(query);
}

namespace {
// Opens a realtime channel with one change listener. The listener is added before subscribe
// because the join request tells the server which changes to send. The caller owns the returned
// channel and keeps it for as long as it wants the feed.
std::unique_ptr<supabase::RealtimeChannel> feed(const Client &client, const QString &name, const QString &table,
                                                supabase::PostgresChangeEvent event, const QString &filter,
                                                supabase::RealtimeChannel::ChangeCallback callback,
                                                ChatRepository::StatusCallback status)
{
    std::unique_ptr<supabase::RealtimeChannel> channel = backend(client).realtime().channel(name);
    channel->onPostgresChanges(event, QStringLiteral("public"), table, filter, std::move(callback));
    channel->subscribe(std::move(status));
    return channel;
}
} // namespace

std::unique_ptr<supabase::RealtimeChannel>
ChatRepository::subscribeMessages(QString channelId, std::function<void(const ChatMessage &)> onMessage,
                                  StatusCallback status) const
{
    return feed(
        client(), QStringLiteral("chat:") + channelId, kMessages, supabase::PostgresChangeEvent::Insert,
        QStringLiteral("channel_id=eq.") + channelId,
        [onMessage = std::move(onMessage)](const supabase::PostgresChange &change) {
            // A change without a row has no message to build, so it is dropped without a log line.
            if (change.record.isEmpty())
                return;
            // The try covers the caller's handler as well: an exception from `onMessage` is logged
            // as a skipped row and does not travel up into the realtime code.
            try {
                onMessage(ChatMessage::fromMap(change.record));
            } catch (const std::exception &e) {
                qCWarning(lcChat).noquote() << QStringLiteral("skipped message row: ") + errorText(e);
            }
        },
        std::move(status));
}

std::unique_ptr<supabase::RealtimeChannel>
ChatRepository::subscribeReceipts(QString channelId, std::function<void()> onChange, StatusCallback status) const
{
    // The filter is empty, so receipts of other channels call `onChange` too. The callback has to
    // bear frequent calls, as the timeline's refreshMarks does by merging a burst into two reads.
    return feed(
        client(), QStringLiteral("chat-receipts:") + channelId, kReceipts, supabase::PostgresChangeEvent::All, {},
        [onChange = std::move(onChange)](const supabase::PostgresChange &) { onChange(); }, std::move(status));
}

std::unique_ptr<supabase::RealtimeChannel>
ChatRepository::subscribeDeleteRequests(QString channelId, std::function<void(const QString &deletedId)> onChange,
                                        StatusCallback status) const
{
    // Two listeners share one channel. Inserts and updates are filtered by channel and reported
    // with an empty id, meaning "read the requests again". Deletions need a listener without the
    // filter, because the old row names only its id and has no `channel_id` to match; they may
    // therefore come from other channels, and the caller must compare the id with the requests it
    // shows.
    std::unique_ptr<supabase::RealtimeChannel> channel =
        backend(client()).realtime().channel(QStringLiteral("chat-delete-req:") + channelId);
    const QString schema = QStringLiteral("public");
    channel
        ->onPostgresChanges(supabase::PostgresChangeEvent::All, schema, kDeleteRequests,
                            QStringLiteral("channel_id=eq.") + channelId,
                            [onChange](const supabase::PostgresChange &change) {
                                // The delete listener below hears a delete that reaches this one.
                                if (change.type != supabase::PostgresChangeEvent::Delete)
                                    onChange(QString());
                            })
        .onPostgresChanges(supabase::PostgresChangeEvent::Delete, schema, kDeleteRequests, QString(),
                           [onChange](const supabase::PostgresChange &change) {
                               const QString id = utils::jsonScalarText(change.oldRecord.value(QStringLiteral("id")));
                               // An empty id must not be passed on, since the callback would take
                               // it for an insert or an update.
                               if (!id.isEmpty())
                                   onChange(id);
                           });
    // Subscribed after both listeners are in place, so that the join asks for both kinds of
    // change.
    channel->subscribe(std::move(status));
    return channel;
}

} // namespace verta::chat
