/*
 * Takes a channel screen from its route properties to a loaded timeline. The setters for the
 * channel and the branch flag queue a load; it takes a new generation number, resolves the
 * channel, peer and title, then hands the id to the timeline. The timeline's status comes back
 * through syncTimeline(), which ends the load as Ready or Error. Coroutines keep a QPointer to the
 * object and test it before touching members after a wait, because the screen can go while a
 * request is pending. Sends, calls and label refreshes run beside the load and do not take part in
 * its generation count.
 */
#include "screens/chat/controllers/chat_channel_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "core/locale/app_locale_controller.h"
#include "core/push/hub_refresh_hook.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_providers.h"
#include "features/lirrel/data/lirrel_providers.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/router/app_navigation.h"
#include "platform/router/root_navigator.h"
#include "platform/router/route_location.h"
#include "platform/state/app_container.h"

#include <QTimer>
#include <chrono>

namespace verta::chat {

using namespace std::chrono_literals;

namespace {

const QString kChannelMissing = QStringLiteral("channel_missing");
const QString kLoadFailed = QStringLiteral("load_failed:");
// Begins with kLoadFailed, so errorMessage() has to compare with this whole code before it tests
// the prefix.
const QString kLoadTimedOut = QStringLiteral("load_failed:timeout");

// Tests the pointer before calling through the member pointer. The parameters are taken by value,
// so they live in the coroutine's frame for as long as the steps run.
QCoro::Task<void> runLoad(QPointer<ChatChannelScreenState> self, quint64 generation,
                          QCoro::Task<void> (ChatChannelScreenState::*steps)(quint64))
{
    if (!self)
        co_return;
    auto task = ((*self).*steps)(generation);
    co_await std::move(task);
}

} // namespace

ChatChannelScreenState::ChatChannelScreenState(QObject *parent) : ChatChannelScreenState(app::appContainer(), parent) {}

// The timeline is built from m_repository, so the repository member must stay declared before it
// in the class. As a QObject child, the timeline is deleted with this object.
ChatChannelScreenState::ChatChannelScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_repository(container.read(chatRepositoryProvider)),
      m_activeChat(container.read(lirrel::lirrelActiveChatProvider)),
      m_locale(container.read(locale::appLocaleControllerProvider)),
      m_timeline(new ChatChannelTimeline(m_repository, this))
{
    connect(m_timeline, &ChatChannelTimeline::statusChanged, this, &ChatChannelScreenState::syncTimeline);
    // Titles and error texts are looked up when they are read, so a language change only has to
    // tell the bindings to read them again.
    if (m_locale)
        connect(m_locale.get(), &locale::AppLocaleController::changed, this, [this] {
            Q_EMIT titleChanged();
            Q_EMIT statusChanged();
        });
    m_lirrel = container.read(lirrel::lirrelDisplayNameModeProvider);
    // A new display-name mode changes only how the peer is named, so the label alone is fetched
    // and the loaded chat stays as it is. Without a peer there is nothing to rename.
    connect(m_lirrel.get(), &lirrel::LirrelSettings::displayNameModeChanged, this, [this] {
        if (!m_peerId.isEmpty())
            async::fireAndForgetOn(this, &ChatChannelScreenState::reloadPeerTitle);
    });
    // Queued here as well, because a general chat never gets a channel id and setChannelId() would
    // not start its load.
    scheduleLoad();
}

ChatChannelScreenState::~ChatChannelScreenState()
{
    // Closing any channel screen leaves no open chat, and the hub's counters read what was read
    // here.
    if (m_activeChat)
        m_activeChat->set(std::nullopt);
    push::refreshHubNotificationsFromPush(m_container);
}

// An empty id stands for the general chat. A change during a running load is fine: the queued load
// takes a new generation and the older one stops at its next check.
void ChatChannelScreenState::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    Q_EMIT channelIdChanged();
    scheduleLoad();
}

// Does not load again. Once a load has kept a title, shownTitle() returns that copy, so a new
// route title shows at once only while none is kept.
void ChatChannelScreenState::setRouteTitle(const QString &title)
{
    if (title == m_routeTitle)
        return;
    m_routeTitle = title;
    Q_EMIT routeTitleChanged();
    Q_EMIT titleChanged();
}

void ChatChannelScreenState::setHasTitle(bool on)
{
    if (on == m_hasTitle)
        return;
    m_hasTitle = on;
    Q_EMIT hasTitleChanged();
    Q_EMIT titleChanged();
}

// Loads again because the flag decides whether a direct channel is opened here or handed over to
// its default branch.
void ChatChannelScreenState::setIsBranch(bool on)
{
    if (on == m_isBranch)
        return;
    m_isBranch = on;
    Q_EMIT isBranchChanged();
    scheduleLoad();
}

void ChatChannelScreenState::setShown(bool on)
{
    if (on == m_shown)
        return;
    m_shown = on;
    m_timeline->setMarkReadLive(on);
    updateActiveChat();
    // Back on screen: what came meanwhile is read now.
    if (on && m_status == Status::Ready && m_timeline->messages()->count() > 0) {
        const ChatRepository repository = m_repository;
        const QString conversation = m_timeline->conversationId();
        const QString last = m_timeline->messages()->rows().last().message.id;
        async::fireAndForget(
            [repository, conversation, last] { return repository.markChannelRead(conversation, last); });
    }
    Q_EMIT shownChanged();
}

// Clears the record only while it still names this conversation. If this screen shows c1 and
// another has already set c2, hiding this one leaves c2 in place.
void ChatChannelScreenState::updateActiveChat()
{
    if (!m_activeChat)
        return;
    if (m_shown && m_status == Status::Ready)
        m_activeChat->set(m_timeline->conversationId());
    else if (m_activeChat->channelId() == m_timeline->conversationId())
        m_activeChat->set(std::nullopt);
}

QString ChatChannelScreenState::errorMessage() const
{
    if (m_errorCode.isEmpty())
        return {};
    if (m_errorCode == kChannelMissing) {
        const QString code = m_locale ? m_locale->shownLanguageCode() : QStringLiteral("ru");
        return l10n::lookupAppLocalizations(code).chatUnavailable();
    }
    // Only the whole load's bound gives the time-out text; a step that fails, over its own bound
    // too, reads as a failed request.
    if (m_errorCode == kLoadTimedOut)
        return QStringLiteral("Не удалось загрузить чат. Проверьте интернет и нажмите «Повторить».");
    // The two places that set a code with this prefix, load() and syncTimeline(), store
    // m_errorMessage just before it.
    if (m_errorCode.startsWith(kLoadFailed))
        return m_errorMessage;
    if (m_errorCode.contains(QLatin1String("timeout")))
        return QStringLiteral("Не удалось загрузить чат. Проверьте интернет и нажмите «Повторить».");
    return m_errorCode;
}

// A title kept by the load wins. Before that the peer's name comes first, then the route's title,
// which is returned even when empty because m_hasTitle tells a given empty title from none.
QString ChatChannelScreenState::shownTitle() const
{
    if (m_titleKept)
        return m_title;
    if (!m_peerName.trimmed().isEmpty())
        return m_peerName.trimmed();
    if (m_hasTitle)
        return m_routeTitle;
    const QString code = m_locale ? m_locale->shownLanguageCode() : QStringLiteral("ru");
    return l10n::lookupAppLocalizations(code).chatGeneral();
}

// The code defaults to empty, so going to Loading or Ready also drops the old error. A second
// error with another code still gets through the guard. The open-chat record is updated before the
// signal, so listeners find it already matching the new status.
void ChatChannelScreenState::setStatus(Status status, const QString &code)
{
    if (status == m_status && code == m_errorCode)
        return;
    m_status = status;
    m_errorCode = code;
    updateActiveChat();
    Q_EMIT statusChanged();
}

// Joins the changes of one event loop turn: setting channelId and isBranch together gives one
// load, which sees both values. The flag is cleared before the load starts, so a change made
// during it queues another.
void ChatChannelScreenState::scheduleLoad()
{
    if (m_loadQueued)
        return;
    m_loadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_loadQueued = false;
        async::fireAndForgetOn(this, &ChatChannelScreenState::load);
    });
}

void ChatChannelScreenState::retry()
{
    // Set at once, so the error is gone before the queued load begins.
    setStatus(Status::Loading);
    scheduleLoad();
}

QCoro::Task<void> ChatChannelScreenState::load()
{
    // Makes earlier loads stale: their remaining steps, their timers and their failures compare
    // against this number.
    const quint64 generation = ++m_generation;
    QPointer<ChatChannelScreenState> self(this);
    setStatus(Status::Loading);
    // The whole load, the timeline's part included, is bounded; a late result of an abandoned
    // load is ignored (its generation is gone).
    QTimer::singleShot(25s, this, [this, generation] {
        // Both tests are needed. If load 3 is Ready after 2 s, its timer still fires at 25 s with
        // generation 3 current, and only the status test keeps the chat from turning into an
        // error.
        if (generation == m_generation && m_status == Status::Loading)
            setStatus(Status::Error, kLoadTimedOut);
    });
    try {
        auto steps = runLoad(self, generation, &ChatChannelScreenState::loadSteps);
        co_await std::move(steps);
    } catch (const std::exception &e) {
        // The Loading test also keeps a failure that arrives after the 25 s bound from replacing
        // the time-out error.
        if (self && generation == m_generation && m_status == Status::Loading) {
            // Must be stored before setStatus(), whose signal makes the view read errorMessage().
            m_errorMessage = supabaseErrorUserMessage(e);
            setStatus(Status::Error, kLoadFailed + verta::errorText(e));
        }
    }
}

// Runs the requests in order; what they throw ends in load()'s handler. On success it returns with
// the status still Loading, and the timeline's answer finishes the load through syncTimeline().
QCoro::Task<void> ChatChannelScreenState::loadSteps(quint64 generation)
{
    QPointer<ChatChannelScreenState> self(this);
    const ChatRepository repository = m_repository;
    // Tests self first, since m_generation is read through `this`. It has to be called after each
    // wait, before a member is used.
    auto current = [&] { return self && generation == m_generation; };

    QString id = m_channelId;
    const bool general = id.isEmpty();
    if (general) {
        auto finding = async::valueWithin<std::optional<QString>>(
            [repository] { return repository.generalChannelId(); }, 10s, QStringLiteral("generalChannelId"));
        id = (co_await std::move(finding)).value_or(QString());
        if (!current())
            co_return;
    }
    // Covers a general chat that was not found and also a route id made of spaces, which is not
    // empty and so skipped the lookup above.
    if (id.trimmed().isEmpty()) {
        setStatus(Status::Error, kChannelMissing);
        co_return;
    }
    auto reading = async::valueWithin<std::optional<ChatChannelSummary>>(
        [repository, id] { return repository.getChannel(id); }, 8s, QStringLiteral("getChannel"));
    const std::optional<ChatChannelSummary> row = co_await std::move(reading);
    if (!current())
        co_return;
    // Read once, so the remaining steps agree even if the property changes during a wait.
    const bool branch = m_isBranch;
    if (row && row->channelType == u"direct" && !branch) {
        // Has no bound of its own; only the 25 s bound of the whole load covers it.
        auto preparing = repository.prepareChannelForMessaging(id);
        const QString branchId = co_await std::move(preparing);
        if (!current())
            co_return;
        const QString title = m_hasTitle ? m_routeTitle : row->title;
        // The title is encoded so that a "&" in it cannot begin another query parameter. The
        // status stays Loading, since the route is to be replaced; a screen that stays anyway gets
        // the time-out error.
        Q_EMIT replaceRequested(app::AppRoutes::chatChannelPath(branchId) + QStringLiteral("?title=")
                                + router::encodeQueryComponent(title) + QStringLiteral("&branch=1"));
        co_return;
    }

    m_memberId = repository.currentMemberId().value_or(QString());
    // A channel without a row is not an error: it goes on as a group, with the route's title or
    // the general name.
    m_channelKind = row && !row->channelType.isEmpty() ? row->channelType : QStringLiteral("group");
    // Collected in locals and written to the members after the last wait, so an overtaken load
    // leaves the current peer alone.
    QString peerId = m_peerId;
    QString peerName = m_peerName;
    m_directChannelId.clear();
    // The pair key names a peer only relative to the member's own id, so without that id the
    // lookup is skipped.
    if (branch && row && row->parentChannelId && !row->parentChannelId->isEmpty() && !m_memberId.isEmpty()) {
        const QString parentId = *row->parentChannelId;
        auto parentReading = async::valueWithin<std::optional<ChatChannelSummary>>(
            [repository, parentId] { return repository.getChannel(parentId); }, 6s, QStringLiteral("getChannel"));
        const std::optional<ChatChannelSummary> parent = co_await std::move(parentReading);
        if (!current())
            co_return;
        if (parent && parent->channelType == u"direct") {
            m_directChannelId = parentId;
            peerId = ChatRepository::peerIdFromPairKey(parent->directPairKey, m_memberId).value_or(QString());
            if (!peerId.isEmpty()) {
                const lirrel::LirrelDisplayNameMode mode = m_lirrel->displayNameMode();
                auto labelling = async::valueWithin<std::optional<QString>>(
                    [repository, peerId, mode] { return repository.profileLabel(peerId, mode); }, 6s,
                    QStringLiteral("profileLabel"));
                peerName = (co_await std::move(labelling)).value_or(QString());
                if (!current())
                    co_return;
            }
        }
    }

    // The title rule: the peer's name, else the route's title, else the stored title of a
    // channel opened by id; else the general chat's name.
    m_peerId = peerId;
    m_peerName = peerName;
    if (!peerName.trimmed().isEmpty()) {
        m_title = peerName.trimmed();
        m_titleKept = true;
    } else if (m_hasTitle) {
        m_title = m_routeTitle;
        // The general chat's stored title is passed over, so that its name comes from the
        // translations.
        m_titleKept = true;
    } else if (!general && row && !row->title.isEmpty()) {
        m_title = row->title;
        m_titleKept = true;
    } else {
        // With nothing kept, shownTitle() looks the general name up on each read and so follows
        // the language.
        m_titleKept = false;
    }
    Q_EMIT titleChanged();

    // After retry() the timeline usually has this id already, so it is told to read again.
    if (m_timeline->channelId() == id)
        m_timeline->reload();
    else
        m_timeline->setChannelId(id);
}

// Only a load in progress can become Ready or Error here. Later moves between List and Empty just
// bring the open-chat record up to date, and a later timeline error leaves a Ready chat on screen.
void ChatChannelScreenState::syncTimeline()
{
    switch (m_timeline->status()) {
    case ChatChannelTimeline::Status::List:
    case ChatChannelTimeline::Status::Empty:
        if (m_status == Status::Loading)
            setStatus(Status::Ready);
        else
            updateActiveChat();
        break;
    case ChatChannelTimeline::Status::Error:
        if (m_status == Status::Loading) {
            m_errorMessage = m_timeline->errorMessage();
            setStatus(Status::Error, kLoadFailed + m_timeline->errorText());
        }
        break;
    case ChatChannelTimeline::Status::Idle:
    case ChatChannelTimeline::Status::Loading: break;
    }
}

// Works without touching the status: when the label cannot be read, the failure is logged and the
// old title stays.
QCoro::Task<void> ChatChannelScreenState::reloadPeerTitle()
{
    QPointer<ChatChannelScreenState> self(this);
    const ChatRepository repository = m_repository;
    const QString peerId = m_peerId;
    const lirrel::LirrelDisplayNameMode mode = m_lirrel->displayNameMode();
    std::optional<QString> label;
    try {
        auto labelling = async::valueWithin<std::optional<QString>>(
            [repository, peerId, mode] { return repository.profileLabel(peerId, mode); }, 6s,
            QStringLiteral("profileLabel"));
        label = co_await std::move(labelling);
    } catch (const std::exception &e) {
        qCWarning(lcChat).noquote() << QStringLiteral("peer label: ") + verta::errorText(e);
        co_return;
    }
    // A load may have changed the peer during the wait; a label asked for peer A must not name
    // peer B.
    if (!self || !label || label->trimmed().isEmpty() || peerId != m_peerId)
        co_return;
    m_peerName = label->trimmed();
    m_title = m_peerName;
    m_titleKept = true;
    Q_EMIT titleChanged();
}

// A count and not a flag, because sends can overlap. With two under way it goes 1, 2, 1, 0, and
// the signal comes only at the first and last change.
void ChatChannelScreenState::setSending(int delta)
{
    const bool before = sending();
    m_sending += delta;
    if (before != sending())
        Q_EMIT sendingChanged();
}

// True means the text was accepted, not delivered; the outcome comes later by signal. The count is
// raised before the coroutine starts, so sending() already holds when this returns.
bool ChatChannelScreenState::send(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_status != Status::Ready || m_timeline->conversationId().isEmpty())
        return false;
    setSending(1);
    async::fireAndForgetWith(this, &ChatChannelScreenState::sendText, trimmed);
    return true;
}

QCoro::Task<void> ChatChannelScreenState::sendText(QString text)
{
    QPointer<ChatChannelScreenState> self(this);
    const ChatRepository repository = m_repository;
    // Read before the wait, so the text goes to the chat it was written in.
    const QString conversation = m_timeline->conversationId();
    std::optional<QString> failure;
    try {
        auto sending = repository.sendMessage(conversation, text);
        co_await std::move(sending);
    } catch (const std::exception &e) {
        failure = supabaseErrorUserMessage(e);
        qCWarning(lcChat).noquote() << QStringLiteral("send: ") + verta::errorText(e);
    }
    if (!self)
        co_return;
    // Balances the increment in send() on success and failure alike, and comes before the outcome
    // signals so their handlers see the new count.
    setSending(-1);
    if (failure)
        Q_EMIT sendFailed(text, *failure);
    else
        m_timeline->refreshMarks(); // a failure there is logged; the message stays sent
    Q_EMIT sendFinished();
}

void ChatChannelScreenState::openTopics()
{
    // Filled by the load only for a branch whose parent is a direct chat; elsewhere the button
    // does nothing.
    if (!m_directChannelId.isEmpty())
        Q_EMIT openRequested(app::AppRoutes::directChatPath(m_directChannelId, shownTitle()));
}

void ChatChannelScreenState::placeCall(bool video)
{
    const QString callee = m_peerId.trimmed();
    // No peer means there is no single person to call. The view lets the member choose and answers
    // with callMember().
    if (callee.isEmpty()) {
        Q_EMIT calleeRequested(video);
        return;
    }
    const QString callTitle = m_peerName.trimmed();
    async::fireAndForgetWith(this, &ChatChannelScreenState::startCall, callee, callTitle, video);
}

void ChatChannelScreenState::callMember(const QString &calleeId, bool video)
{
    const QString callee = calleeId.trimmed();
    if (callee.isEmpty())
        return;
    // The empty title makes startCall() label the call with the screen's title.
    async::fireAndForgetWith(this, &ChatChannelScreenState::startCall, callee, QString(), video);
}

QCoro::Task<void> ChatChannelScreenState::startCall(QString callee, QString callTitle, bool video)
{
    QPointer<ChatChannelScreenState> self(this);
    // Holding the shared pointer keeps the client alive through the wait.
    const std::shared_ptr<const voice_calls::VoiceCallsApiClient> api =
        m_container.read(voice_calls::voiceCallsApiClientProvider);
    const std::optional<QString> token = m_repository.currentAccessToken();
    if (!api || !token)
        co_return;
    try {
        auto starting = api->startCall(*token, callee, video);
        const QJsonObject answer = co_await std::move(starting);
        if (!self)
            co_return;
        // Missing keys or wrong types in the answer become empty strings in this chain, so the
        // test below catches them and no call page opens.
        const QString callId = answer.value(QLatin1String("call")).toObject().value(QLatin1String("id")).toString();
        const QString url = answer.value(QLatin1String("livekit_url")).toString();
        // The token for the call's room, not the access token that authorised the request.
        const QString roomToken = answer.value(QLatin1String("token")).toString();
        if (callId.isEmpty() || url.isEmpty() || roomToken.isEmpty())
            co_return;
        router::RootNavigator *navigator = router::AppNavigation::processRootNavigator();
        auto page = navigator->pushPage(QStringLiteral("VoiceCallScreen"),
                                        {{QStringLiteral("callId"), callId},
                                         {QStringLiteral("livekitUrl"), url},
                                         {QStringLiteral("token"), roomToken},
                                         {QStringLiteral("isCaller"), true},
                                         {QStringLiteral("peerLabel"), callTitle.isEmpty() ? shownTitle() : callTitle},
                                         {QStringLiteral("isVideo"), video}});
        co_await std::move(page);
    } catch (const std::exception &e) {
        if (self)
            Q_EMIT snackBarRequested(supabaseErrorUserMessage(e));
    }
}

} // namespace verta::chat
