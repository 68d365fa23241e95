/*
 * Keeps one chat channel's message list current. load() prepares the conversation, reads messages
 * and deletion requests, fills the model and opens three live feeds. Their events add a message,
 * refresh delivery marks or read the newest window again, and loadOlder() puts earlier pages in
 * front. These paths end in showMessages(), which rebuilds the rows from the messages, the member
 * id and the deletion requests, so those two must be set first. Awaited steps test that the object
 * still exists before they write to it.
 */
#include "features/chat/data/chat_channel_timeline.h"

#include "core/errors/error_texts.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_providers.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>

namespace verta::chat {

namespace {
// The values index m_feeds, m_everJoined and m_joinedNow, and onFeedStatus() compares the joined
// count with 3, so a new feed has to be added in all of these places.
enum Feed { Messages = 0, Receipts = 1, DeleteRequests = 2 };
// A free coroutine: its arguments live in its frame, not in a lambda that is gone when it resumes.
QCoro::Task<void> runIncoming(QPointer<ChatChannelTimeline> self, ChatMessage message);

const l10n::AppLocalizations &texts()
{
    return l10n::lookupAppLocalizations(QStringLiteral("ru"));
}

// The first load's bounds: the messages fail the load after 10 s, the deletion requests are
// given up after 8 s (no labels).
constexpr std::chrono::milliseconds kMessagesBound{10000};
constexpr std::chrono::milliseconds kDeleteRequestsBound{8000};

} // namespace

ChatChannelTimeline::ChatChannelTimeline(QObject *parent)
    : ChatChannelTimeline(app::appContainer().read(chatRepositoryProvider), parent)
{
}

ChatChannelTimeline::ChatChannelTimeline(ChatRepository repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_model(new ChatMessageListModel(this))
{
}

ChatChannelTimeline::~ChatChannelTimeline() = default;

void ChatChannelTimeline::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    Q_EMIT channelIdChanged();
    reload();
}

void ChatChannelTimeline::setMarkReadLive(bool on)
{
    if (on == m_markReadLive)
        return;
    m_markReadLive = on;
    Q_EMIT markReadLiveChanged();
}

// Several calls in one turn give one load. The flag is cleared before load() starts, so a reload
// asked for while it runs is queued and not lost.
void ChatChannelTimeline::reload()
{
    if (m_loadQueued)
        return;
    m_loadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_loadQueued = false;
        run(&ChatChannelTimeline::load);
    });
}

// Starts a step nobody waits for. What it throws ends here: standard exceptions are logged and the
// view's status is left alone.
void ChatChannelTimeline::run(QCoro::Task<void> (ChatChannelTimeline::*step)())
{
    async::fireAndForgetOn(this, step, [](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            qCWarning(lcChat).noquote() << QStringLiteral("timeline: ") + verta::errorText(x);
        } catch (...) {
        }
    });
}

void ChatChannelTimeline::setStatus(Status status, const QString &error)
{
    if (status == m_status && error == m_errorText)
        return;
    m_status = status;
    m_errorText = error;
    Q_EMIT statusChanged();
}

// The first request for the message decides. If member A asked for the deletion, A gets the "own"
// text and member B the "peer" text; with no request, or no known member, the label is empty.
QString ChatChannelTimeline::deletePendingLabel(const QList<ChatDeleteRequest> &requests, const QString &messageId,
                                                const QString &memberId)
{
    if (memberId.isEmpty())
        return {};
    for (const ChatDeleteRequest &r : requests)
        if (r.messageId == messageId)
            return r.requestedBy == memberId ? texts().chatDeletePendingOwn() : texts().chatDeletePendingPeer();
    return {};
}

QList<ChatMessage> ChatChannelTimeline::currentMessages() const
{
    QList<ChatMessage> out;
    out.reserve(m_model->rows().size());
    for (const ChatMessageRow &r : m_model->rows())
        out.append(r.message);
    return out;
}

void ChatChannelTimeline::showMessages(QList<ChatMessage> messages)
{
    QList<ChatMessageRow> rows;
    rows.reserve(messages.size());
    for (ChatMessage &m : messages) {
        // The empty check keeps a message without an author from counting as own while the member
        // is unknown.
        const bool own = !m_memberId.isEmpty() && m.userId == m_memberId;
        // Worked out before the next line moves the message away, as it needs the message's id.
        const QString label = deletePendingLabel(m_requests, m.id, m_memberId);
        rows.append(ChatMessageRow{std::move(m), own, label});
    }
    m_model->setRows(std::move(rows));
    // While loading or in error the rows change but the status stays; otherwise it follows whether
    // the list has rows.
    if (m_status != Status::Loading && m_status != Status::Error)
        setStatus(m_model->count() ? Status::List : Status::Empty);
}

QCoro::Task<void> ChatChannelTimeline::load()
{
    if (m_channelId.isEmpty())
        co_return;
    // Only the newest load may publish. If load 1 is still waiting when load 2 starts,
    // m_generation is 2, so load 1 finds its own 1 outdated and drops its result or its error.
    const quint64 generation = ++m_generation;
    QPointer<ChatChannelTimeline> self(this);
    // Copies in the coroutine's frame, usable after an await even if the object is gone; members
    // are read again only after the test of self below.
    const ChatRepository repository = m_repository;
    const QString channelId = m_channelId;
    setStatus(Status::Loading);
    try {
        auto preparing = repository.prepareChannelForMessaging(channelId);
        const QString conversation = co_await std::move(preparing);
        auto loading = async::valueWithin<QList<ChatMessage>>(
            [repository, conversation] { return repository.loadMessages(conversation); }, kMessagesBound,
            QStringLiteral("loadMessages"));
        QList<ChatMessage> messages = co_await std::move(loading);
        QList<ChatDeleteRequest> requests;
        // The requests only add labels, so a failure or timeout is logged and the messages are
        // shown without them.
        try {
            auto reading = async::valueWithin<QList<ChatDeleteRequest>>(
                [repository, conversation] { return repository.loadActiveDeleteRequests(conversation); },
                kDeleteRequestsBound, QStringLiteral("loadActiveDeleteRequests"));
            requests = co_await std::move(reading);
        } catch (const std::exception &e) {
            qCWarning(lcChat).noquote() << QStringLiteral("timeline: ") + verta::errorText(e);
        }
        if (!self || generation != m_generation)
            co_return;
        // Another conversation starts clean: its feeds, join counts and rows must not mix with the
        // old ones. Reloading the same conversation skips this and keeps its live feeds.
        if (conversation != m_conversationId) {
            for (auto &feed : m_feeds)
                feed.reset();
            m_joined = 0;
            std::fill(std::begin(m_everJoined), std::end(m_everJoined), false);
            std::fill(std::begin(m_joinedNow), std::end(m_joinedNow), false);
            m_model->setRows({});
        }
        m_conversationId = conversation;
        m_memberId = repository.currentMemberId().value_or(QString());
        m_requests = requests;
        Q_EMIT deleteRequestsChanged();
        // Set directly so that no Idle is signalled; leaving Loading is what lets showMessages()
        // choose the status.
        m_status = Status::Idle; // showMessages sets List or Empty
        // A full page suggests that older messages exist. The size is taken before the list is
        // moved away.
        const bool full = messages.size() >= kPageSize;
        showMessages(std::move(messages));
        setOlder(full, false);
        Q_EMIT statusChanged();
        // subscribe() fills all three slots together and the reset above clears them together, so
        // testing one is enough.
        if (!m_feeds[Messages])
            subscribe();
        const std::optional<QString> last =
            m_model->count() ? std::optional<QString>(m_model->rows().last().message.id) : std::nullopt;
        // Not awaited: the list is already shown, and a failure to mark it read does not turn the
        // load into an error.
        async::fireAndForget(
            [repository, conversation, last] { return repository.markChannelRead(conversation, last); });
    } catch (const std::exception &e) {
        if (self && generation == m_generation) {
            // Set before the status, so whoever handles statusChanged already finds the message
            // for the user.
            m_errorMessage = supabaseErrorUserMessage(e);
            setStatus(Status::Error, verta::errorText(e));
        }
    }
}

// Needs m_conversationId to be set. The callbacks hold a QPointer because a feed may still call
// after this object is destroyed.
void ChatChannelTimeline::subscribe()
{
    const QPointer<ChatChannelTimeline> self(this);
    // Makes one status callback per feed, each carrying its own index.
    auto status = [self](int feed) {
        return [self, feed](supabase::ChannelStatus s, const QString &) {
            if (self)
                self->onFeedStatus(feed, s);
        };
    };
    m_feeds[Messages] = m_repository.subscribeMessages(
        m_conversationId,
        [self](const ChatMessage &m) {
            if (self)
                async::fireAndForget([self, m] { return runIncoming(self, m); });
        },
        status(Messages));
    m_feeds[Receipts] = m_repository.subscribeReceipts(
        m_conversationId,
        [self] {
            if (self)
                self->refreshMarks();
        },
        status(Receipts));
    m_feeds[DeleteRequests] = m_repository.subscribeDeleteRequests(
        m_conversationId,
        [self](const QString &deletedId) {
            if (!self)
                return;
            // A deleted request of another channel, or one not shown, changes nothing here.
            const QList<ChatDeleteRequest> &shown = self->m_requests;
            // An empty id gives nothing to compare, so it always leads to a new read; a given id
            // does so only if that request is among those held here.
            if (!deletedId.isEmpty() && std::none_of(shown.cbegin(), shown.cend(), [&](const ChatDeleteRequest &r) {
                    return r.id == deletedId;
                }))
                return;
            self->run(&ChatChannelTimeline::refreshMessages);
        },
        status(DeleteRequests));
}

void ChatChannelTimeline::onFeedStatus(int feed, supabase::ChannelStatus status)
{
    const bool joined = status == supabase::ChannelStatus::Subscribed;
    // Only a real change moves the count: Subscribed, Subscribed, then a loss gives +1, 0 and -1,
    // so m_joined equals the number of feeds now joined.
    if (joined != m_joinedNow[feed]) {
        m_joinedNow[feed] = joined;
        m_joined += joined ? 1 : -1;
    }
    if (!joined)
        return;
    // A feed's first join reads nothing; the one that brings the count to 3 signals that the
    // timeline is live.
    if (!m_everJoined[feed]) {
        m_everJoined[feed] = true;
        if (m_joined == 3)
            Q_EMIT refreshed();
        return;
    }
    // A rejoin: read again what the feed may have missed.
    switch (feed) {
    case Messages:
    case DeleteRequests: run(&ChatChannelTimeline::refreshMessages); break;
    case Receipts: refreshMarks(); break;
    }
}

namespace {
QCoro::Task<void> runIncoming(QPointer<ChatChannelTimeline> self, ChatMessage message)
{
    if (!self)
        co_return;
    auto task = self->handleIncoming(std::move(message));
    co_await std::move(task);
}
} // namespace

QCoro::Task<void> ChatChannelTimeline::handleIncoming(ChatMessage message)
{
    QPointer<ChatChannelTimeline> self(this);
    const ChatRepository repository = m_repository;
    // Messages of another conversation, or those that come before a load has set the conversation
    // and member, are ignored.
    if (m_conversationId.isEmpty() || message.channelId != m_conversationId || m_memberId.isEmpty())
        co_return;
    const bool own = message.userId == m_memberId;
    // Only messages from others are acknowledged, and they are marked read at once only while
    // markReadLive is on.
    if (!own) {
        auto acking = repository.ackMessageDelivered(message.id);
        co_await std::move(acking);
        if (self && m_markReadLive) {
            auto marking = repository.markChannelRead(m_conversationId, message.id);
            co_await std::move(marking);
        }
    }
    if (!self)
        co_return;
    // Read after the awaits, so rows added meanwhile are kept. A refresh may already have brought
    // this message, hence the search by id before it is appended.
    QList<ChatMessage> messages = currentMessages();
    const bool listed =
        std::any_of(messages.cbegin(), messages.cend(), [&](const ChatMessage &m) { return m.id == message.id; });
    if (!listed) {
        // An own message starts as sent; refreshStatuses() below then looks up its current mark.
        messages.append(own ? message.copyWith(ChatMessageDeliveryStatus::sent) : message);
        showMessages(std::move(messages));
    }
    if (own && !listed) {
        auto refreshing = refreshStatuses();
        co_await std::move(refreshing);
        co_return; // refreshStatuses signals
    }
    Q_EMIT refreshed();
}

void ChatChannelTimeline::setOlder(bool hasOlder, bool loading)
{
    if (hasOlder == m_hasOlder && loading == m_loadingOlder)
        return;
    m_hasOlder = hasOlder;
    m_loadingOlder = loading;
    Q_EMIT olderChanged();
}

// Receipts can come in bursts. Five that arrive during a read only set the flag, and readMarks()
// then reads once more for all of them.
void ChatChannelTimeline::refreshMarks()
{
    if (m_marksRunning) {
        m_marksAgain = true;
        return;
    }
    m_marksRunning = true;
    run(&ChatChannelTimeline::readMarks);
}

QCoro::Task<void> ChatChannelTimeline::readMarks()
{
    QPointer<ChatChannelTimeline> self(this);
    do {
        // Cleared before the read, so a receipt that arrives during it sets the flag again and
        // causes another round.
        m_marksAgain = false;
        try {
            auto reading = refreshStatuses();
            co_await std::move(reading);
        } catch (...) {
            // Left set, this flag would make each later refreshMarks() return without reading.
            if (self)
                m_marksRunning = false;
            throw;
        }
        if (!self)
            co_return;
    } while (m_marksAgain);
    m_marksRunning = false;
}

void ChatChannelTimeline::loadOlder()
{
    if (!m_hasOlder || m_loadingOlder || m_conversationId.isEmpty() || m_model->count() == 0)
        return;
    // Raised before the step starts, so further scroll events are stopped by the check above. The
    // check for rows matters too, since readOlder() takes the first one.
    setOlder(true, true);
    run(&ChatChannelTimeline::readOlder);
}

QCoro::Task<void> ChatChannelTimeline::readOlder()
{
    QPointer<ChatChannelTimeline> self(this);
    const QString conversation = m_conversationId;
    // The list runs from oldest to newest, so the first row marks where the earlier page ends.
    const QString oldest = ChatRepository::pagingCursor(m_model->rows().first().message);
    QList<ChatMessage> page;
    try {
        // One more than a page: the oldest row shown comes again (its instant is included).
        auto reading = m_repository.loadMessagesBefore(conversation, oldest, kPageSize + 1);
        page = co_await std::move(reading);
    } catch (...) {
        // Clears the loading flag but keeps hasOlder, so the user can try again; the error goes on
        // to run() for the log.
        if (self)
            setOlder(true, false);
        throw;
    }
    // If the conversation changed meanwhile, the page is dropped; load() has then already set the
    // paging flags for the new one.
    if (!self || conversation != m_conversationId)
        co_return;
    QSet<QString> shown;
    for (const ChatMessageRow &r : m_model->rows())
        shown.insert(r.message.id);
    QList<ChatMessage> messages;
    for (ChatMessage &m : page)
        if (!shown.contains(m.id))
            messages.append(std::move(m));
    // With a page size P, P + 1 rows that include the known one give P new rows and possibly more
    // before them; P rows or fewer mean the start was reached. An answer with nothing new also
    // stops paging, because the first row, and so the cursor, would stay the same.
    const bool more = page.size() > kPageSize && !messages.isEmpty();
    messages.append(currentMessages());
    showMessages(std::move(messages));
    setOlder(more, false);
    Q_EMIT refreshed();
}

QCoro::Task<void> ChatChannelTimeline::refreshStatuses()
{
    QPointer<ChatChannelTimeline> self(this);
    if (m_conversationId.isEmpty())
        co_return;
    // Works on a copy of the list as it is now; the result is used only as a table of marks by
    // message id.
    auto applying = m_repository.applyOutboundStatuses(m_conversationId, currentMessages());
    const QList<ChatMessage> marked = co_await std::move(applying);
    if (!self)
        co_return;
    // Rows that came or went meanwhile stay as they are now; the others take their new marks.
    QHash<QString, std::optional<ChatMessageDeliveryStatus>> marks;
    for (const ChatMessage &m : marked)
        marks.insert(m.id, m.deliveryStatus);
    QList<ChatMessage> messages = currentMessages();
    // A row that is not in the answer, or came back without a mark, keeps the one it has.
    for (ChatMessage &m : messages)
        if (const auto it = marks.constFind(m.id); it != marks.constEnd() && *it)
            m.deliveryStatus = *it;
    showMessages(std::move(messages));
    Q_EMIT refreshed();
}

QCoro::Task<void> ChatChannelTimeline::reloadDeleteRequests()
{
    QPointer<ChatChannelTimeline> self(this);
    if (m_conversationId.isEmpty() || m_memberId.isEmpty())
        co_return;
    auto reading = m_repository.loadActiveDeleteRequests(m_conversationId);
    QList<ChatDeleteRequest> requests = co_await std::move(reading);
    if (!self)
        co_return;
    // Stored before the rows are rebuilt, because showMessages() takes the labels from m_requests.
    m_requests = std::move(requests);
    showMessages(currentMessages());
    Q_EMIT deleteRequestsChanged();
}

QCoro::Task<void> ChatChannelTimeline::refreshMessages()
{
    QPointer<ChatChannelTimeline> self(this);
    if (m_conversationId.isEmpty())
        co_return;
    const QString conversation = m_conversationId;
    auto loading = m_repository.loadMessages(conversation);
    QList<ChatMessage> loaded = co_await std::move(loading);
    if (!self || conversation != m_conversationId)
        co_return;
    // Awaited before the merge, so the rows built below carry labels from the new requests.
    auto requests = reloadDeleteRequests();
    co_await std::move(requests);
    if (!self)
        co_return;
    // Messages older than the window read stay; within it, the rows read replace the list's.
    QList<ChatMessage> merged;
    // If the list holds messages 1 to 60 and the read returns 11 to 60 without 30, then 1 to 10
    // stay and 30 disappears. An empty read leaves the start invalid, so nothing is kept and the
    // list becomes empty.
    const QDateTime windowStart = loaded.isEmpty() ? QDateTime() : loaded.first().createdAt;
    QSet<QString> ids;
    for (const ChatMessage &m : std::as_const(loaded))
        ids.insert(m.id);
    if (windowStart.isValid())
        for (const ChatMessage &m : currentMessages())
            if (m.createdAt < windowStart && !ids.contains(m.id))
                merged.append(m);
    merged.append(loaded);
    showMessages(std::move(merged));
    Q_EMIT refreshed();
}

} // namespace verta::chat
