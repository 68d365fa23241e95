/*
 * Carries out a request to call a member or to open a direct chat, and reports failures as snack
 * bars. The two invokable entry points only start a detached coroutine. Each coroutine holds the
 * screen through a QPointer, since the screen can be destroyed while a network answer or an open
 * page is awaited, and tests that pointer again before touching the object. Providers are read
 * from the container before the first wait. A call runs through startCall, placeCall and
 * placedCallFromAnswer to the page push, with callingUserId set along the way.
 */
#include "screens/voice_contacts/controllers/voice_contacts_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "features/chat/data/chat_providers.h"
#include "features/chat/data/chat_repository.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "features/voice_calls/ui/controllers/voice_user_search_state.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/router/app_navigation.h"
#include "platform/state/app_container.h"

#include <QUrl>

namespace verta::voice_calls {

namespace {

// Gives ids and flags one text form whatever JSON type carries them: 42 becomes "42" and true
// becomes "true". Null, missing values, arrays and objects give an empty string, which the callers
// treat as absent.
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

void snackBar(const QString &text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    if (router::RootNavigator *navigator = router::AppNavigation::processRootNavigator())
        navigator->showSnackBar(text, duration);
}

} // namespace

PlacedCall placedCallFromAnswer(const QJsonObject &answer, const QString &memberId)
{
    PlacedCall placed;
    const QJsonValue call = answer.value(QStringLiteral("call"));
    const QJsonObject callMap = call.toObject();
    // A `call` map without a usable id falls through to `call_id`, so {"call": {}, "call_id": 7}
    // still yields "7".
    if (call.isObject() && !textOf(callMap.value(QStringLiteral("id"))).isEmpty())
        placed.callId = textOf(callMap.value(QStringLiteral("id")));
    else
        placed.callId = textOf(answer.value(QStringLiteral("call_id")));
    placed.livekitUrl = textOf(answer.value(QStringLiteral("livekit_url")));
    placed.token = textOf(answer.value(QStringLiteral("token")));
    // An answer lacking one of the three is rejected as a whole, before placeCall announces or
    // opens anything.
    if (placed.callId.isEmpty() || placed.livekitUrl.isEmpty() || placed.token.isEmpty())
        throw StateError(QStringLiteral("invalid_response"));
    // Only a JSON true counts for `is_caller`; 1 or "true" does not. The test for an empty
    // memberId keeps an unknown own id from matching an absent `caller_id`, as both would read as
    // empty strings.
    placed.isCaller = answer.value(QStringLiteral("is_caller")) == QJsonValue(true)
                      || (!memberId.isEmpty() && textOf(callMap.value(QStringLiteral("caller_id"))) == memberId);
    placed.joinedExisting = answer.value(QStringLiteral("joined_existing")) == QJsonValue(true);
    return placed;
}

VoiceContactsScreenState::VoiceContactsScreenState(QObject *parent)
    : VoiceContactsScreenState(app::appContainer(), parent)
{
}

// Keeps a reference to the container, which therefore has to outlive this object.
VoiceContactsScreenState::VoiceContactsScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_search(new VoiceUserSearchState(container, this))
{
    connect(m_search, &VoiceUserSearchState::searchFailed, this, [](const QString &text) { snackBar(text); });
}

VoiceContactsScreenState::~VoiceContactsScreenState() = default;

void VoiceContactsScreenState::setCallingUserId(const QString &id)
{
    if (m_callingUserId == id)
        return;
    m_callingUserId = id;
    Q_EMIT callingUserIdChanged();
}

void VoiceContactsScreenState::startCall(const QString &userId, const QString &name, bool video)
{
    // The lambda is not a coroutine itself: placeCall takes its arguments by value, so they are
    // copied into the coroutine's own frame and outlast both the lambda and the caller's
    // references.
    async::fireAndForget([self = QPointer(this), userId, name, video] { return placeCall(self, userId, name, video); });
}

void VoiceContactsScreenState::openDirectChat(const QString &userId, const QString &name)
{
    async::fireAndForget([self = QPointer(this), userId, name] { return openChat(self, userId, name); });
}

QCoro::Task<void> VoiceContactsScreenState::placeCall(QPointer<VoiceContactsScreenState> self, QString userId,
                                                      QString name, bool video)
{
    if (!self)
        co_return;
    const auto api = self->m_container.read(voiceCallsApiClientProvider);
    const auto session = self->m_container.read(voiceCallActiveSessionProvider);
    VoiceCallBackend *backend = session ? session->backend() : nullptr;
    const QString token = backend ? backend->accessToken() : QString();
    const QString own = backend ? backend->memberId() : QString();
    // Ends the attempt before callingUserId is set, so nothing has to be undone.
    if (!api || token.isEmpty())
        co_return;
    self->setCallingUserId(userId);
    try {
        auto starting = api->startCall(token, userId, video);
        const QJsonObject answer = co_await std::move(starting);
        const QJsonValue push = answer.value(QStringLiteral("callee_push"));
        // Logged before the liveness test below because it uses no member. {"sent": true} without
        // a reason logs "callee_push sent=true reason=ok".
        if (push.isObject()) {
            const QJsonObject p = push.toObject();
            const QString reason = textOf(p.value(QStringLiteral("reason")));
            qCInfo(lcVoiceCall).noquote() << QStringLiteral("callee_push sent=")
                                                 + textOf(p.value(QStringLiteral("sent"))) + QStringLiteral(" reason=")
                                                 + (reason.isEmpty() ? QStringLiteral("ok") : reason);
        }
        if (!self)
            co_return;
        const PlacedCall placed = placedCallFromAnswer(answer, own);
        if (placed.joinedExisting)
            snackBar(placed.isCaller ? QStringLiteral("Продолжаем звонок…")
                                     : QStringLiteral("Входящий звонок — подключаем вас к разговору."),
                     std::chrono::seconds(3));
        router::RootNavigator *navigator = router::AppNavigation::processRootNavigator();
        // Waiting for the pushed page is what keeps callingUserId set during the call. Without a
        // navigator control goes straight to the reset at the end.
        if (navigator) {
            const QVariantMap arguments{
                {QStringLiteral("callId"), placed.callId}, {QStringLiteral("livekitUrl"), placed.livekitUrl},
                {QStringLiteral("token"), placed.token},   {QStringLiteral("isCaller"), placed.isCaller},
                {QStringLiteral("peerLabel"), name},       {QStringLiteral("isVideo"), video}};
            QString screen = QStringLiteral("VoiceCallScreen");
            auto page = navigator->pushPage(screen, arguments);
            co_await std::move(page);
        }
    } catch (const std::exception &e) {
        if (self)
            snackBar(userFacingErrorMessage(e));
    }
    // Success and failure both arrive here, so the call buttons come back in either case.
    if (self)
        self->setCallingUserId(QString());
}

QCoro::Task<void> VoiceContactsScreenState::openChat(QPointer<VoiceContactsScreenState> self, QString userId,
                                                     QString name)
{
    if (!self)
        co_return;
    try {
        const chat::ChatRepository repository = self->m_container.read(chat::chatRepositoryProvider);
        const lirrel::LirrelDisplayNameMode mode =
            self->m_container.read(lirrel::lirrelDisplayNameModeProvider)->displayNameMode();
        auto opening = repository.createOrOpenDirect(mode, name, userId);
        const QString directId = co_await std::move(opening);
        if (!self)
            co_return;
        auto branching = repository.ensureDefaultDirectBranch(directId);
        const QString branchId = co_await std::move(branching);
        if (!self)
            co_return;
        // The name is percent-encoded so that its own characters cannot break the query: "A&B"
        // becomes "A%26B" instead of ending the title at "A". The encoded text is pure ASCII, so
        // the Latin-1 conversion loses nothing.
        const QString location = app::AppRoutes::chatChannelPath(branchId) + QStringLiteral("?title=")
                                 + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral("&branch=1");
        if (router::Router *router = router::AppNavigation::routerOf(self)) {
            // Unlike the call page in placeCall, nothing waits on this push, so the coroutine ends
            // once navigation has been started.
            auto pushing = router->push(location);
            Q_UNUSED(pushing);
        }
    } catch (const std::exception &e) {
        if (self)
            snackBar(supabaseErrorUserMessage(e));
    }
}

} // namespace verta::voice_calls
