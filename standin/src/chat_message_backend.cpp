/*
 * Access rules for the chat tables and the chat procedures are built here as lambdas and
 * registered with a RestModule. They share one small helper that keeps no data of its own, so
 * membership, roles and consent are looked up in the tables each time a rule runs. In the row
 * policies an empty optional lets the write or deletion go on, and an Answer is the refusal to
 * send. The procedures make their own checks first and then call the module's row functions, to
 * which no user is passed.
 */
#include "chat_message_backend.h"

#include "rest_module.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace standin {

namespace {

const QString kChannels = QStringLiteral("chat_channels");
const QString kMembers = QStringLiteral("chat_channel_members");
const QString kMessages = QStringLiteral("chat_messages");
const QString kReceipts = QStringLiteral("chat_message_receipts");
const QString kRequests = QStringLiteral("chat_message_delete_requests");
const QString kTodos = QStringLiteral("chat_branch_todos");

// A missing key, a null and a value of another type all come back as an empty string, so callers
// compare without testing types. The number 7 stored as an id would therefore read as empty, not
// as "7".
QString text(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The trailing Z is literal text in the format and is true only because the time is taken in UTC.
// The milliseconds matter to chat_mark_channel_read, which compares times that finely.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// P0001 is PostgreSQL's code for an exception raised inside a function, which keeps these refusals
// apart from the 42501 of the row rules.
Answer procedureRefusal(const QString &message)
{
    return RestModule::errorAnswer(400, QStringLiteral("P0001"), message);
}

// The pointer is not owned, so the module has to outlive every copy of this struct. The methods
// can be const although two of them write, because const covers the pointer and not the module
// behind it; that is what lets the non-mutable lambdas call them.
struct MessageRules {
    RestModule *rest;

    // An empty id is answered without a lookup, so a row that has no id yet counts as not stored.
    // The check rules rely on this to tell an insert from an update.
    std::optional<QJsonObject> find(const QString &table, const QString &id) const
    {
        if (id.isEmpty())
            return std::nullopt;
        return rest->firstWhere(table, QStringLiteral("id"), id);
    }

    // The channel whose slug is "general" needs no member row: any non-empty user belongs to it.
    // For other channels a row in the members table decides, and an empty user belongs nowhere.
    bool isMember(const QString &channelId, const QString &user) const
    {
        if (user.isEmpty())
            return false;
        if (const auto channel = find(kChannels, channelId); channel && text(*channel, "slug") == u"general")
            return true;
        for (const QJsonObject &r : rest->rowsWhere(kMembers, QStringLiteral("channel_id"), channelId))
            if (text(r, "user_id") == user)
                return true;
        return false;
    }

    // The user id doubles as the id of the profile row. Without a profile the role stays empty and
    // the answer is false.
    bool isAdmin(const QString &user) const
    {
        const auto profile = find(QStringLiteral("profiles"), user);
        const QString role = profile ? text(*profile, "role") : QString();
        return role == u"admin" || role == u"super_admin";
    }

    // A missing or non-array hidden_for converts to an empty array, so the message is then hidden
    // from nobody.
    bool hiddenFor(const QJsonObject &message, const QString &user) const
    {
        for (const QJsonValue &v : message.value(QLatin1String("hidden_for")).toArray())
            if (v.toString() == user)
                return true;
        return false;
    }

    // Looks at the confirming side of a request, where consentedFor looks at the requesting side.
    // All requests for the message are scanned, so a pending or rejected one does not stand in the
    // way of an approved one.
    bool approvedBy(const QString &messageId, const QString &user) const
    {
        for (const QJsonObject &r : rest->rowsWhere(kRequests, QStringLiteral("message_id"), messageId))
            if (text(r, "status") == u"approved" && text(r, "peer_confirmed_by") == user)
                return true;
        return false;
    }

    // Only the JSON value true counts as consent. A missing field, null, 1 or the string "true"
    // does not.
    bool autoConfirms(const QString &member) const
    {
        const auto profile = find(QStringLiteral("profiles"), member);
        return profile && profile->value(QLatin1String("chat_delete_auto_confirm")) == QJsonValue(true);
    }

    // An approved request of this caller records the consent of the message's author.
    bool consentedFor(const QJsonObject &message, const QString &user) const
    {
        const QString id = text(message, "id");
        const QString author = text(message, "user_id");
        // The confirmation must come from the author. If A wrote the message, B requested and C
        // confirmed, this is false for B, while approvedBy is true for C.
        for (const QJsonObject &r : rest->rowsWhere(kRequests, QStringLiteral("message_id"), id))
            if (text(r, "status") == u"approved" && text(r, "requested_by") == user
                && text(r, "peer_confirmed_by") == author)
                return true;
        return false;
    }

    // An unknown channel is not a branch, so callers need no separate test for its existence.
    bool isBranch(const QString &channelId) const
    {
        const auto channel = find(kChannels, channelId);
        return channel && text(*channel, "channel_type") == u"branch";
    }

    // Inserts or completes the receipt for one message and user. Marks already set are kept: a
    // receipt delivered at 10:00 and read at 10:05 keeps 10:00 as delivered_at and gains 10:05 as
    // read_at. A new receipt written with read true gets the same moment for both.
    void writeReceipt(const QString &messageId, const QString &user, bool read) const
    {
        const QString at = now();
        bool found = false;
        for (const QJsonObject &r : rest->rowsWhere(kReceipts, QStringLiteral("message_id"), messageId)) {
            if (text(r, "user_id") == user) {
                found = true;
                QJsonObject values;
                // QJsonValue::isNull() is false for the undefined value that a missing key yields,
                // so absence has to be tested separately.
                if (r.value(QLatin1String("delivered_at")).isNull() || !r.contains(QLatin1String("delivered_at")))
                    values.insert(QStringLiteral("delivered_at"), at);
                if (read && (r.value(QLatin1String("read_at")).isNull() || !r.contains(QLatin1String("read_at"))))
                    values.insert(QStringLiteral("read_at"), at);
                // With both marks present there is nothing to write, so repeating a call leaves
                // the row alone. The lookup column is only the message, hence the predicate that
                // narrows the update to this user's row.
                if (!values.isEmpty())
                    rest->updateRowsWhere(
                        kReceipts, QStringLiteral("message_id"), messageId,
                        [&](const QJsonObject &x) {
                            return text(x, "message_id") == messageId && text(x, "user_id") == user;
                        },
                        values);
            }
        }
        // An unread receipt stores read_at as an explicit null, which the tests above and the
        // unread counter treat like a missing field.
        if (!found)
            rest->insertRow(kReceipts, QJsonObject{{QStringLiteral("message_id"), messageId},
                                                   {QStringLiteral("user_id"), user},
                                                   {QStringLiteral("delivered_at"), at},
                                                   {QStringLiteral("read_at"), read ? QJsonValue(at) : QJsonValue()}});
    }

    // Takes no user, so the caller must have settled the right to delete before coming here.
    void deleteMessage(const QString &messageId) const
    {
        rest->deleteRows(kMessages, [&](const QJsonObject &r) { return text(r, "id") == messageId; });
    }
};

} // namespace

void installChatMessageBackend(RestModule &rest)
{
    // The lambdas take this by value, since the local is gone by the time they run.
    const MessageRules rules{&rest};

    RowPolicy messages;
    messages.visible = [rules](const QJsonObject &row, const QString &user) {
        return rules.isMember(text(row, "channel_id"), user) && !rules.hiddenFor(row, user);
    };
    // Membership is asked for new and stored rows alike, authorship only while the id is not in
    // the table. A row with an empty id also counts as new and so must carry the caller's user_id.
    messages.check = [rules](const QJsonObject &row, const QString &user) -> std::optional<Answer> {
        if (!rules.isMember(text(row, "channel_id"), user))
            return RestModule::rowSecurityRefusal(kMessages);
        // A new row is the caller's own; an existing one (an update of hidden_for) may be anybody's.
        if (!rules.find(kMessages, text(row, "id")) && text(row, "user_id") != user)
            return RestModule::rowSecurityRefusal(kMessages);
        return std::nullopt;
    };
    // Any one of the four grounds is enough. The string comparison comes first and the scans of
    // the request table last, so they run only when neither authorship nor role has settled the
    // matter.
    messages.beforeDelete = [rules](const QJsonObject &row, const QString &user) -> std::optional<Answer> {
        const QString id = text(row, "id");
        if (text(row, "user_id") == user || rules.isAdmin(user) || rules.approvedBy(id, user)
            || rules.consentedFor(row, user))
            return std::nullopt;
        return RestModule::errorAnswer(403, QStringLiteral("42501"),
                                       QStringLiteral("permission denied to delete this message"));
    };
    rest.setRowPolicy(kMessages, messages);

    RowPolicy receipts;
    // A receipt names no channel, so the channel is reached through its message. Once that message
    // is deleted, its receipts are visible to no one.
    receipts.visible = [rules](const QJsonObject &row, const QString &user) {
        const auto message = rules.find(kMessages, text(row, "message_id"));
        return message && rules.isMember(text(*message, "channel_id"), user);
    };
    receipts.check = [](const QJsonObject &, const QString &) -> std::optional<Answer> {
        return RestModule::rowSecurityRefusal(kReceipts);
    };
    // Has to follow the assignment of check, because it copies the hook as it stands at this
    // point.
    receipts.beforeDelete = receipts.check;
    rest.setRowPolicy(kReceipts, receipts);

    RowPolicy requests;
    requests.visible = [rules](const QJsonObject &row, const QString &user) {
        return rules.isMember(text(row, "channel_id"), user);
    };
    // Covers two situations: a new request, judged by its own fields and its message, and a stored
    // one, judged as a decision by the other party. Both need a member of a channel of type
    // "branch".
    requests.check = [rules](const QJsonObject &row, const QString &user) -> std::optional<Answer> {
        const QString channel = text(row, "channel_id");
        if (!rules.isMember(channel, user) || !rules.isBranch(channel))
            return RestModule::rowSecurityRefusal(kRequests);
        // For an existing request the requester and status are taken from the stored copy further
        // down, so whatever the incoming row says in those fields cannot change the outcome.
        const auto stored = rules.find(kRequests, text(row, "id"));
        if (!stored) {
            // A pending request, by the caller, about a message of that channel; or an approved
            // one that records the consent the message's author gave in advance.
            const auto message = rules.find(kMessages, text(row, "message_id"));
            // The request must name the message's own channel. Otherwise membership of one branch
            // would be enough to file a request about a message in another.
            if (text(row, "requested_by") != user || !message || text(*message, "channel_id") != channel)
                return RestModule::rowSecurityRefusal(kRequests);
            if (text(row, "status") == u"pending")
                return std::nullopt;
            // If B sends an approved request about A's message with A as peer_confirmed_by, it is
            // accepted only while A's profile consents in advance. The stored row then satisfies
            // consentedFor, so B's later deletion passes messages.beforeDelete.
            const QString author = text(*message, "user_id");
            if (text(row, "status") == u"approved" && text(row, "peer_confirmed_by") == author && author != user
                && rules.autoConfirms(author))
                return std::nullopt;
            return RestModule::rowSecurityRefusal(kRequests);
        }
        // The other party decides; the requester cannot approve or reject its own request.
        if (text(*stored, "requested_by") == user || text(*stored, "status") != u"pending")
            return RestModule::rowSecurityRefusal(kRequests);
        return std::nullopt;
    };
    // Requests stay in the table because approvedBy and consentedFor read them as the record of
    // consent.
    requests.beforeDelete = [](const QJsonObject &, const QString &) -> std::optional<Answer> {
        return RestModule::rowSecurityRefusal(kRequests);
    };
    rest.setRowPolicy(kRequests, requests);

    RowPolicy todos;
    todos.visible = [rules](const QJsonObject &row, const QString &user) {
        return rules.isMember(text(row, "branch_channel_id"), user);
    };
    todos.check = [rules](const QJsonObject &row, const QString &user) -> std::optional<Answer> {
        if (!rules.isMember(text(row, "branch_channel_id"), user))
            return RestModule::rowSecurityRefusal(kTodos);
        // The creator must be the caller only when the id is new; after that any member of the
        // branch passes.
        if (!rules.find(kTodos, text(row, "id")) && text(row, "created_by") != user)
            return RestModule::rowSecurityRefusal(kTodos);
        return std::nullopt;
    };
    rest.setRowPolicy(kTodos, todos);

    rest.registerProcedure(
        QStringLiteral("chat_mark_channel_read"), [rules](const QJsonObject &args, const QString &user) {
            const QString channel = args.value(QStringLiteral("p_channel_id")).toString();
            if (!rules.isMember(channel, user))
                return procedureRefusal(QStringLiteral("not a member of this channel"));
            // Stays invalid when the last message id is absent or unknown, or its time cannot be
            // parsed. There is then no upper limit and the whole channel is marked.
            QDateTime upTo;
            if (const auto last = rules.find(kMessages, args.value(QStringLiteral("p_last_message_id")).toString()))
                upTo = QDateTime::fromString(text(*last, "created_at"), Qt::ISODateWithMs);
            for (const QJsonObject &m : rules.rest->rowsWhere(kMessages, QStringLiteral("channel_id"), channel)) {
                if (text(m, "user_id") == user)
                    continue;
                // The limit is inclusive: with upTo at 10:00:05.000 a message of that same moment
                // is marked and one at 10:00:05.001 is skipped.
                if (upTo.isValid() && QDateTime::fromString(text(m, "created_at"), Qt::ISODateWithMs) > upTo)
                    continue;
                rules.writeReceipt(text(m, "id"), user, true);
            }
            return Answer::json(QJsonValue::Null);
        });
    rest.registerProcedure(
        QStringLiteral("chat_ack_message_delivered"), [rules](const QJsonObject &args, const QString &user) {
            const auto message = rules.find(kMessages, args.value(QStringLiteral("p_message_id")).toString());
            // An unknown message and one in a channel the caller does not belong to get the same
            // answer, so the reply does not reveal which it was.
            if (!message || !rules.isMember(text(*message, "channel_id"), user))
                return procedureRefusal(QStringLiteral("message not found"));
            // Acknowledging one's own message succeeds but writes no receipt.
            if (text(*message, "user_id") != user)
                rules.writeReceipt(text(*message, "id"), user, false);
            return Answer::json(QJsonValue::Null);
        });
    rest.registerProcedure(
        QStringLiteral("chat_confirm_message_delete"), [rules](const QJsonObject &args, const QString &user) {
            const auto request = rules.find(kRequests, args.value(QStringLiteral("p_request_id")).toString());
            if (!request || !rules.isMember(text(*request, "channel_id"), user))
                return procedureRefusal(QStringLiteral("delete request not found"));
            // This also makes a second confirmation fail, since the first one leaves the status at
            // "approved".
            if (text(*request, "status") != u"pending")
                return procedureRefusal(QStringLiteral("delete request is not pending"));
            if (text(*request, "requested_by") == user)
                return procedureRefusal(QStringLiteral("the requester cannot confirm its own request"));
            // The request is a copy taken by find, so its message_id is still at hand after the
            // update below.
            const QString id = text(*request, "id");
            rules.rest->updateRows(
                kRequests, [&](const QJsonObject &r) { return text(r, "id") == id; },
                QJsonObject{{QStringLiteral("status"), QStringLiteral("approved")},
                            {QStringLiteral("peer_confirmed_by"), user}});
            rules.deleteMessage(text(*request, "message_id"));
            return Answer::json(QJsonValue::Null);
        });
    rest.registerProcedure(
        QStringLiteral("chat_delete_message_auto_confirmed"), [rules](const QJsonObject &args, const QString &user) {
            const auto message = rules.find(kMessages, args.value(QStringLiteral("p_message_id")).toString());
            // A message hidden for the caller is reported as not found, in line with what
            // messages.visible shows that user.
            if (!message || !rules.isMember(text(*message, "channel_id"), user) || rules.hiddenFor(*message, user))
                return procedureRefusal(QStringLiteral("message not found"));
            const QString channel = text(*message, "channel_id");
            if (!rules.isBranch(channel))
                return procedureRefusal(QStringLiteral("deletion by agreement only in direct chats"));
            const QString author = text(*message, "user_id");
            // Lack of consent is an ordinary false and not a refusal; nothing has been written at
            // this point.
            if (author == user || !rules.autoConfirms(author))
                return Answer::json(false);
            // Leaves the same kind of approved row that requests.check accepts from a client, and
            // does so before the message goes.
            rules.rest->insertRow(kRequests, QJsonObject{{QStringLiteral("message_id"), text(*message, "id")},
                                                         {QStringLiteral("channel_id"), channel},
                                                         {QStringLiteral("requested_by"), user},
                                                         {QStringLiteral("status"), QStringLiteral("approved")},
                                                         {QStringLiteral("peer_confirmed_by"), author}});
            rules.deleteMessage(text(*message, "id"));
            return Answer::json(true);
        });
    // The hub counters' procedures.
    rest.registerProcedure(
        QStringLiteral("chat_count_unread_messages"), [rules](const QJsonObject &, const QString &user) {
            // An empty user belongs to no channel and would be told 0; the refusal keeps that
            // apart from a real zero.
            if (user.isEmpty())
                return procedureRefusal(QStringLiteral("not signed in"));
            int unread = 0;
            // Remembers membership for each channel, so the lookups in isMember run once per
            // channel and not once per message.
            QHash<QString, bool> member; // by channel
            for (const QJsonValue &v : rules.rest->rows(kMessages)) {
                const QJsonObject m = v.toObject();
                const QString channel = text(m, "channel_id");
                auto known = member.constFind(channel);
                if (known == member.constEnd())
                    known = member.insert(channel, rules.isMember(channel, user));
                if (text(m, "user_id") == user || rules.hiddenFor(m, user) || !*known)
                    continue;
                // Only a read mark counts. Of three messages by others, one read, one merely
                // delivered and one without a receipt, two are unread.
                bool read = false;
                for (const QJsonObject &receipt :
                     rules.rest->rowsWhere(kReceipts, QStringLiteral("message_id"), text(m, "id")))
                    read = read
                           || (text(receipt, "user_id") == user && !receipt.value(QLatin1String("read_at")).isNull()
                               && receipt.contains(QLatin1String("read_at")));
                if (!read)
                    ++unread;
            }
            return Answer::json(unread);
        });
    rest.registerProcedure(QStringLiteral("chat_user_is_channel_member"),
                           [rules](const QJsonObject &args, const QString &user) {
                               if (user.isEmpty())
                                   return procedureRefusal(QStringLiteral("not signed in"));
                               // The question is about p_user_id, which may differ from the
                               // caller; the caller only has to be signed in.
                               return Answer::json(rules.isMember(args.value(QStringLiteral("p_channel_id")).toString(),
                                                                  args.value(QStringLiteral("p_user_id")).toString()));
                           });
}

} // namespace standin
