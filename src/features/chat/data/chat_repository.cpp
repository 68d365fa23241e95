/*
 * Reads and writes chat channels and their memberships through the Supabase client, and builds the
 * channel list a member sees. The public methods fetch the client at call time and pass it to free
 * coroutines, which hold their own copy of the guarded pointer. Listing tries one server function
 * first, falls back to several table reads, and then adds peer names to direct channels. Creating
 * or opening a channel settles the channel row before its memberships, and a direct channel also
 * gets at least one branch. The server-side membership repairs only log their failures, while the
 * plain reads, inserts and upserts raise theirs to the caller.
 */
#include "features/chat/data/chat_repository.h"

#include "features/chat/chat_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace verta::chat {

using namespace std::chrono_literals;
using lirrel::LirrelDisplayNameMode;
using supabase::PostgrestQuery;
using supabase::SupabaseClient;

// Used by the fallback list reads. The two narrower sets below leave out is_public, so rows read
// with them carry no value for it.
const QString ChatRepository::kChannelColumns =
    QStringLiteral("id, title, slug, channel_type, is_public, parent_channel_id, branch_topic, direct_pair_key");

namespace {

const QString kChannels = QStringLiteral("chat_channels");
const QString kMembers = QStringLiteral("chat_channel_members");
const QString kOneChannelColumns =
    QStringLiteral("id, title, slug, channel_type, parent_channel_id, branch_topic, direct_pair_key");
const QString kBranchColumns = QStringLiteral("id, title, slug, channel_type, parent_channel_id, branch_topic");

// The operations are free coroutines over the client pointer: a repository is often a temporary
// read from the state container, and a member coroutine would keep a pointer to it.
using Client = QPointer<SupabaseClient>;

// Turns a null client into a StateError at the moment of use. QPointer clears itself when the
// client object is destroyed, so a coroutine that calls this again after a wait gets the error
// instead of a dangling pointer.
SupabaseClient &backend(const Client &client)
{
    if (!client)
        throw StateError(QStringLiteral("backend_not_initialized"));
    return *client;
}

// A missing client, a missing user and a user with an empty id all come back as nullopt, so
// callers test once and can then rely on a non-empty id.
std::optional<QString> memberId(const Client &client)
{
    if (!client)
        return std::nullopt;
    const auto user = client->currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

// Milliseconds since the epoch as decimal text, used as the tail of new slugs: 1700000000000 gives
// "br-1700000000000" for a branch. The prefix differs by kind, so a branch and a group made in the
// same millisecond still get different slugs.
QString nowMs()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

QString idOf(const QJsonValue &row)
{
    return utils::jsonValueText(row.toObject().value(QLatin1String("id")));
}

// Runs `work` within `limit`; past it, logs `timeoutLine` (when given) and raises
// StateError "timeout: <what>". The work goes on in the background; its result is dropped.
template<class T>
QCoro::Task<T> withinLimit(std::function<QCoro::Task<T>()> work, std::chrono::milliseconds limit, QString what,
                           QString timeoutLine = {})
{
    // Shared by this frame and the background run. After a timeout this coroutine has ended, yet
    // the work may still deliver a value, which needs somewhere valid to land.
    auto result = std::make_shared<std::optional<T>>();
    auto run = [work = std::move(work), result]() -> QCoro::Task<void> {
        auto task = work();
        result->emplace(co_await std::move(task));
    };
    auto waiting = async::awaitWithin(run, limit);
    const bool finished = co_await std::move(waiting);
    if (!finished) {
        if (!timeoutLine.isEmpty())
            qCWarning(lcChat).noquote() << timeoutLine;
        throw StateError(QStringLiteral("timeout: ") + what);
    }
    // One star goes through the shared pointer, the other through the optional. This relies on
    // `emplace`, the last step of `run`, having been reached.
    co_return std::move(**result);
}

// Adds a membership, or leaves an existing one as it is: the conflict target is the pair of
// channel and user, and duplicates are ignored. That is why callers can repeat it for members who
// may already be in the channel. PostgreSQL accepts this conflict target only if the table has a
// unique constraint or index on exactly these two columns. Other errors are raised.
QCoro::Task<void> upsertMember(Client client, QString channelId, QString userId)
{
    supabase::UpsertOptions options;
    options.onConflict = QStringLiteral("channel_id,user_id");
    options.ignoreDuplicates = true;
    PostgrestQuery query = backend(client).from(kMembers);
    query.upsert(QJsonObject{{QStringLiteral("channel_id"), channelId}, {QStringLiteral("user_id"), userId}}, options);
    auto task = query.execute();
    co_await std::move(task);
}

// Best effort: a failure of the server function is logged and dropped, so callers carry on with
// their own upserts. The client check sits inside the try block as well.
QCoro::Task<void> repairDirectPairMembers(Client client, QString channelId)
{
    try {
        auto task = backend(client)
                        .rpc(QStringLiteral("chat_ensure_direct_pair_members"),
                             QJsonObject{{QStringLiteral("p_direct_channel_id"), channelId}})
                        .execute();
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("chat_ensure_direct_pair_members: ") + errorText(e);
    }
}

// Maps profile ids to display names. An id without a profile row, or whose name formats to blank,
// is absent from the map rather than present with empty text. Request failures are raised, and the
// callers decide what they mean.
QCoro::Task<QHash<QString, QString>> fetchProfileLabels(Client client, QSet<QString> ids, LirrelDisplayNameMode mode)
{
    QHash<QString, QString> labels;
    // Returns before the client is touched, so an empty set costs no request and needs no back
    // end.
    if (ids.isEmpty())
        co_return labels;
    // A QSet has no stable iteration order. Sorting makes the same set of ids produce the same
    // request.
    QStringList list(ids.begin(), ids.end());
    list.sort();
    PostgrestQuery query = backend(client).from(QStringLiteral("profiles"));
    query.select(QStringLiteral("id, first_name, last_name, nickname")).in(QStringLiteral("id"), list).timeout(8s);
    auto task = query.rows();
    const QJsonArray rows = co_await std::move(task);
    for (const QJsonValue &v : rows) {
        if (!v.isObject())
            continue;
        const QJsonObject row = v.toObject();
        const QString id = utils::jsonValueText(row.value(QLatin1String("id")));
        if (id.isEmpty())
            continue;
        const QString label = lirrel::LirrelUserDisplayName::format(row, mode).trimmed();
        if (!label.isEmpty())
            labels.insert(id, label);
    }
    co_return labels;
}

// Sets each direct channel's peerLabel to the peer's name in `mode`. The stored title is left as
// it is (see the class comment).
QCoro::Task<QList<ChatChannelSummary>>
enrichDirectChannelTitles(Client client, QString member, QList<ChatChannelSummary> channels, LirrelDisplayNameMode mode)
{
    // The first pass only collects ids, so the names come in one request instead of one per
    // channel. The set merges repeated peers, and keys that do not name `member` are passed over.
    QSet<QString> peers;
    for (const ChatChannelSummary &c : std::as_const(channels)) {
        if (!c.isDirect())
            continue;
        const auto peer = ChatRepository::peerIdFromPairKey(c.directPairKey, member);
        if (peer && !peer->isEmpty())
            peers.insert(*peer);
    }
    if (peers.isEmpty())
        co_return channels;
    QHash<QString, QString> labels;
    try {
        auto task = fetchProfileLabels(client, peers, mode);
        labels = co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("profile labels: ") + errorText(e);
        // Names are an extra: when they can't be read, the list is still returned with its stored
        // titles.
        co_return channels;
    }
    for (ChatChannelSummary &c : channels) {
        if (!c.isDirect())
            continue;
        const auto peer = ChatRepository::peerIdFromPairKey(c.directPairKey, member);
        if (!peer)
            continue;
        // A peer without a label yields empty text here, which leaves the channel's peerLabel as
        // it was.
        const QString label = labels.value(*peer).trimmed();
        if (!label.isEmpty())
            c.peerLabel = label;
    }
    co_return channels;
}

// Merges rows into one set while `order` remembers where each id was first seen. A repeated id
// keeps its place but takes the later row's data: A, B followed by B, C gives the order A, B, C,
// with B from the second batch. Rows without an id and branches are dropped.
void addRows(QHash<QString, ChatChannelSummary> &byId, QStringList &order, const QJsonArray &rows)
{
    for (const QJsonValue &v : rows) {
        if (!v.isObject())
            continue;
        const ChatChannelSummary s = ChatChannelSummary::fromRow(v.toObject());
        if (s.id.isEmpty() || s.isBranch())
            continue;
        if (!byId.contains(s.id))
            order.append(s.id);
        byId.insert(s.id, s);
    }
}

// Waits for a read started earlier; its failure is kept, not raised, so that every read of a
// group has ended before the group fails.
QCoro::Task<QJsonArray> settle(QCoro::Task<QJsonArray> task, std::exception_ptr *failure)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        // The first failure wins and later ones are dropped. The empty array returned below looks
        // like a read without rows, so the caller has to check `failure` before trusting the
        // results. The pointer must stay valid until this task ends.
        if (!*failure)
            *failure = std::current_exception();
    }
    co_return QJsonArray{};
}

// Rebuilds the list from the tables. Memberships, channels the member created and direct channels
// whose key names the member are read separately, because a channel may show up in just one of
// them. Memberships bring only ids, so channels known from that read alone need a second request.
QCoro::Task<QList<ChatChannelSummary>> listMyChannelsParallel(Client client, QString member)
{
    SupabaseClient &db = backend(client);
    PostgrestQuery memberships = db.from(kMembers);
    memberships.select(QStringLiteral("channel_id")).eq(QStringLiteral("user_id"), member).timeout(8s);
    PostgrestQuery created = db.from(kChannels);
    created.select(ChatRepository::kChannelColumns)
        .eq(QStringLiteral("created_by"), member)
        .neq(QStringLiteral("channel_type"), QStringLiteral("branch"))
        .timeout(8s);
    // The member can stand on either side of a pair key, so two patterns are joined by "or". For
    // member u1, "u1|%" matches "u1|u7" and "%|u1" matches "u0|u1".
    PostgrestQuery paired = db.from(kChannels);
    paired.select(ChatRepository::kChannelColumns)
        .eq(QStringLiteral("channel_type"), QStringLiteral("direct"))
        .orFilter(supabase::LogicBuilder()
                      .ilike(QStringLiteral("direct_pair_key"), member + QStringLiteral("|%"))
                      .ilike(QStringLiteral("direct_pair_key"), QStringLiteral("%|") + member))
        .timeout(8s);

    // All three are on their way before the first is awaited.
    QCoro::Task<QJsonArray> a = memberships.rows();
    QCoro::Task<QJsonArray> b = created.rows();
    QCoro::Task<QJsonArray> c = paired.rows();
    std::exception_ptr failure;
    auto sa = settle(std::move(a), &failure);
    const QJsonArray memberRows = co_await std::move(sa);
    auto sb = settle(std::move(b), &failure);
    const QJsonArray createdRows = co_await std::move(sb);
    auto sc = settle(std::move(c), &failure);
    const QJsonArray pairedRows = co_await std::move(sc);
    // One failed read fails the whole fallback, even if the other two brought rows, so a partial
    // list is never passed off as complete.
    if (failure)
        std::rethrow_exception(failure);

    QHash<QString, ChatChannelSummary> byId;
    QStringList order;
    addRows(byId, order, createdRows);
    addRows(byId, order, pairedRows);

    // Collects the membership ids that the other two reads did not bring, each once. With A and B
    // already known and memberships A, C, D, C, only C and D are requested. When nothing is left
    // over, the extra request is skipped.
    QStringList missing;
    for (const QJsonValue &v : memberRows) {
        const QJsonValue id = v.toObject().value(QLatin1String("channel_id"));
        if (!utils::jsonValuePresent(id))
            continue;
        const QString text = utils::jsonValueText(id);
        if (!text.isEmpty() && !byId.contains(text) && !missing.contains(text))
            missing.append(text);
    }
    if (!missing.isEmpty()) {
        PostgrestQuery rest = db.from(kChannels);
        rest.select(ChatRepository::kChannelColumns)
            .in(QStringLiteral("id"), missing)
            .neq(QStringLiteral("channel_type"), QStringLiteral("branch"))
            .timeout(10s);
        auto task = rest.rows();
        addRows(byId, order, co_await std::move(task));
    }

    QList<ChatChannelSummary> out;
    for (const QString &id : std::as_const(order))
        out.append(byId.value(id));
    // Compares by character code, so "Zoo" comes before "apple". The sort is stable, so equal
    // titles keep their first-seen order. Peer names are fetched after this step and play no part
    // in the order.
    std::stable_sort(out.begin(), out.end(), [](const ChatChannelSummary &x, const ChatChannelSummary &y) {
        return QString::compare(x.listTitle(), y.listTitle(), Qt::CaseSensitive) < 0;
    });
    co_return out;
}

// The server function's answer is used only if at least one usable channel remains after
// filtering. An error, an answer that is not an array, or an empty result leads to the table
// reads, so a member with no channels goes through both paths. The server's order is kept on the
// first path; only the fallback sorts.
QCoro::Task<QList<ChatChannelSummary>> listMyChannelsImpl(Client client, QString member, LirrelDisplayNameMode mode)
{
    try {
        auto task = backend(client).rpc(QStringLiteral("chat_list_my_channels")).timeout(8s).value();
        const QJsonValue answer = co_await std::move(task);
        if (answer.isArray()) {
            QList<ChatChannelSummary> kept;
            for (const QJsonValue &v : answer.toArray()) {
                if (!v.isObject())
                    continue;
                const ChatChannelSummary s = ChatChannelSummary::fromRow(v.toObject());
                if (!s.id.isEmpty() && !s.isBranch())
                    kept.append(s);
            }
            if (!kept.isEmpty()) {
                auto enriching = enrichDirectChannelTitles(client, member, kept, mode);
                co_return co_await std::move(enriching);
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("rpc chat_list_my_channels: ") + errorText(e);
    }
    auto parallel = listMyChannelsParallel(client, member);
    QList<ChatChannelSummary> fallback = co_await std::move(parallel);
    auto enriching = enrichDirectChannelTitles(client, member, std::move(fallback), mode);
    co_return co_await std::move(enriching);
}

// Without `limit`, no timeout is set on the query here. A channel that does not exist comes back
// as nullopt, not as an error.
QCoro::Task<std::optional<ChatChannelSummary>> getChannel(Client client, QString channelId,
                                                          std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    PostgrestQuery query = backend(client).from(kChannels);
    query.select(kOneChannelColumns).eq(QStringLiteral("id"), channelId);
    if (limit)
        query.timeout(*limit);
    auto task = query.maybeObject();
    const std::optional<QJsonObject> row = co_await std::move(task);
    if (!row)
        co_return std::nullopt;
    co_return ChatChannelSummary::fromRow(*row);
}

// The order by creation time matters beyond display: ensureDefaultDirectBranch takes the first
// entry as the branch to use. Without `limit`, no timeout is set here.
QCoro::Task<QList<ChatChannelSummary>> listBranches(Client client, QString directChannelId,
                                                    std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    PostgrestQuery query = backend(client).from(kChannels);
    query.select(kBranchColumns)
        .eq(QStringLiteral("parent_channel_id"), directChannelId)
        .eq(QStringLiteral("channel_type"), QStringLiteral("branch"))
        .order(QStringLiteral("created_at"));
    if (limit)
        query.timeout(*limit);
    auto task = query.rows();
    const QJsonArray rows = co_await std::move(task);
    QList<ChatChannelSummary> out;
    for (const QJsonValue &v : rows)
        if (v.isObject())
            out.append(ChatChannelSummary::fromRow(v.toObject()));
    co_return out;
}

// The direct channel's pair is repaired first, because the branch is then synced from that
// channel. Both server calls only log their failures.
QCoro::Task<void> syncBranchMembers(Client client, QString directChannelId, QString branchId)
{
    auto repair = repairDirectPairMembers(client, directChannelId);
    co_await std::move(repair);
    try {
        auto task = backend(client)
                        .rpc(QStringLiteral("chat_sync_branch_members_from_direct"),
                             QJsonObject{{QStringLiteral("p_branch_channel_id"), branchId}})
                        .execute();
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("chat_sync_branch_members_from_direct: ") + errorText(e);
    }
    // The signed-in member's own rows are also written directly, so they do not depend on the
    // server functions above having worked. Failures here are raised. With nobody signed in, this
    // step is skipped.
    if (const auto member = memberId(client)) {
        auto first = upsertMember(client, directChannelId, *member);
        co_await std::move(first);
        auto second = upsertMember(client, branchId, *member);
        co_await std::move(second);
    }
}

// Inserts the row and reads back its id in the same request. The callers pass no id of their own,
// so this is how they learn which channel was stored.
QCoro::Task<QString> insertChannel(Client client, QJsonObject row)
{
    PostgrestQuery query = backend(client).from(kChannels);
    query.insert(row).select(QStringLiteral("id"));
    auto task = query.object();
    const QJsonObject stored = co_await std::move(task);
    co_return utils::jsonValueText(stored.value(QLatin1String("id")));
}

// The sign-in and topic checks come before any request, so a rejected call changes nothing. The
// trimmed topic serves as both title and branch topic: "  Plans " is stored as "Plans" in each.
QCoro::Task<QString> createBranch(Client client, QString directChannelId, QString topic)
{
    const auto member = memberId(client);
    if (!member)
        throw StateError(QStringLiteral("not_signed_in"));
    const QString trimmed = topic.trimmed();
    if (trimmed.isEmpty())
        throw std::invalid_argument("empty_topic");
    // Membership of the parent channel is settled before the branch is inserted. The branch's own
    // members can only follow afterwards, since syncing them needs the new id.
    auto repair = repairDirectPairMembers(client, directChannelId);
    co_await std::move(repair);
    auto own = upsertMember(client, directChannelId, *member);
    co_await std::move(own);
    auto inserting = insertChannel(client, QJsonObject{{QStringLiteral("slug"), QStringLiteral("br-") + nowMs()},
                                                       {QStringLiteral("title"), trimmed},
                                                       {QStringLiteral("branch_topic"), trimmed},
                                                       {QStringLiteral("is_public"), false},
                                                       {QStringLiteral("channel_type"), QStringLiteral("branch")},
                                                       {QStringLiteral("parent_channel_id"), directChannelId},
                                                       {QStringLiteral("created_by"), *member}});
    const QString id = co_await std::move(inserting);
    auto sync = syncBranchMembers(client, directChannelId, id);
    co_await std::move(sync);
    co_return id;
}

// Returns the id of a branch, not of the direct channel: the first existing one, or a new one with
// the default title. A failed or late listing raises an error rather than counting as "no
// branches", so a slow read does not lead to an extra default branch.
QCoro::Task<QString> ensureDefaultDirectBranch(Client client, QString directChannelId)
{
    auto repair = repairDirectPairMembers(client, directChannelId);
    co_await std::move(repair);
    // The lambda is a plain function that passes copies to by-value parameters, so the listing
    // coroutine does not refer back to the closure. The 12 s apply to the request and to the wait
    // around it.
    auto listing = withinLimit<QList<ChatChannelSummary>>(
        [client, directChannelId] { return listBranches(client, directChannelId, 12s); }, 12s,
        QStringLiteral("listBranches"));
    const QList<ChatChannelSummary> branches = co_await std::move(listing);
    if (!branches.isEmpty())
        co_return branches.first().id;
    auto creating = createBranch(client, directChannelId, ChatTitles::defaultBranch);
    co_return co_await std::move(creating);
}

// Gets a channel ready and returns the id that messages belong to, which may differ from the one
// passed in. A direct channel D whose first branch is B gives B, while a branch or a group gives
// its own id. Callers have to go on with the returned id.
QCoro::Task<QString> prepareChannelForMessaging(Client client, QString channelId)
{
    auto reading = withinLimit<std::optional<ChatChannelSummary>>(
        [client, channelId] { return getChannel(client, channelId, 10s); }, 10s, QStringLiteral("getChannel"));
    const std::optional<ChatChannelSummary> channel = co_await std::move(reading);
    if (!channel)
        throw StateError(QStringLiteral("channel_missing"));
    // Having no signed-in member is no error at this point; the member's own upserts are just
    // skipped. A direct channel without any branch still raises "not_signed_in", because
    // createBranch requires a member.
    const auto member = memberId(client);
    if (channel->isDirect()) {
        auto repair = repairDirectPairMembers(client, channelId);
        co_await std::move(repair);
        if (member) {
            auto own = upsertMember(client, channelId, *member);
            co_await std::move(own);
        }
        auto branch = ensureDefaultDirectBranch(client, channelId);
        co_return co_await std::move(branch);
    }
    // A branch without a parent id has nothing to sync from, so it takes the plain path at the
    // end, where only the member's own row is added.
    if (channel->isBranch() && channel->parentChannelId && !channel->parentChannelId->isEmpty()) {
        auto sync = syncBranchMembers(client, *channel->parentChannelId, channelId);
        co_await std::move(sync);
        if (member) {
            auto own = upsertMember(client, channelId, *member);
            co_await std::move(own);
        }
        co_return channelId;
    }
    if (member) {
        auto own = upsertMember(client, channelId, *member);
        co_await std::move(own);
    }
    co_return channelId;
}

// Finds or creates the direct channel of two members. The pair key is the same whichever of them
// calls, so both reach the same channel. The result is the direct channel's id, unlike
// prepareChannelForMessaging, which returns the branch.
QCoro::Task<QString> createOrOpenDirect(Client client, QString peerId)
{
    const auto member = memberId(client);
    if (!member)
        throw StateError(QStringLiteral("not_signed_in"));
    if (peerId == *member)
        throw std::invalid_argument("cannot_chat_with_self");
    const QString key = ChatRepository::directPairKey(*member, peerId);
    PostgrestQuery find = backend(client).from(kChannels);
    find.select(QStringLiteral("id")).eq(QStringLiteral("direct_pair_key"), key);
    auto finding = find.maybeObject();
    const std::optional<QJsonObject> existing = co_await std::move(finding);

    QString id;
    if (!existing) {
        // The title is a fixed placeholder, because each side should see the other's name. The
        // list fills that in later through peerLabel, worked out from the pair key.
        auto inserting = insertChannel(client, QJsonObject{{QStringLiteral("slug"), QStringLiteral("dir-") + nowMs()},
                                                           {QStringLiteral("title"), ChatTitles::untitledDirect},
                                                           {QStringLiteral("is_public"), false},
                                                           {QStringLiteral("channel_type"), QStringLiteral("direct")},
                                                           {QStringLiteral("direct_pair_key"), key},
                                                           {QStringLiteral("created_by"), *member}});
        id = co_await std::move(inserting);
    } else {
        id = utils::jsonValueText(existing->value(QLatin1String("id")));
    }
    // These steps run for a channel that was found as well as for a new one, so opening an
    // existing chat also restores missing memberships and a missing branch.
    auto repair = repairDirectPairMembers(client, id);
    co_await std::move(repair);
    auto own = upsertMember(client, id, *member);
    co_await std::move(own);
    auto peer = upsertMember(client, id, peerId);
    co_await std::move(peer);
    // Only the existence of a branch matters here, so its id is dropped.
    auto branch = ensureDefaultDirectBranch(client, id);
    co_await std::move(branch);
    co_return id;
}

QCoro::Task<QString> createGroupChannel(Client client, QStringList memberIds, QString title)
{
    const auto member = memberId(client);
    if (!member)
        throw StateError(QStringLiteral("not_signed_in"));
    // A title of nothing but spaces counts as none and gets the default group title.
    const QString name = title.trimmed().isEmpty() ? ChatTitles::untitledGroup : title.trimmed();
    auto inserting = insertChannel(client, QJsonObject{{QStringLiteral("slug"), QStringLiteral("grp-") + nowMs()},
                                                       {QStringLiteral("title"), name},
                                                       {QStringLiteral("is_public"), false},
                                                       {QStringLiteral("channel_type"), QStringLiteral("group")},
                                                       {QStringLiteral("created_by"), *member}});
    const QString id = co_await std::move(inserting);
    auto own = upsertMember(client, id, *member);
    co_await std::move(own);
    // The creator is already in, so their id is skipped if the list repeats it. Other repeated ids
    // do no harm, since the upsert ignores duplicates.
    for (const QString &other : std::as_const(memberIds)) {
        if (other == *member)
            continue;
        try {
            auto adding = upsertMember(client, id, other);
            co_await std::move(adding);
        } catch (const std::exception &e) {
            // Names the member who could not be added, as in "member_add_failed:u7:" followed by
            // the error text. The loop stops there; the channel and the members added before stay
            // stored.
            throw StateError(QStringLiteral("member_add_failed:") + other + QLatin1Char(':') + errorText(e));
        }
    }
    co_return id;
}

// Deletes by id alone, without looking at the channel type, which is why deleteOwnedChannel uses
// it for the channel itself too. Whether a row matched is not reported.
QCoro::Task<void> deleteBranch(Client client, QString branchId)
{
    PostgrestQuery query = backend(client).from(kChannels);
    query.remove().eq(QStringLiteral("id"), branchId);
    auto task = query.execute();
    co_await std::move(task);
}

// Branches point to their direct channel through parent_channel_id, so they go first and the
// parent last. If one branch can't be deleted, the error ends the run and the parent remains. For
// other types, or when no row was found, only the final delete is sent.
QCoro::Task<void> deleteOwnedChannel(Client client, QString channelId)
{
    PostgrestQuery type = backend(client).from(kChannels);
    type.select(QStringLiteral("channel_type")).eq(QStringLiteral("id"), channelId);
    auto reading = type.maybeObject();
    const std::optional<QJsonObject> row = co_await std::move(reading);
    if (row && utils::jsonValueText(row->value(QLatin1String("channel_type"))) == u"direct") {
        auto listing = listBranches(client, channelId);
        const QList<ChatChannelSummary> branches = co_await std::move(listing);
        for (const ChatChannelSummary &b : branches) {
            auto removing = deleteBranch(client, b.id);
            co_await std::move(removing);
        }
    }
    auto removing = deleteBranch(client, channelId);
    co_await std::move(removing);
}

// An id without a profile and a profile whose name formats to blank both give nullopt. Read
// failures are raised here, unlike in the channel list.
QCoro::Task<std::optional<QString>> profileLabel(Client client, QString memberId, LirrelDisplayNameMode mode)
{
    auto task = fetchProfileLabels(client, QSet<QString>{memberId}, mode);
    const QHash<QString, QString> labels = co_await std::move(task);
    const auto it = labels.constFind(memberId);
    if (it == labels.constEnd())
        co_return std::nullopt;
    co_return *it;
}

} // namespace

ChatRepository::ChatRepository(std::shared_ptr<prefs::PreferenceStore> pushStore) : m_pushStore(std::move(pushStore)) {}

// A client passed in turns off the process-wide lookup. Passing null therefore gives a repository
// without a back end, not one that falls back to the shared client.
ChatRepository::ChatRepository(SupabaseClient *client) : m_processWide(false), m_client(client) {}

ChatRepository::ChatRepository(SupabaseClient *client, std::shared_ptr<prefs::PreferenceStore> pushStore)
    : m_processWide(false), m_client(client), m_pushStore(std::move(pushStore))
{
}

std::shared_ptr<prefs::PreferenceStore> ChatRepository::pushStore() const
{
    return m_pushStore;
}

std::optional<QString> ChatRepository::currentMemberId() const
{
    return memberId(client());
}

// An empty token is treated like a missing session, so a returned token always has text.
std::optional<QString> ChatRepository::currentAccessToken() const
{
    const QPointer<SupabaseClient> c = client();
    if (!c)
        return std::nullopt;
    const auto session = c->currentSession();
    if (!session || session->accessToken.isEmpty())
        return std::nullopt;
    return session->accessToken;
}

// The process-wide client is looked up on each call and not stored, so the repository does not
// hold on to the one that was current when it was built.
QPointer<SupabaseClient> ChatRepository::client() const
{
    if (!m_processWide)
        return m_client;
    return QPointer<SupabaseClient>(supabase::supabaseClient());
}

QCoro::Task<QList<ChatChannelSummary>> ChatRepository::listMyChannels(LirrelDisplayNameMode mode) const
{
    // What is needed from `this` is read before the first wait, and the lambda below captures
    // copies, because a temporary repository may be gone when the coroutine resumes. With nobody
    // signed in, the answer is an empty list and no request is sent.
    const Client client = this->client();
    const auto member = memberId(client);
    if (!member)
        co_return QList<ChatChannelSummary>{};
    const QString id = *member;
    // The inner limits can add up to more than this one: 8 s for the server function, 8 s for the
    // parallel reads, 10 s for the missing channels and 8 s for names make 34 s. The 18 s here
    // bound the caller's wait for the whole chain.
    auto task = withinLimit<QList<ChatChannelSummary>>(
        [client, id, mode] { return listMyChannelsImpl(client, id, mode); }, 18s, QStringLiteral("listMyChannels"),
        QStringLiteral("listMyChannels timeout"));
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<ChatChannelSummary>> ChatRepository::getChannel(QString channelId) const
{
    return chat::getChannel(client(), std::move(channelId));
}

// Finds the channel by the slug "general", the same one the hub's list leaves out. No such row
// gives nullopt, while a missing client raises StateError.
QCoro::Task<std::optional<QString>> ChatRepository::generalChannelId() const
{
    const Client client = this->client();
    PostgrestQuery query = backend(client).from(kChannels);
    query.select(QStringLiteral("id")).eq(QStringLiteral("slug"), QStringLiteral("general"));
    auto task = query.maybeObject();
    const std::optional<QJsonObject> row = co_await std::move(task);
    if (!row)
        co_return std::nullopt;
    co_return idOf(*row);
}

QCoro::Task<QString> ChatRepository::prepareChannelForMessaging(QString channelId) const
{
    return chat::prepareChannelForMessaging(client(), std::move(channelId));
}

// Does all the work of prepareChannelForMessaging and drops the id. For a direct channel this can
// therefore create a branch as well as add the member.
QCoro::Task<void> ChatRepository::ensureMember(QString channelId) const
{
    auto task = chat::prepareChannelForMessaging(client(), std::move(channelId));
    co_await std::move(task);
}

// The mode and the first string are ignored; the channel depends only on the signed-in member and
// `peerId`.
QCoro::Task<QString> ChatRepository::createOrOpenDirect(LirrelDisplayNameMode, QString, QString peerId) const
{
    return chat::createOrOpenDirect(client(), std::move(peerId));
}

QCoro::Task<QString> ChatRepository::ensureDefaultDirectBranch(QString directChannelId) const
{
    return chat::ensureDefaultDirectBranch(client(), std::move(directChannelId));
}

QCoro::Task<QList<ChatChannelSummary>> ChatRepository::listBranches(QString directChannelId) const
{
    return chat::listBranches(client(), std::move(directChannelId));
}

QCoro::Task<QString> ChatRepository::createBranch(QString directChannelId, QString topic) const
{
    return chat::createBranch(client(), std::move(directChannelId), std::move(topic));
}

QCoro::Task<void> ChatRepository::syncBranchMembersFromParent(QString directChannelId, QString branchId) const
{
    return syncBranchMembers(client(), std::move(directChannelId), std::move(branchId));
}

QCoro::Task<QString> ChatRepository::createGroupChannel(QStringList memberIds, QString title) const
{
    return chat::createGroupChannel(client(), std::move(memberIds), std::move(title));
}

QCoro::Task<void> ChatRepository::deleteOwnedChannel(QString channelId) const
{
    return chat::deleteOwnedChannel(client(), std::move(channelId));
}

QCoro::Task<void> ChatRepository::deleteBranch(QString branchId) const
{
    return chat::deleteBranch(client(), std::move(branchId));
}

QCoro::Task<std::optional<QString>> ChatRepository::profileLabel(QString memberId, LirrelDisplayNameMode mode) const
{
    return chat::profileLabel(client(), std::move(memberId), mode);
}

// Puts the smaller id first by character code, so the argument order does not matter: u7 with u1
// and u1 with u7 both give "u1|u7". The lookup in createOrOpenDirect relies on this to find an
// existing chat.
QString ChatRepository::directPairKey(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive) <= 0 ? a + QLatin1Char('|') + b : b + QLatin1Char('|') + a;
}

// Returns the other half of a pair key: "u1|u7" gives u7 for u1 and u1 for u7. An id that is on
// neither side, or a key that does not split into exactly two parts, gives nullopt. A key such as
// "u1|" gives empty text for u1, so callers still have to check for that.
std::optional<QString> ChatRepository::peerIdFromPairKey(const std::optional<QString> &pairKey, const QString &ownId)
{
    if (!pairKey || pairKey->isEmpty())
        return std::nullopt;
    const QStringList parts = pairKey->split(QLatin1Char('|'));
    if (parts.size() != 2)
        return std::nullopt;
    if (parts.at(0) == ownId)
        return parts.at(1);
    if (parts.at(1) == ownId)
        return parts.at(0);
    return std::nullopt;
}

} // namespace verta::chat
