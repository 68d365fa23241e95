/*
 * Each deletion action passes a synchronous gate, act() or answerFirst(), which checks the state
 * and sets the busy flag before it starts a coroutine. The coroutine calls the repository, reads
 * the timeline's lists again, clears the flag and emits finished(). This object and the timeline
 * may both be destroyed while a call is awaited, so the coroutines hold them through QPointer and
 * test these after a wait. Incoming requests are not stored here: they are filtered from the
 * timeline on each call.
 */
#include "screens/chat/controllers/chat_message_deletions.h"

#include "core/errors/error_texts.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_channel_timeline.h"
#include "features/chat/data/chat_providers.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

namespace verta::chat {

namespace {
const QString kAdminDelete = QStringLiteral("admin_delete");
const QString kRequestDelete = QStringLiteral("request_delete");

// The texts of deletions are Russian in every interface language.
const l10n::AppLocalizations &texts()
{
    return l10n::lookupAppLocalizations(QStringLiteral("ru"));
}
} // namespace

ChatMessageDeletions::ChatMessageDeletions(QObject *parent) : ChatMessageDeletions(app::appContainer(), parent) {}

ChatMessageDeletions::ChatMessageDeletions(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_repository(container.read(chatRepositoryProvider))
{
}

void ChatMessageDeletions::setScreenState(ChatChannelScreenState *state)
{
    if (state == m_screen)
        return;
    // Without this the previous timeline would go on emitting requestsChanged here after a switch.
    // On the first call the handle is still empty and disconnecting it does nothing.
    disconnect(m_requestsLink);
    m_screen = state;
    if (m_screen)
        m_requestsLink = connect(m_screen->timeline(), &ChatChannelTimeline::deleteRequestsChanged, this,
                                 &ChatMessageDeletions::requestsChanged);
    Q_EMIT screenStateChanged();
    // incomingCount now comes from another timeline, or from none, although no list has changed.
    Q_EMIT requestsChanged();
}

QList<ChatDeleteRequest> ChatMessageDeletions::incoming() const
{
    QList<ChatDeleteRequest> out;
    if (!m_screen)
        return out;
    const QString member = m_screen->timeline()->memberId();
    // With an empty id the comparison below would count the member's own requests as incoming.
    if (member.isEmpty())
        return out;
    for (const ChatDeleteRequest &r : m_screen->timeline()->deleteRequests())
        if (r.requestedBy != member)
            out.append(r);
    return out;
}

QString ChatMessageDeletions::sheetAction(const QString &kind)
{
    return kind.isEmpty() || kind == u"group" ? kAdminDelete : kRequestDelete;
}

QString ChatMessageDeletions::longPressAction() const
{
    if (!m_screen || m_busy || !m_repository.currentMemberId()
        || m_screen->status() != ChatChannelScreenState::Status::Ready
        || m_screen->timeline()->conversationId().isEmpty())
        return {};
    return sheetAction(m_screen->channelKind());
}

bool ChatMessageDeletions::stillShown() const
{
    // The screen is there while its state is: a page pushed over it (a call) does not end it.
    return !m_screen.isNull();
}

void ChatMessageDeletions::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void ChatMessageDeletions::fail(const std::exception &e)
{
    qCWarning(lcChat).noquote() << QStringLiteral("deletion: ") + verta::errorText(e);
    if (stillShown())
        Q_EMIT snackBarRequested(supabaseErrorUserMessage(e), 4000);
}

void ChatMessageDeletions::act(const QString &messageId, const QString &action)
{
    // The offer is worked out again because the state may have changed while the sheet was open. A
    // non-empty offer also proves that m_screen is set, which the next condition relies on.
    const QString offered = longPressAction();
    if (offered.isEmpty() || action != offered || m_screen->timeline()->messages()->indexOf(messageId) < 0)
        return;
    // Set before the coroutine starts, so a second press finds longPressAction() empty and stops
    // in act().
    setBusy(true);
    async::fireAndForgetWith(this, &ChatMessageDeletions::runAction, messageId, action);
}

// The parameters are taken by value because the coroutine goes on after act() has returned and its
// references may have ended.
QCoro::Task<void> ChatMessageDeletions::runAction(QString messageId, QString action)
{
    QPointer<ChatMessageDeletions> self(this);
    // The copy lives in the coroutine frame, so the repository call does not depend on this
    // object's member.
    const ChatRepository repository = m_repository;
    QPointer<ChatChannelTimeline> timeline = m_screen->timeline();
    // Kind and message are copied before the first wait; afterwards the screen may be gone or the
    // rows replaced.
    const QString kind = m_screen->channelKind();
    ChatMessage message;
    for (const ChatMessageRow &row : timeline->messages()->rows())
        if (row.message.id == messageId)
            message = row.message;
    try {
        if (action == kAdminDelete) {
            auto deleting = repository.adminDeleteMessage(messageId);
            co_await std::move(deleting);
        } else {
            auto asking = repository.requestMessageDelete(kind, message);
            co_await std::move(asking);
            if (self && stillShown())
                Q_EMIT snackBarRequested(texts().chatDeleteRequestSent(), 4000);
        }
        // The reloads run only after the repository call has succeeded, since an exception skips
        // them.
        if (self && timeline) {
            auto requests = timeline->reloadDeleteRequests();
            co_await std::move(requests);
        }
        if (self && timeline && stillShown()) {
            auto refreshing = timeline->refreshMessages();
            co_await std::move(refreshing);
        }
    } catch (const std::exception &e) {
        // A failed reload ends here too, so the text shown does not prove that the deletion or the
        // request itself failed.
        if (self)
            fail(e);
    }
    // Reached after success and failure alike, so the flag is cleared either way; once the object
    // is gone no member may be touched.
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT finished();
}

// The shared gate of confirm and reject. A non-empty incoming() means the screen is set, which
// both coroutines need when they read its timeline. The first request is handed over by value, so
// a later reload of the list cannot change the one being answered.
void ChatMessageDeletions::answerFirst(QCoro::Task<void> (ChatMessageDeletions::*answer)(ChatDeleteRequest))
{
    const QList<ChatDeleteRequest> requests = incoming();
    if (m_busy || requests.isEmpty())
        return;
    setBusy(true);
    async::fireAndForgetWith(this, answer, requests.first());
}

void ChatMessageDeletions::confirmFirst()
{
    answerFirst(&ChatMessageDeletions::runConfirm);
}

QCoro::Task<void> ChatMessageDeletions::runConfirm(ChatDeleteRequest request)
{
    QPointer<ChatMessageDeletions> self(this);
    const ChatRepository repository = m_repository;
    QPointer<ChatChannelTimeline> timeline = m_screen->timeline();
    try {
        auto confirming = repository.confirmDeleteRequest(request.id, request.messageId);
        co_await std::move(confirming);
        if (self && timeline && stillShown()) {
            auto refreshing = timeline->refreshMessages();
            co_await std::move(refreshing);
            // The confirmed message may have been the newest, so the read mark is set to whatever
            // row is last after the refresh. The count is tested because last() must not be called
            // on an empty list.
            if (timeline && timeline->messages()->count() > 0) {
                const QString conversation = timeline->conversationId();
                const QString last = timeline->messages()->rows().last().message.id;
                // Not awaited: busy is cleared without waiting for the mark. Id and conversation
                // are captured by value, as the timeline may be gone by then.
                async::fireAndForget(
                    [repository, conversation, last] { return repository.markChannelRead(conversation, last); });
            }
        }
    } catch (const std::exception &e) {
        if (self)
            fail(e);
    }
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT finished();
}

void ChatMessageDeletions::rejectFirst()
{
    answerFirst(&ChatMessageDeletions::runReject);
}

QCoro::Task<void> ChatMessageDeletions::runReject(ChatDeleteRequest request)
{
    QPointer<ChatMessageDeletions> self(this);
    const ChatRepository repository = m_repository;
    QPointer<ChatChannelTimeline> timeline = m_screen->timeline();
    try {
        auto rejecting = repository.rejectDeleteRequest(request);
        co_await std::move(rejecting);
        // Only the requests are read again, since a rejection leaves the messages as they are.
        if (self && timeline && stillShown()) {
            auto requests = timeline->reloadDeleteRequests();
            co_await std::move(requests);
        }
    } catch (const std::exception &e) {
        if (self)
            fail(e);
    }
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT finished();
}

} // namespace verta::chat
