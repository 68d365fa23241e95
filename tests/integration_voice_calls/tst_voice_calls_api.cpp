#include <QtTest>

#include "await_task.h"
#include "calls_fixture.h"
#include "core/network/network_providers.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/errors/errors.h"
#include "platform/state/provider_container.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::voice_calls;
using namespace verta::testing;

namespace {

// Turns the outcome of a call into one string: the message of an AppException as it stands, any
// other std::exception with the prefix "other: ", and "no failure" when nothing was thrown. An
// exception of the wrong type or an unexpected success therefore shows up as a text mismatch that
// names what happened.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// Reads the claims of a JWT without checking its signature: "header.claims.signature" is split at
// the dots and the middle part decoded. Any other number of parts gives an empty object, so a
// malformed token makes the caller's comparisons fail on empty strings.
QJsonObject tokenClaims(const QString &token)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return {};
    // JWT parts use the URL alphabet of base64 ('-' and '_' for '+' and '/'), which the default
    // decoding would not read correctly.
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding)).object();
}

// Builds a canned answer for POST requests under a path prefix. The method is fixed here because
// the calls operations all post; searchUsersAnswers() changes it to GET before setting the fault.
standin::Fault answerFault(const QString &pathPrefix, int status, const QByteArray &body = {})
{
    standin::Fault f;
    f.method = "POST";
    f.pathPrefix = pathPrefix;
    f.status = status;
    f.body = body;
    return f;
}

} // namespace

// The calls API client against the stand-in's calls API: every operation's request, its success
// and the texts of its failures.
class TstVoiceCallsApi : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    // Both sessions are opened once in initTestCase() and shared by all tests; tests only read
    // their access tokens.
    std::unique_ptr<supabase::SupabaseClient> m_alexey;
    std::unique_ptr<supabase::SupabaseClient> m_maria;

    VoiceCallsApiClient api() const
    {
        // A new client for each use, so no test depends on state left in an earlier one. The added
        // slashes must be trimmed by the client, or the paths compared below would not match.
        return VoiceCallsApiClient(m_standin.siteUrl() + QString(2, QLatin1Char(0x2f)) /* two trailing slashes */);
    }
    QString alexey() const { return CallsStandin::tokenOf(*m_alexey); }
    QString maria() const { return CallsStandin::tokenOf(*m_maria); }
    // Counts below "/api/" and not just "/api/calls/v1", because the contact search goes to
    // "/api/meetings/v1/users" and must be counted too.
    int callsRequests() const { return int(m_standin.server().requests({}, QStringLiteral("/api/")).size()); }

private Q_SLOTS:
    // The server must be up before the members can sign in, and the reset comes before the sign-in
    // so that it cannot undo it.
    void initTestCase()
    {
        m_standin.start(this);
        m_standin.reset();
        m_alexey = m_standin.signedIn(kAlexey);
        m_maria = m_standin.signedIn(kMaria);
    }

    // QtTest runs this before each test function and before each row of a data-driven one.
    // Profiles are not restored here, so a test that changes one has to put it back itself.
    void init()
    {
        m_standin.server().clearFaults();
        m_standin.rest().setRows(QStringLiteral("voice_calls"), {});
        // Cleared last of the three, so the tests that count requests see just their own.
        m_standin.server().clearRequests();
        standin::MediaRoomSettings media;
        // Set again each time because the "media not configured" row of startCallFailures()
        // empties the media settings.
        media.url = QStringLiteral("ws://127.0.0.1:7880");
        m_standin.calls().setMediaRoom(media);
    }

    void baseUrlAndProvider()
    {
        // Despite the two slashes that api() appends, exactly one slash may stand between the site
        // and "/api".
        QCOMPARE(api().baseUrl(), m_standin.siteUrl() + QStringLiteral("/api/calls/v1"));
        // With an empty site address the provider gives a null client, so its readers have to
        // check for null before using it.
        state::ProviderContainer empty({network::siteApiBaseUrlProvider.overrideWithValue(QString())});
        QVERIFY(!empty.read(voiceCallsApiClientProvider));
        state::ProviderContainer set({network::siteApiBaseUrlProvider.overrideWithValue(m_standin.siteUrl())});
        QCOMPARE(set.read(voiceCallsApiClientProvider)->baseUrl(),
                 m_standin.siteUrl() + QStringLiteral("/api/calls/v1"));
    }

    void startCallRingsAndGrantsTheRoom()
    {
        const QJsonObject answer = await(api().startCall(alexey(), kMaria, true));
        const QJsonObject call = answer.value(QStringLiteral("call")).toObject();
        QCOMPARE(answer.value(QStringLiteral("is_caller")).toBool(), true);
        QCOMPARE(answer.value(QStringLiteral("joined_existing")).toBool(), false);
        QCOMPARE(answer.value(QStringLiteral("livekit_url")).toString(), QStringLiteral("ws://127.0.0.1:7880"));
        QCOMPARE(call.value(QStringLiteral("caller_id")).toString(), kAlexey);
        QCOMPARE(m_standin.calls()
                     .call(call.value(QStringLiteral("id")).toString())
                     .value(QStringLiteral("state"))
                     .toString(),
                 QStringLiteral("ringing"));
        QCOMPARE(m_standin.calls()
                     .call(call.value(QStringLiteral("id")).toString())
                     .value(QStringLiteral("call_kind"))
                     .toString(),
                 QStringLiteral("video"));
        // The media token is bound to one member and one room: its subject is the caller, and the
        // room is "call-" followed by the call's id. A call with id 42 would have the room
        // "call-42".
        const QJsonObject claims = tokenClaims(answer.value(QStringLiteral("token")).toString());
        QCOMPARE(claims.value(QStringLiteral("sub")).toString(), kAlexey);
        QCOMPARE(claims.value(QStringLiteral("video")).toObject().value(QStringLiteral("room")).toString(),
                 QStringLiteral("call-") + call.value(QStringLiteral("id")).toString());

        const auto sent = m_standin.server().requests("POST", QStringLiteral("/api/calls/v1/start"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer ") + alexey().toLatin1());
        // The whole body is compared, so a field added to the request fails here as well as a
        // missing one.
        QCOMPARE(sent.first().json().toObject(),
                 (QJsonObject{{QStringLiteral("callee_id"), kMaria}, {QStringLiteral("video"), true}}));
    }

    // Two members calling each other must end in one call. Alexey's call is ringing when Maria
    // starts hers, so her client ends up in the first call as its callee, already accepted,
    // instead of ringing a second time.
    void startCallTowardsARingingPairJoinsThatCall()
    {
        const QJsonObject first = await(api().startCall(alexey(), kMaria, false));
        const QString id = first.value(QStringLiteral("call_id")).toString();
        const QJsonObject joined = await(api().startCall(maria(), kAlexey, false));
        QCOMPARE(joined.value(QStringLiteral("joined_existing")).toBool(), true);
        QCOMPARE(joined.value(QStringLiteral("is_caller")).toBool(), false);
        QCOMPARE(joined.value(QStringLiteral("state")).toString(), QStringLiteral("accepted"));
        // The grant must be Maria's own: the token of the member who started the call would let
        // her enter the room under the wrong identity.
        QCOMPARE(tokenClaims(joined.value(QStringLiteral("token")).toString()).value(QStringLiteral("sub")).toString(),
                 kMaria);
        QCOMPARE(m_standin.calls().call(id).value(QStringLiteral("state")).toString(), QStringLiteral("accepted"));
        // Joining is a second request by the client: one startCall() led to an accept posted for
        // the first call's id. The count must be exactly one, as a repeated accept would be
        // answered with a conflict.
        QCOMPARE(m_standin.server()
                     .requests("POST", QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/accept"))
                     .size(),
                 1);
    }

    void startCallFailures_data()
    {
        QTest::addColumn<QString>("callee");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<QByteArray>("faultBody");
        QTest::addColumn<bool>("mediaConfigured");
        QTest::addColumn<QString>("text");
        QTest::newRow("self") << kAlexey << 0 << QByteArray() << true
                              << QStringLiteral("Нельзя позвонить самому себе.");
        QTest::newRow("no profile") << kSergey << 0 << QByteArray() << true
                                    << QStringLiteral(
                                           "Этот контакт сейчас недоступен для звонков (настройки приватности).");
        QTest::newRow("media not configured")
            << kMaria << 0 << QByteArray() << false
            << QStringLiteral("Звонки временно недоступны. Обратитесь к администратору.");
        // The conflict names a ringing call but gives no id, so there is nothing to join and the
        // user is asked to wait. Without the error code, as in the next row, the text is more
        // general.
        QTest::newRow("ringing without id")
            << kMaria << 409 << QByteArray("{\"error\":\"call_already_ringing\"}") << true
            << QStringLiteral(
                   "Звонок уже идёт между вами. Подождите минуту или попросите собеседника открыть приложение.");
        QTest::newRow("409 bare") << kMaria << 409 << QByteArray("{}") << true
                                  << QStringLiteral("Звонок уже активен. Повторите через минуту.");
        // A 201 is refused even though its body carries a call id, and the unexpected code is put
        // into the text.
        QTest::newRow("201 is no success") << kMaria << 201 << QByteArray("{\"call_id\":\"x\"}") << true
                                           << QStringLiteral("Не удалось начать звонок (код 201).");
        // The body is not JSON; the status alone must be enough to choose the text.
        QTest::newRow("503") << kMaria << 503 << QByteArray("oops") << true
                             << QStringLiteral("Сервер звонка временно недоступен.");
    }

    void startCallFailures()
    {
        QFETCH(QString, callee);
        QFETCH(int, faultStatus);
        QFETCH(QByteArray, faultBody);
        QFETCH(bool, mediaConfigured);
        QFETCH(QString, text);
        if (faultStatus)
            m_standin.server().setFault(answerFault(QStringLiteral("/api/calls/v1/start"), faultStatus, faultBody));
        if (!mediaConfigured)
            m_standin.calls().setMediaRoom({});
        QCOMPARE(failureOf([&] { await(api().startCall(alexey(), callee, false)); }), text);
        // init() emptied the table before this row, so anything found here was left by the failed
        // start. A leftover ringing call would get in the way of the member's next attempt.
        QVERIFY(m_standin.rest().rows(QStringLiteral("voice_calls")).isEmpty());
    }

    // A hidden profile gives the same text as a contact without a profile in startCallFailures(),
    // so the caller cannot tell the two apart.
    void hiddenMemberIsNotCallable()
    {
        m_standin.rest().updateRows(
            QStringLiteral("profiles"),
            [](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == kMaria; },
            QJsonObject{{QStringLiteral("call_visibility"), QStringLiteral("hidden")}});
        QCOMPARE(failureOf([&] { await(api().startCall(alexey(), kMaria, false)); }),
                 QStringLiteral("Этот контакт сейчас недоступен для звонков (настройки приватности)."));
        // Maria is made callable again because init() does not touch profiles, and searchUsers()
        // further down expects Alexey to be able to call her.
        m_standin.rest().updateRows(
            QStringLiteral("profiles"),
            [](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == kMaria; },
            QJsonObject{{QStringLiteral("call_visibility"), QStringLiteral("all")}});
    }

    void acceptCall()
    {
        const QString id =
            m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value(QStringLiteral("id")).toString();
        const QJsonObject answer = await(api().acceptCall(maria(), id));
        QCOMPARE(answer.value(QStringLiteral("state")).toString(), QStringLiteral("accepted"));
        QVERIFY(!answer.value(QStringLiteral("token")).toString().isEmpty());
        QCOMPARE(answer.value(QStringLiteral("call")).toObject().value(QStringLiteral("call_kind")).toString(),
                 QStringLiteral("voice"));
        // Accepted already (another device of the same member): a 409 with a grant is a success.
        const QJsonObject again = await(api().acceptCall(maria(), id));
        QCOMPARE(again.value(QStringLiteral("state")).toString(), QStringLiteral("accepted"));
        QVERIFY(!again.value(QStringLiteral("token")).toString().isEmpty());
    }

    // The first two rows get their failure from the state the call is stored with; the others keep
    // it ringing and let the canned answer decide.
    void acceptFailures_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<QByteArray>("faultBody");
        QTest::addColumn<QString>("text");
        QTest::newRow("ended") << QStringLiteral("ended") << 0 << QByteArray()
                               << QStringLiteral("Звонок уже завершён. Попросите перезвонить.");
        QTest::newRow("missed") << QStringLiteral("missed") << 0 << QByteArray()
                                << QStringLiteral("Звонок уже завершён. Попросите перезвонить.");
        // The state "accepted" is a success only together with a grant, as acceptCall() shows.
        // With no token, or with a null one beside a media address as in the next row, the client
        // has nothing to connect with and must fail.
        QTest::newRow("accepted without grant")
            << QStringLiteral("ringing") << 409 << QByteArray("{\"error\":\"not_ringing\",\"state\":\"accepted\"}")
            << QStringLiteral("Звонок уже принят на этом или другом устройстве.");
        QTest::newRow("accepted with null token")
            << QStringLiteral("ringing") << 409
            << QByteArray(
                   "{\"error\":\"not_ringing\",\"state\":\"accepted\",\"token\":null,\"livekit_url\":\"ws://x\"}")
            << QStringLiteral("Звонок уже принят на этом или другом устройстве.");
        QTest::newRow("404") << QStringLiteral("ringing") << 404 << QByteArray()
                             << QStringLiteral("Контакт недоступен для звонка.");
    }

    void acceptFailures()
    {
        QFETCH(QString, state);
        QFETCH(int, faultStatus);
        QFETCH(QByteArray, faultBody);
        QFETCH(QString, text);
        const QString id = m_standin.addCall(kAlexey, kMaria, state).value(QStringLiteral("id")).toString();
        // The prefix stops at the call's id, so it covers a POST to any operation of this call,
        // accept included.
        if (faultStatus)
            m_standin.server().setFault(answerFault(QStringLiteral("/api/calls/v1/") + id, faultStatus, faultBody));
        QCOMPARE(failureOf([&] { await(api().acceptCall(maria(), id)); }), text);
    }

    void rejectEndCleanupAndToken()
    {
        const QString ringing =
            m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value(QStringLiteral("id")).toString();
        await(api().rejectCall(maria(), ringing));
        QCOMPARE(m_standin.calls().call(ringing).value(QStringLiteral("state")).toString(), QStringLiteral("rejected"));

        const QString accepted =
            m_standin.addCall(kAlexey, kMaria, QStringLiteral("accepted")).value(QStringLiteral("id")).toString();
        await(api().endCall(alexey(), accepted));
        QCOMPARE(m_standin.calls().call(accepted).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));

        // The two ringing calls differ in the last argument, 120000 here and 10000 for the fresh
        // one. The cleanup turns the first to "missed" and leaves the second ringing, so its limit
        // has to lie between them.
        const QString stale = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing"), 120000)
                                  .value(QStringLiteral("id"))
                                  .toString();
        const QString fresh =
            m_standin.addCall(kMaria, kAlexey, QStringLiteral("ringing"), 10000).value(QStringLiteral("id")).toString();
        await(api().cleanupStaleCalls(alexey()));
        QCOMPARE(m_standin.calls().call(stale).value(QStringLiteral("state")).toString(), QStringLiteral("missed"));
        QCOMPARE(m_standin.calls().call(fresh).value(QStringLiteral("state")).toString(), QStringLiteral("ringing"));

        await(api().registerFcmToken(alexey(), QStringLiteral("push-token-1")));
        // No platform is passed to registerFcmToken(), yet the stored entry must say "android";
        // the push token is stored under the member's id.
        QCOMPARE(m_standin.calls().fcmTokens().value(kAlexey).toObject(),
                 (QJsonObject{{QStringLiteral("token"), QStringLiteral("push-token-1")},
                              {QStringLiteral("platform"), QStringLiteral("android")}}));
    }

    // A 204 or 201 is a failure here although HTTP counts it as success. The text is a label for
    // the operation followed by the code, and a 409 on reject gets no special reading, unlike one
    // on accept.
    void statusFailures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("reject 204") << QStringLiteral("reject") << 204 << QStringLiteral("Отклонить: HTTP 204");
        QTest::newRow("reject 409") << QStringLiteral("reject") << 409 << QStringLiteral("Отклонить: HTTP 409");
        QTest::newRow("end 500") << QStringLiteral("end") << 500 << QStringLiteral("Завершить: HTTP 500");
        QTest::newRow("cleanup 502") << QStringLiteral("cleanup") << 502
                                     << QStringLiteral("Синхронизация звонков: HTTP 502");
        QTest::newRow("fcm 201") << QStringLiteral("fcm-token") << 201 << QStringLiteral("FCM: HTTP 201");
    }

    void statusFailures()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, text);
        const QString id =
            m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value(QStringLiteral("id")).toString();
        // Reject and end have the call's id in their path, the other two do not:
        // "/api/calls/v1/<id>/reject" against "/api/calls/v1/cleanup". The operation column is
        // used as the last path segment.
        const bool perCall = operation == QLatin1String("reject") || operation == QLatin1String("end");
        m_standin.server().setFault(
            answerFault(QStringLiteral("/api/calls/v1/") + (perCall ? id + QLatin1Char('/') : QString()) + operation,
                        status, "{}"));
        QCOMPARE(failureOf([&] {
                     if (operation == QLatin1String("reject"))
                         await(api().rejectCall(alexey(), id));
                     else if (operation == QLatin1String("end"))
                         await(api().endCall(alexey(), id));
                     else if (operation == QLatin1String("cleanup"))
                         await(api().cleanupStaleCalls(alexey()));
                     else
                         await(api().registerFcmToken(alexey(), QStringLiteral("t")));
                 }),
                 text);
    }

    // A token of spaces or tabs counts as missing, and so does a blank call id. The refusal has to
    // happen before anything is sent, which the request count at the end proves.
    void blankTokenAndBlankIdSendNothing()
    {
        const QString prompt = QStringLiteral("Нет access token. Войдите в приложение.");
        QCOMPARE(failureOf([&] { await(api().startCall(QStringLiteral("  "), kMaria, false)); }), prompt);
        QCOMPARE(failureOf([&] { await(api().endCall(QString(), QStringLiteral("x"))); }), prompt);
        QCOMPARE(failureOf([&] { await(api().searchUsers(QStringLiteral(" \t"))); }), prompt);
        QCOMPARE(failureOf([&] { await(api().acceptCall(maria(), QStringLiteral("  "))); }),
                 QStringLiteral("Не указан звонок."));
        // As a path segment ".." would point to the parent path and so to another address, so it
        // is refused like a blank id.
        QCOMPARE(failureOf([&] { await(api().rejectCall(maria(), QStringLiteral(".."))); }),
                 QStringLiteral("Не указан звонок."));
        QCOMPARE(callsRequests(), 0);
    }

    // An id with reserved characters must not change the shape of the path. In "a/b?c d" the slash
    // becomes %2F, the question mark %3F and the space %20; unescaped, the request would reach
    // another path and carry a query.
    void callIdIsOnePathSegment()
    {
        const QString id = QStringLiteral("a/b?c d");
        QCOMPARE(failureOf([&] { await(api().endCall(alexey(), id)); }), QStringLiteral("Завершить: HTTP 404"));
        const auto sent = m_standin.server().requests("POST", QStringLiteral("/api/calls/v1/"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, QStringLiteral("/api/calls/v1/a%2Fb%3Fc%20d/end"));
        QCOMPARE(sent.first().segments().mid(3), (QStringList{id, QStringLiteral("end")}));
    }

    void searchUsers()
    {
        // A search text of spaces is trimmed to nothing and left out of the request, so all
        // profiles come back and the query is just for_calls=0.
        const QList<QJsonObject> all = await(api().searchUsers(alexey(), QStringLiteral("   ")));
        QCOMPARE(all.size(), m_standin.rest().rows(QStringLiteral("profiles")).size());
        auto sent = m_standin.server().requests("GET", QStringLiteral("/api/meetings/v1/users"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().rawQuery, QStringLiteral("for_calls=0"));

        const QList<QJsonObject> found = await(api().searchUsers(alexey(), QStringLiteral(" иван ")));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().value(QStringLiteral("id")).toString(), kMaria);
        sent = m_standin.server().requests("GET", QStringLiteral("/api/meetings/v1/users"));
        // The log was not cleared after the first search, so the newest entry is the one to look
        // at. The spaces around the word are gone.
        QCOMPARE(sent.last().queryValue(QStringLiteral("q")), QStringLiteral("иван"));

        // Each row says whether the asking member may call that member, by its call settings:
        // Мария allows only Алексей, Дмитрий is hidden, Ольга allows only Мария.
        const auto callable = [&](const QString &token) {
            QMap<QString, bool> out;
            for (const QJsonObject &u : await(api().searchUsers(token)))
                out.insert(u.value(QStringLiteral("first_name")).toString(),
                           u.value(QStringLiteral("callable")).toBool());
            return out;
        };
        const QMap<QString, bool> forAlexey = callable(alexey());
        QCOMPARE(forAlexey.value(QStringLiteral("Мария")), true);
        QCOMPARE(forAlexey.value(QStringLiteral("Дмитрий")), false);
        QCOMPARE(forAlexey.value(QStringLiteral("Ольга")), false);
        QCOMPARE(forAlexey.value(QStringLiteral("Алексей")), false); // oneself
        const QMap<QString, bool> forMaria = callable(maria());
        QCOMPARE(forMaria.value(QStringLiteral("Ольга")), true);
        QCOMPARE(forMaria.value(QStringLiteral("Игорь")), false);
        QCOMPARE(forMaria.value(QStringLiteral("Екатерина")), true);
    }

    // Success and failure share the text column: "[]" stands for an empty list, anything else is
    // the message of the exception.
    void searchUsersAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // A "users" value of the wrong type is read as no contacts, whereas a 200 whose body is
        // not an object at all, the last row, is a failure.
        QTest::newRow("users not a list") << 200 << QByteArray("{\"users\":5}") << QStringLiteral("[]");
        // A server error code is passed on as the message; with no readable code, as in the next
        // row, the label and the status are used.
        QTest::newRow("error code") << 403 << QByteArray("{\"error\":\"forbidden\"}") << QStringLiteral("forbidden");
        QTest::newRow("status only") << 500 << QByteArray("nope") << QStringLiteral("Контакты: HTTP 500");
        QTest::newRow("200 not an object") << 200 << QByteArray("[1]") << QStringLiteral("Контакты: HTTP 200");
    }

    void searchUsersAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        standin::Fault f = answerFault(QStringLiteral("/api/meetings/v1/users"), status, body);
        // answerFault() prepares a POST fault, but the contact search is a GET and would pass by
        // it.
        f.method = "GET";
        m_standin.server().setFault(f);
        QString got;
        try {
            got = await(api().searchUsers(alexey())).isEmpty() ? QStringLiteral("[]") : QStringLiteral("rows");
        } catch (const AppException &e) {
            got = e.message();
        }
        QCOMPARE(got, text);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated moc source included in the same
// file, after the class.
VERTA_TEST_CLASS(TstVoiceCallsApi)
#include "tst_voice_calls_api.moc"
