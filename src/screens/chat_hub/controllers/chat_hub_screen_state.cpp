/*
 * Backs the chat hub: it mirrors the channel list and the counters into two models and carries out
 * the hub's actions. Provider changes enter through applyChannels() and applyCounters(); actions
 * look up a row by id, run a repository or call operation in a coroutine, then navigate with
 * push() or report with snackBar(). A changed channel list is not edited locally:
 * refreshChannels() invalidates the provider and the listener delivers the new rows. Each
 * coroutine holds a QPointer to the object and checks it after a wait before touching members.
 */
#include "screens/chat_hub/controllers/chat_hub_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_providers.h"
#include "screens/chat_hub/controllers/chat_hub_models.h"
#include "features/hub/data/hub_notifications_provider.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "features/voice_calls/voice_calls_logging.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/router/app_navigation.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"

#include <QTimer>
#include <QUrl>

namespace verta::chat {

namespace {

// A time-out of the list: the repository's own bound or one of the transport's.
bool isTimeout(const std::exception_ptr &error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be
    // null; channelsError() checks that before it asks for a message.
    try {
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        // Tested by prefix, so a code with detail after it, such as "timeout: listBranches",
        // counts too.
        return e.code().startsWith(QLatin1String("timeout"));
    } catch (const TransportError &e) {
        return e.kind() == TransportError::Kind::ConnectionTimeout || e.kind() == TransportError::Kind::SendTimeout
               || e.kind() == TransportError::Kind::ReceiveTimeout;
    } catch (...) {
    }
    // Reached by errors of other types, swallowed above so that the test itself does not throw.
    return false;
}

} // namespace

ChatHubScreenState::ChatHubScreenState(QObject *parent) : ChatHubScreenState(app::appContainer(), parent) {}

ChatHubScreenState::ChatHubScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_hub(container.read(hub::hubNotificationsProvider)),
      m_channels(new ChatHubChannelModel(this)), m_invites(new ChatHubInviteModel(this))
{
    // FireImmediately can call applyChannels() during listen(), so the models have to exist
    // already; they are made in the initializer list.
    m_subs.push_back(m_container.listen(
        myChatChannelsProvider,
        [this](const state::AsyncValue<QList<ChatChannelSummary>> &value) { applyChannels(value); },
        state::ListenMode::FireImmediately));
    connect(m_hub.get(), &hub::HubCounters::changed, this, [this] { applyCounters(m_hub->counters()); });
    // The signal reports later changes only, so the counters already known are applied once by
    // hand.
    applyCounters(m_hub->counters());
    // Once the first frame is up, the counters read again.
    QTimer::singleShot(0, this,
                       [counters = m_hub] { async::fireAndForget([counters] { return counters->refresh(); }); });
}

ChatHubScreenState::~ChatHubScreenState() = default;

void ChatHubScreenState::applyChannels(const state::AsyncValue<QList<ChatChannelSummary>> &value)
{
    m_channelsLoading = value.isLoading();
    m_channelsError = value.error();
    // While a value carries no rows, the model keeps the earlier ones. m_hasList is set here and
    // not cleared again, which lets channelArea() tell a first load from a reload.
    if (const QList<ChatChannelSummary> *rows = value.valueOrNull()) {
        m_hasList = true;
        m_channels->setRows(*rows);
    }
    Q_EMIT channelsChanged();
}

void ChatHubScreenState::applyCounters(const hub::HubNotificationsState &counters)
{
    m_counters = counters;
    // The model is filled before countersChanged, so a handler sees counters and invitations that
    // agree.
    m_invites->setRows(counters.meetingInvites);
    Q_EMIT countersChanged();
}

ChatHubScreenState::ChannelArea ChatHubScreenState::channelArea() const
{
    // Loading and Error count only until a first list has come. If three channels are listed and a
    // reload fails, the area stays List and the three rows remain.
    if (!m_hasList) {
        if (m_channelsLoading)
            return ChannelArea::Loading;
        if (m_channelsError)
            return ChannelArea::Error;
    }
    return m_channels->rowCount() == 0 ? ChannelArea::Empty : ChannelArea::List;
}

QString ChatHubScreenState::channelsError() const
{
    // Filled whenever the last value held an error, even while the area still shows an older list.
    return m_channelsError ? channelsErrorMessage(m_channelsError) : QString();
}

QString ChatHubScreenState::channelsErrorMessage(const std::exception_ptr &error)
{
    // Time-outs get the hub's own wording; other errors go through the general mapping for users.
    if (isTimeout(error))
        return l10n::lookupAppLocalizations(QStringLiteral("ru")).chatHubChannelsTimeout();
    return supabaseErrorUserMessage(error);
}

QString ChatHubScreenState::branchLink(const QString &channelId, const QString &title)
{
    // Encoded as a URI component: only letters, digits and - _ . ! ~ * ' ( ) stay as they are.
    return app::AppRoutes::chatChannelPath(channelId) + QStringLiteral("?title=")
           + QString::fromLatin1(QUrl::toPercentEncoding(title, QByteArrayLiteral("!*'()")))
           + QStringLiteral("&branch=1");
}

void ChatHubScreenState::push(const QString &location)
{
    // Without a router for this object the call does nothing.
    if (router::Router *router = router::AppNavigation::routerOf(this)) {
        // The pushed page's result is not awaited, so the caller goes on at once.
        auto pushing = router->push(location);
        Q_UNUSED(pushing);
    }
}

void ChatHubScreenState::snackBar(const QString &text, int ms)
{
    // Without a root navigator the message is dropped.
    if (router::RootNavigator *navigator = router::AppNavigation::processRootNavigator())
        navigator->showSnackBar(text, std::chrono::milliseconds(ms));
}

std::optional<ChatChannelSummary> ChatHubScreenState::channel(const QString &channelId) const
{
    // Returns a copy, so callers may keep it across a wait while setRows() replaces the model's
    // rows.
    for (const ChatChannelSummary &c : m_channels->rows())
        if (c.id == channelId)
            return c;
    return std::nullopt;
}

// ---- the channel list ---------------------------------------------------------------------------

void ChatHubScreenState::refreshChannels()
{
    // Only marks the list as stale; the fresh rows arrive through the listener set up in the
    // constructor.
    m_container.invalidate(myChatChannelsProvider);
}

void ChatHubScreenState::pullRefreshChannels()
{
    if (m_pullRefreshing)
        return;
    // Set before the coroutine starts, so a second pull in the same turn is refused.
    m_pullRefreshing = true;
    Q_EMIT pullRefreshingChanged();
    async::fireAndForgetOn(this, &ChatHubScreenState::pullRefresh);
}

QCoro::Task<void> ChatHubScreenState::pullRefresh()
{
    QPointer<ChatHubScreenState> self(this);
    // The closure below works through this pointer and not through `this`, so its wait does not
    // depend on the screen state being alive.
    state::ProviderContainer *container = &m_container;
    container->invalidate(myChatChannelsProvider);
    try {
        // Twenty seconds without an answer close the indicator quietly; the list's own state shows
        // how the reload ends.
        auto waiting = async::awaitWithin(
            [container]() -> QCoro::Task<void> {
                // Read only to learn when the reload has ended; the rows reach the model through
                // the listener.
                auto reading = container->readFuture(myChatChannelsProvider);
                const QList<ChatChannelSummary> rows = co_await std::move(reading);
                Q_UNUSED(rows);
            },
            kPullBound);
        co_await std::move(waiting);
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("pull-to-refresh: ") + errorText(e);
    }
    if (!self)
        co_return;
    // Reached after an answer, a time-out and a caught failure alike, so the indicator closes in
    // each case.
    m_pullRefreshing = false;
    Q_EMIT pullRefreshingChanged();
    Q_EMIT operationFinished();
}

void ChatHubScreenState::openGeneralChat()
{
    push(QStringLiteral("/chat/channel"));
}

void ChatHubScreenState::openChannel(const QString &channelId)
{
    const std::optional<ChatChannelSummary> c = channel(channelId);
    // An id no longer in the list, for instance after a reload, does nothing.
    if (!c)
        return;
    if (c->isDirect()) {
        QPointer<ChatHubScreenState> self(this);
        // The row is copied into the closure, since the model may get new rows before the
        // coroutine is done.
        const ChatChannelSummary direct = *c;
        async::fireAndForget([self, direct]() -> QCoro::Task<void> {
            if (self)
                co_await self->openDirect(direct);
        });
        return;
    }
    // A group opens under its own id, while a direct chat opens through one of its branches.
    push(app::AppRoutes::chatChannelPath(c->id));
}

void ChatHubScreenState::openTopics(const QString &channelId)
{
    const std::optional<ChatChannelSummary> c = channel(channelId);
    // Only direct chats have the topics page; for a group or an unknown id nothing happens.
    if (c && c->isDirect())
        push(app::AppRoutes::directChatPath(c->id, c->listTitle()));
}

QCoro::Task<void> ChatHubScreenState::openDirect(ChatChannelSummary direct)
{
    QPointer<ChatHubScreenState> self(this);
    try {
        const ChatRepository repository = m_container.read(chatRepositoryProvider);
        // Gives the id of the chat's default branch, which has to be known before a link can be
        // built.
        auto ensuring = repository.ensureDefaultDirectBranch(direct.id);
        const QString branchId = co_await std::move(ensuring);
        if (!self)
            co_return;
        // The link carries the branch's id but the title of the direct chat itself.
        push(branchLink(branchId, direct.listTitle()));
    } catch (const std::exception &e) {
        if (self)
            snackBar(supabaseErrorUserMessage(e));
    }
    if (self)
        Q_EMIT operationFinished();
}

void ChatHubScreenState::confirmDeleteChannel(const QString &channelId)
{
    const std::optional<ChatChannelSummary> c = channel(channelId);
    if (!c)
        return;
    QPointer<ChatHubScreenState> self(this);
    // The dialog may stay open for long, so the text and the deletion use this copy and not the
    // row then in the list.
    const ChatChannelSummary target = *c;
    async::fireAndForget([self, target]() -> QCoro::Task<void> {
        if (self)
            co_await self->deleteChannel(target);
    });
}

QCoro::Task<void> ChatHubScreenState::deleteChannel(ChatChannelSummary target)
{
    QPointer<ChatHubScreenState> self(this);
    router::RootNavigator *navigator = router::AppNavigation::processRootNavigator();
    // Without a navigator nobody can be asked, so nothing is deleted and operationFinished is not
    // sent.
    if (!navigator)
        co_return;
    const l10n::AppLocalizations &t = l10n::lookupAppLocalizations(QStringLiteral("ru"));
    router::DialogSpec spec;
    spec.title = t.chatHubDeleteTitle();
    spec.text = target.isDirect() ? t.chatHubDeleteDirectText(target.listTitle())
                                  : t.chatHubDeleteGroupText(target.listTitle());
    spec.actions = {{t.chatHubCancel(), false, false}, {t.chatHubDelete(), true, true}};
    auto asking = navigator->showDialog(spec);
    const QVariant answer = co_await std::move(asking);
    if (!self)
        co_return;
    // Deletion needs an answer that is a bool and true; any other value, an invalid one included,
    // leaves the channel alone.
    if (answer.metaType().id() == QMetaType::Bool && answer.toBool()) {
        try {
            const ChatRepository repository = m_container.read(chatRepositoryProvider);
            auto deleting = repository.deleteOwnedChannel(target.id);
            co_await std::move(deleting);
            if (!self)
                co_return;
            // The row leaves the list only with the reload, so a refused deletion needs nothing
            // restored.
            refreshChannels();
        } catch (const std::exception &e) {
            if (self)
                snackBar(supabaseErrorUserMessage(e));
        }
    }
    // Sent after a cancelled dialog and a failed deletion too.
    if (self)
        Q_EMIT operationFinished();
}

// ---- direct chats and groups --------------------------------------------------------------------

QVariantList ChatHubScreenState::directChats() const
{
    QVariantList out;
    for (const ChatChannelSummary &c : m_channels->rows())
        if (c.isDirect())
            out.append(QVariantMap{{QStringLiteral("channelId"), c.id}, {QStringLiteral("title"), c.listTitle()}});
    return out;
}

void ChatHubScreenState::openDirectChatList()
{
    QList<ChatChannelSummary> direct;
    for (const ChatChannelSummary &c : m_channels->rows())
        if (c.isDirect())
            direct.append(c);
    // The count of direct chats picks the way: none starts the choice of a person, one is opened
    // at once, and two or more ask QML to show directChats().
    if (direct.isEmpty()) {
        startDirectChat();
        return;
    }
    if (direct.size() == 1) {
        openChannel(direct.first().id);
        return;
    }
    Q_EMIT directChatsRequested();
}

bool ChatHubScreenState::pickerAvailable()
{
    const auto api = m_container.read(voice_calls::voiceCallsApiClientProvider);
    const auto session = m_container.read(voice_calls::voiceCallActiveSessionProvider);
    // A missing session gives no backend and so an empty token, which counts as unavailable.
    voice_calls::VoiceCallBackend *backend = session ? session->backend() : nullptr;
    const QString token = backend ? backend->accessToken() : QString();
    if (api && !token.isEmpty())
        return true;
    // The check itself tells the user, so callers need no message of their own when it returns
    // false.
    snackBar(l10n::lookupAppLocalizations(QStringLiteral("ru")).chatHubApiUnavailable());
    return false;
}

void ChatHubScreenState::startDirectChat()
{
    if (pickerAvailable())
        Q_EMIT peerPickerRequested();
}

void ChatHubScreenState::openDirectChatWith(const QString &userId, const QString &label)
{
    // Trimming serves this test only; the id is passed on as given.
    if (userId.trimmed().isEmpty())
        return;
    QPointer<ChatHubScreenState> self(this);
    async::fireAndForget([self, userId, label]() -> QCoro::Task<void> {
        if (self)
            co_await self->createDirect(userId, label);
    });
}

QCoro::Task<void> ChatHubScreenState::createDirect(QString userId, QString label)
{
    QPointer<ChatHubScreenState> self(this);
    try {
        const ChatRepository repository = m_container.read(chatRepositoryProvider);
        // Read at the moment of creation, so the call gets the display-name mode now in force.
        const lirrel::LirrelDisplayNameMode mode =
            m_container.read(lirrel::lirrelDisplayNameModeProvider)->displayNameMode();
        auto opening = repository.createOrOpenDirect(mode, label, userId);
        const QString directId = co_await std::move(opening);
        if (!self)
            co_return;
        // The chat exists from here on. Refreshing before the branch is ensured lets it appear in
        // the list even if the next step fails.
        refreshChannels();
        auto ensuring = repository.ensureDefaultDirectBranch(directId);
        const QString branchId = co_await std::move(ensuring);
        // Each wait needs its own check: the screen state may go away during the second one as
        // well.
        if (!self)
            co_return;
        push(branchLink(branchId, label));
    } catch (const std::exception &e) {
        if (self)
            snackBar(supabaseErrorUserMessage(e));
    }
    if (self)
        Q_EMIT operationFinished();
}

void ChatHubScreenState::startGroupChat(const QString &title)
{
    // Without a picker the empty member list goes to createGroupChat(), which creates nothing and
    // asks for members.
    if (pickerAvailable())
        Q_EMIT memberPickerRequested(title);
    else
        createGroupChat({}, title);
}

void ChatHubScreenState::createGroupChat(const QStringList &memberIds, const QString &title)
{
    // The one guard against a group without members, for calls from QML and from startGroupChat()
    // alike.
    if (memberIds.isEmpty()) {
        snackBar(l10n::lookupAppLocalizations(QStringLiteral("ru")).chatHubChooseMembers());
        return;
    }
    QPointer<ChatHubScreenState> self(this);
    async::fireAndForget([self, memberIds, title]() -> QCoro::Task<void> {
        if (self)
            co_await self->createGroup(memberIds, title);
    });
}

QCoro::Task<void> ChatHubScreenState::createGroup(QStringList memberIds, QString title)
{
    QPointer<ChatHubScreenState> self(this);
    try {
        const ChatRepository repository = m_container.read(chatRepositoryProvider);
        auto creating = repository.createGroupChannel(memberIds, title);
        const QString channelId = co_await std::move(creating);
        if (!self)
            co_return;
        refreshChannels();
        // The new id is used directly, so opening the group does not wait for the refreshed list.
        push(app::AppRoutes::chatChannelPath(channelId));
    } catch (const std::exception &e) {
        if (self)
            snackBar(supabaseErrorUserMessage(e));
    }
    if (self)
        Q_EMIT operationFinished();
}

// ---- calls and meetings -------------------------------------------------------------------------

void ChatHubScreenState::openCalls()
{
    // A ringing call takes precedence over the contacts page.
    if (m_counters.ringingCallId)
        presentRingingCall();
    else
        push(QStringLiteral("/voice/contacts"));
}

void ChatHubScreenState::openMeetings()
{
    // Exactly one invitation opens its own booking; with none or several the list of meetings is
    // shown.
    if (m_counters.meetingInvites.size() == 1)
        openInvite(m_counters.meetingInvites.first().bookingId);
    else
        push(QStringLiteral("/meetings"));
}

void ChatHubScreenState::openInvite(const QString &bookingId)
{
    // An empty id would give a path that names no booking.
    if (!bookingId.isEmpty())
        push(app::AppRoutes::meetingBookingPath(bookingId));
}

void ChatHubScreenState::presentRingingCall()
{
    const QString id = ringingCallId();
    if (id.isEmpty())
        return;
    const auto pipeline = m_container.read(voice_calls::incomingCallPipelineProvider);
    // The closure holds the pipeline weakly, so a queued start does not keep it alive; the lock
    // then holds it until present() ends. `this` is not captured, so the presentation does not
    // depend on the hub staying open.
    std::weak_ptr<voice_calls::IncomingCallPipeline> weak = pipeline;
    async::fireAndForget(
        [weak, id]() -> QCoro::Task<void> {
            if (const auto p = weak.lock())
                co_await p->presenter().present(id);
        },
        [](std::exception_ptr e) {
            qCWarning(lcVoiceIncoming).noquote() << QStringLiteral("present: ") + errorText(e);
        });
}

void ChatHubScreenState::acceptRingingCall()
{
    const QString id = ringingCallId();
    // Accepting and rejecting share one flag, so a rejection is also refused while an acceptance
    // runs.
    if (id.isEmpty() || m_answering)
        return;
    QPointer<ChatHubScreenState> self(this);
    async::fireAndForget([self, id]() -> QCoro::Task<void> {
        if (self)
            co_await self->answer(id, true);
    });
}

void ChatHubScreenState::rejectRingingCall()
{
    const QString id = ringingCallId();
    if (id.isEmpty() || m_answering)
        return;
    QPointer<ChatHubScreenState> self(this);
    async::fireAndForget([self, id]() -> QCoro::Task<void> {
        if (self)
            co_await self->answer(id, false);
    });
}

QCoro::Task<void> ChatHubScreenState::answer(QString callId, bool accept)
{
    QPointer<ChatHubScreenState> self(this);
    // One answer at a time: a second press while one runs does nothing.
    m_answering = true;
    Q_EMIT answeringChanged();
    // The shared pointer stays in the coroutine frame and keeps the pipeline alive until the
    // answer is through.
    const auto pipeline = m_container.read(voice_calls::incomingCallPipelineProvider);
    try {
        if (accept)
            co_await pipeline->launch().acceptCallById(callId);
        else
            co_await pipeline->launch().rejectCallById(callId);
    } catch (const std::exception &e) {
        // A failed answer is only logged; the code below still frees the buttons for another try.
        qCWarning(lcVoiceIncoming).noquote() << QStringLiteral("hub answer: ") + errorText(e);
    }
    if (!self)
        co_return;
    // Reset before operationFinished, so a handler of that signal finds the hub ready for the next
    // answer.
    m_answering = false;
    Q_EMIT answeringChanged();
    Q_EMIT operationFinished();
}

} // namespace verta::chat
