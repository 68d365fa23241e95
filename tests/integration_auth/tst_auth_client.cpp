/*
 * Drives the sign-in client through real HTTP exchanges with a server in the same process, then
 * checks the returned session or error, the announced events, the secret store and the requests
 * the server recorded. One server serves the whole class and is reset before each test, so token
 * lifetimes and faults are set inside the test that needs them. Handing one secret store to two
 * runs in turn models a restart of the application, while separate stores model separate devices.
 * Codes and links that a member would read in an e-mail are taken from the server's auth module.
 */
#include <QtTest>

#include "auth_fixture.h"
#include "auth_module.h"
#include "await_task.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "platform/securestorage/secure_store.h"
#include "platform/supabase/pkce.h"
#include "stand_in_tokens.h"
#include "standin_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "in_memory_secure_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

using namespace verta;
using namespace verta::supabase;
using namespace verta::testing;
using namespace std::chrono_literals;

namespace {

// These must match the keys the client writes under. With another spelling, the checks that an
// entry is absent would pass without proving anything.
const QString kVerifierKey = QStringLiteral("verta.supabase.auth.code_verifier");
const QString kSessionKey = QStringLiteral("verta.supabase.auth.session");
// Sent as the redirect target, then matched as a prefix of the Location, because the service
// appends the code or the error to it.
const QString kCallback = QStringLiteral("com.example.verta://login-callback/");

// A body that is not a JSON object gives an empty object, so a missing field shows up as a failed
// comparison in the test.
QJsonObject bodyOf(const standin::RecordedRequest &r)
{
    return r.json().toObject();
}

// A request to the sign-in service from outside the client (another device, an attacker).
http::Response rawPost(const standin::StandinServer &server, const QString &path, const QJsonObject &body,
                       QList<QPair<QString, QString>> query = {})
{
    // A separate HttpClient keeps this request apart from the session, events and store of the run
    // under test.
    http::ClientOptions o;
    o.baseUrl = server.supabaseUrl() + QStringLiteral("/auth/v1");
    // Callers compare refusals such as 400 by their status, so an error status has to come back as
    // a response.
    o.statusPolicy = http::StatusPolicy::Below600;
    o.timeouts = {3000ms, 3000ms, 3000ms};
    o.headers = {{QByteArrayLiteral("apikey"), kAnonKey.toUtf8()}};
    http::HttpClient client(o);
    http::Request r;
    r.method = "POST";
    r.path = path;
    r.query = std::move(query);
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.contentType = "application/json";
    // The request must finish before this returns, because client is a local object that the task
    // works on.
    return await(client.send(r));
}

// Opens an e-mail link as a browser does, without following the redirect; gives the Location.
QUrl openLink(const QString &link)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(link)};
    // Following the redirect would lead to the application's own URL scheme, which the network
    // manager cannot load. The manual policy leaves the 303 and its Location to be read.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    // The reply reports its end through the event loop, so a spy attached after get() still sees
    // the signal. A link with no answer within 5 seconds gives an empty URL.
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(5000))
        return QUrl();
    const QUrl location = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    // Any status but 303 gives an empty URL too, which callers notice through isValid() or the
    // check of the callback prefix.
    return status == 303 ? location : QUrl();
}

} // namespace

// Our sign-in client against the stand-in's sign-in service on loopback: each flow, its refusals,
// the session's life (refresh, expiry, sign-out, restore) and what reaches the logs.
class TstAuthClient : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    // Looked up from m_server and not deleted here. Through it the tests read codes and links,
    // change token lifetimes and move the service's clock.
    standin::AuthModule *m_auth = nullptr;

    // Each call builds a new client on the shared server. Without a store the run gets a private
    // one and acts as another device; a store passed to two runs carries the first run's secrets
    // into the second.
    AuthRun run(std::shared_ptr<MemorySecretKeyValueStore> store = {}, ClientOptions options = {})
    {
        return startRun(*m_server, std::move(store), options);
    }

    // The endpoint is relative to the auth path: "token" becomes /supabase/auth/v1/token. Password
    // sign-in, code exchange and refresh all post to that one endpoint, so tests tell them apart
    // by grant_type.
    QList<standin::RecordedRequest> authRequests(const QByteArray &method, const QString &endpoint) const
    {
        return m_server->requests(method, QStringLiteral("/supabase/auth/v1/") + endpoint);
    }

private Q_SLOTS:
    // QtTest runs this once before the tests and runs none of them if a check here fails. Port 0
    // lets the system pick a free port, so test programs running side by side do not collide.
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
        m_auth = standin::AuthModule::of(*m_server);
        QVERIFY(m_auth);
    }
    // QtTest calls this before each data row as well as before each plain test, so rows of one
    // table do not see each other's requests.
    void init() { m_server->reset(); }

    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::newRow("demo member") << kDemoEmail << kDemoPassword << true;
        // Capitals and padding in the address must lead to the same member, whichever side
        // normalises them. The password gets no such leniency, as the row with its case changed
        // shows.
        QTest::newRow("e-mail in capitals, padded")
            << QStringLiteral("  Maria.Ivanova@Example.com ") << kDemoPassword << true;
        // One digit away from the real password, so a comparison that is cut short or too loose
        // would let it through.
        QTest::newRow("wrong password") << kDemoEmail << QStringLiteral("demo12346") << false;
        QTest::newRow("password of another case") << kDemoEmail << QStringLiteral("DEMO12345") << false;
        // An unknown address must get the same message, status and code as a wrong password, so
        // the answer does not tell which addresses are registered.
        QTest::newRow("unknown e-mail") << QStringLiteral("nobody@example.com") << kDemoPassword << false;
        QTest::newRow("empty password") << kDemoEmail << QString() << false;
    }
    void passwordSignIn()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        AuthRun r = run();
        if (ok) {
            const AuthResponse answer = await(r.auth().signInWithPassword(email, password));
            QVERIFY(answer.session);
            QCOMPARE(answer.session->user.id, kDemoId);
            // The client's own state has to agree with the answer given to the caller, since later
            // requests take their token from there.
            QCOMPARE(r.client->currentSession()->accessToken, answer.session->accessToken);
            QCOMPARE(r.events(), QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
            // The access token is the service's own signed token for this member.
            const auto claims = standin::verifyAccessToken(answer.session->accessToken);
            QVERIFY(claims);
            QCOMPARE(claims->sub, kDemoId);
            // expiresAt counts seconds since the epoch, so this asks for more than 50 minutes of
            // life ahead.
            QVERIFY(answer.session->expiresAt > QDateTime::currentSecsSinceEpoch() + 3000);
            // Persisted in the secret store.
            QVERIFY(r.store->values.value(kSessionKey).contains(answer.session->refreshToken));
        } else {
            const auto error = awaitFailure<AuthError>(r.auth().signInWithPassword(email, password));
            QVERIFY(error);
            QCOMPARE(error->message(), QStringLiteral("Invalid login credentials"));
            QCOMPARE(error->status(), 400);
            QCOMPARE(error->code(), QStringLiteral("invalid_credentials"));
            // A refusal must leave no trace on the client: no session, no event and nothing in the
            // store that a later run could restore.
            QVERIFY(!r.client->currentSession());
            QVERIFY(r.states->isEmpty());
            QVERIFY(!r.store->values.contains(kSessionKey));
        }
        // Either outcome takes exactly one request, so a refusal is not retried. Before sign-in
        // there is no token to send, so the key travels in apikey and the authorization header
        // stays empty.
        const auto sent = authRequests("POST", QStringLiteral("token"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("grant_type")), QStringLiteral("password"));
        QCOMPARE(sent.first().header("apikey"), kAnonKey.toUtf8());
        QVERIFY(sent.first().header("authorization").isEmpty());
    }

    void signUpWithMetadataAndRedirect()
    {
        AuthRun r = run();
        const QString email = QStringLiteral("new.rider@example.com");
        const QJsonObject data{{QStringLiteral("registration_source"), QStringLiteral("verta_app")},
                               {QStringLiteral("full_name"), QStringLiteral("Новый Гонщик")}};
        const AuthResponse answer = await(r.auth().signUp(email, QStringLiteral("secret-pass-1"), {data, kCallback}));
        QVERIFY(answer.session); // confirmation is off on the stand-in
        QCOMPARE(answer.session->user.email, email);
        QCOMPARE(answer.session->user.userMetadata, data);
        QCOMPARE(r.events(), QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
        // Read from the service's own record, which shows that the metadata was stored and not
        // merely echoed in the answer.
        QCOMPARE(m_auth->user(email)->value(QStringLiteral("user_metadata")).toObject(), data);

        const auto sent = authRequests("POST", QStringLiteral("signup"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("redirect_to")), kCallback);
        const QJsonObject body = bodyOf(sent.first());
        QCOMPARE(body.value(QStringLiteral("data")).toObject(), data);
        // The challenge goes out before the client can know whether the service will ask for an
        // e-mail confirmation. Here the answer already holds a session, so the verifier that
        // belongs to it has no further use.
        QCOMPARE(body.value(QStringLiteral("code_challenge_method")).toString(), QStringLiteral("s256"));
        QVERIFY(!body.value(QStringLiteral("code_challenge")).toString().isEmpty());
        // Signed in at once: no verifier is left waiting.
        QVERIFY(!r.store->values.contains(kVerifierKey));

        // The new member signs in with the password; a second sign-up is refused.
        AuthRun other = run();
        QVERIFY(await(other.auth().signInWithPassword(email, QStringLiteral("secret-pass-1"))).session);
        // The address is taken whatever the password, so a different password must not turn the
        // second sign-up into a sign-in or a password change.
        const auto again = awaitFailure<AuthError>(other.auth().signUp(email, QStringLiteral("secret-pass-2")));
        QVERIFY(again);
        QCOMPARE(again->status(), 422);
        QCOMPARE(again->code(), QStringLiteral("user_already_exists"));
        QCOMPARE(again->message(), QStringLiteral("User already registered"));
        // An unregistered address is used so that the refusal of a duplicate, tested just above,
        // cannot hide the password check.
        const auto weak =
            awaitFailure<AuthError>(other.auth().signUp(QStringLiteral("weak@example.com"), QStringLiteral("123")));
        QVERIFY(weak);
        QCOMPARE(weak->code(), QStringLiteral("weak_password"));
    }

    void otpSendAndVerify()
    {
        AuthRun r = run();
        const QJsonObject data{{QStringLiteral("registration_source"), QStringLiteral("verta_app")}};
        await(r.auth().signInWithOtp(kDemoEmail, {true, data, kCallback}));
        // Sending a code signs nobody in, so no event may be announced before verifyOtp()
        // succeeds.
        QVERIFY(r.states->isEmpty());
        const auto sent = authRequests("POST", QStringLiteral("otp"));
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = bodyOf(sent.first());
        QCOMPARE(body.value(QStringLiteral("email")).toString(), kDemoEmail);
        // The false default makes a request without create_user fail here instead of passing
        // unnoticed.
        QCOMPARE(body.value(QStringLiteral("create_user")).toBool(false), true);
        QCOMPARE(body.value(QStringLiteral("data")).toObject(), data);
        QCOMPARE(sent.first().queryValue(QStringLiteral("redirect_to")), kCallback);

        // Taken from the service in place of reading the e-mail. The optional is empty if no code
        // was issued for the address, hence the check before it is used.
        const std::optional<QString> code = m_auth->lastCodeFor(kDemoEmail);
        QVERIFY(code);
        // The code is handled as text throughout, so leading zeros survive: 004217 must not become
        // 4217.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}$")).match(*code).hasMatch());
        const AuthResponse answer = await(r.auth().verifyOtp(kDemoEmail, *code));
        QVERIFY(answer.session);
        QCOMPARE(answer.session->user.id, kDemoId);
        QCOMPARE(r.events(), QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
        QCOMPARE(
            bodyOf(authRequests("POST", QStringLiteral("verify")).first()).value(QStringLiteral("type")).toString(),
            QStringLiteral("email"));
        // Signing in by code makes no use of the verifier that signInWithOtp() stored, so it has
        // to be dropped here or it would stay behind in the secret store.
        QVERIFY(!r.store->values.contains(kVerifierKey));

        // The code is spent.
        AuthRun other = run();
        // This run has its own store and has never seen the code, so the refusal must come from
        // the service and not from something the first client remembers.
        const auto reused = awaitFailure<AuthError>(other.auth().verifyOtp(kDemoEmail, *code));
        QVERIFY(reused);
        QCOMPARE(reused->status(), 403);
        QCOMPARE(reused->code(), QStringLiteral("otp_expired"));
        QCOMPARE(reused->message(), QStringLiteral("Token has expired or is invalid"));
        QVERIFY(!other.client->currentSession());
    }

    void otpNewAddressCreatesMember()
    {
        AuthRun r = run();
        const QString email = QStringLiteral("first.timer@example.com");
        const QJsonObject data{{QStringLiteral("registration_source"), QStringLiteral("verta_app")},
                               {QStringLiteral("portal"), QStringLiteral("ural")}};
        // The first option is sent as create_user. It lets the service make an account for an
        // address it does not know, with data as the new member's metadata.
        await(r.auth().signInWithOtp(email, {true, data, {}}));
        const AuthResponse answer = await(r.auth().verifyOtp(email, *m_auth->lastCodeFor(email)));
        QVERIFY(answer.session);
        QCOMPARE(answer.session->user.userMetadata, data);

        // With the first option false an unknown address is refused, and the service must hold no
        // record of it afterwards: a refusal may not leave half an account behind.
        const auto refused =
            awaitFailure<AuthError>(r.auth().signInWithOtp(QStringLiteral("ghost@example.com"), {false, {}, {}}));
        QVERIFY(refused);
        QCOMPARE(refused->status(), 422);
        QVERIFY(!m_auth->user(QStringLiteral("ghost@example.com")));
    }

    // The four situations must all end in the same code and status, so a caller cannot tell a
    // mistyped code from one that has run out or been replaced.
    void otpRefused_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("expired") << QStringLiteral("expired");
        QTest::newRow("wrong code") << QStringLiteral("wrong");
        QTest::newRow("replaced by a newer code") << QStringLiteral("replaced");
        QTest::newRow("code of another member") << QStringLiteral("other");
    }
    void otpRefused()
    {
        QFETCH(QString, situation);
        AuthRun r = run();
        await(r.auth().signInWithOtp(kDemoEmail));
        QString code = *m_auth->lastCodeFor(kDemoEmail);
        if (situation == QLatin1String("expired")) {
            // Moves the service's clock 301 seconds ahead, past the life of the code, so this row
            // needs no real wait.
            m_auth->advanceClock(301s);
        } else if (situation == QLatin1String("wrong")) {
            // Takes the next number, wrapped at a million and padded to six digits: 004217 gives
            // 004218 and 999999 gives 000000. The result cannot equal the issued code.
            code = QStringLiteral("%1").arg((code.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
        } else if (situation == QLatin1String("replaced")) {
            // A new code may by chance equal the old one, and verifying it would then succeed. The
            // loop asks again until the two differ.
            do {
                await(r.auth().signInWithOtp(kDemoEmail));
            } while (*m_auth->lastCodeFor(kDemoEmail) == code);
        } else {
            await(r.auth().signInWithOtp(QStringLiteral("alexey.smirnov@example.com")));
            code = *m_auth->lastCodeFor(QStringLiteral("alexey.smirnov@example.com"));
            // If the codes are equal, the other member's code is also right for this member and
            // sign-in would succeed. The row is then skipped instead of failing by chance.
            if (code == *m_auth->lastCodeFor(kDemoEmail))
                QSKIP("both members drew the same code");
        }
        // The address is the demo member's in every row, so in the last row a code that is valid
        // for someone else is tried against the wrong account.
        const auto error = awaitFailure<AuthError>(r.auth().verifyOtp(kDemoEmail, code));
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("otp_expired"));
        QCOMPARE(error->status(), 403);
        QVERIFY(!r.client->currentSession());
        QVERIFY(r.states->isEmpty());
    }

    // The proof-key flow: the verifier waits in the secret store, survives a restart of the
    // application, and the code from the link is exchanged with it.
    void pkceLinkAcrossRestart()
    {
        // The store is declared outside the block that holds the first run. When that block ends
        // the client is destroyed, so the second run has nothing to work with but what was
        // persisted.
        auto store = std::make_shared<MemorySecretKeyValueStore>();
        {
            AuthRun first = run(store);
            await(first.auth().signInWithOtp(kDemoEmail, {true, {}, kCallback}));
        }
        QVERIFY(store->values.contains(kVerifierKey));
        const QString verifier = store->values.value(kVerifierKey);
        // The PKCE standard allows a verifier of 43 to 128 characters; a length outside that range
        // may be refused by a service that follows it.
        QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
        const QJsonObject otpBody = bodyOf(authRequests("POST", QStringLiteral("otp")).first());
        // The challenge is computed again from the stored verifier. A verifier saved from a
        // different pair would otherwise go unnoticed until the exchange fails.
        QCOMPARE(otpBody.value(QStringLiteral("code_challenge")).toString(), pkceChallengeS256(verifier));
        // The proof rests on the verifier staying on the device until the exchange, so the first
        // request may carry the challenge alone.
        QVERIFY(!QJsonDocument(otpBody).toJson().contains(verifier.toUtf8()));

        // The link redirects to the application's callback with the code in its query.
        const QUrl callback = openLink(*m_auth->lastLinkFor(kDemoEmail));
        QVERIFY2(callback.toString().startsWith(kCallback), qPrintable(callback.toString()));
        QVERIFY(AuthClient::isAuthCallbackUrl(callback));

        AuthRun second = run(store);
        // The store holds a verifier but no session. The restore still announces InitialSession,
        // which comes before SignedIn in the list below, and it must leave the verifier in place
        // for the exchange.
        await(second.client->restoreSession());
        const AuthResponse answer = await(second.auth().getSessionFromUrl(callback));
        QVERIFY(answer.session);
        QCOMPARE(answer.session->user.id, kDemoId);
        QCOMPARE(second.events(), (QList<AuthChangeEvent>{AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn}));
        QVERIFY(!store->values.contains(kVerifierKey));
        // Neither run has signed in by password or refreshed, so the first request to the token
        // endpoint is the code exchange.
        const QJsonObject exchange = bodyOf(authRequests("POST", QStringLiteral("token")).first());
        QCOMPARE(authRequests("POST", QStringLiteral("token")).first().queryValue(QStringLiteral("grant_type")),
                 QStringLiteral("pkce"));
        QCOMPARE(exchange.value(QStringLiteral("code_verifier")).toString(), verifier);

        // The link and its code are spent.
        QVERIFY(!AuthClient::isAuthCallbackUrl(QUrl(kCallback + QStringLiteral("?x=1"))));
        const QUrl again = openLink(*m_auth->lastLinkFor(kDemoEmail));
        // A link that failed still counts as a callback, so the application passes it on and can
        // show the service's message. The bare callback address with an unrelated query does not
        // count.
        QVERIFY(AuthClient::isAuthCallbackUrl(again));
        const auto linkError = awaitFailure<AuthError>(second.auth().getSessionFromUrl(again));
        QVERIFY(linkError);
        QCOMPARE(linkError->message(), QStringLiteral("Email link is invalid or has expired"));
        QCOMPARE(linkError->code(), QStringLiteral("otp_expired"));
    }

    // A failed e-mail link brings the service's error in the fragment, and for the proof-key flow
    // in the query as well; either form is read, and the error is the service's.
    void failedLinkCarriesTheServiceError_data()
    {
        QTest::addColumn<bool>("pkce");
        QTest::addColumn<bool>("inQuery");
        QTest::newRow("proof-key flow") << true << true;
        QTest::newRow("implicit flow") << false << false;
    }
    void failedLinkCarriesTheServiceError()
    {
        QFETCH(bool, pkce);
        QFETCH(bool, inQuery);
        // The flow is chosen by the client, and the service's redirect depends on it: only a
        // request made with pkceFlow on gets the error in the query.
        ClientOptions options;
        options.pkceFlow = pkce;
        AuthRun r = run({}, options);
        await(r.auth().signInWithOtp(kDemoEmail, {true, {}, kCallback}));
        const QString link = *m_auth->lastLinkFor(kDemoEmail);
        QVERIFY(openLink(link).isValid()); // the link is spent
        const QUrl failed = openLink(link);
        QVERIFY2(failed.toString().startsWith(kCallback), qPrintable(failed.toString()));
        QCOMPARE(QUrlQuery(failed).hasQueryItem(QStringLiteral("error_code")), inQuery);
        // The fragment is read fully encoded because QUrlQuery splits on & and =. Decoded first, a
        // description containing either would be cut into wrong items.
        QVERIFY(QUrlQuery(failed.fragment(QUrl::FullyEncoded)).hasQueryItem(QStringLiteral("error_description")));
        QVERIFY(AuthClient::isAuthCallbackUrl(failed));
        const auto error = awaitFailure<AuthError>(r.auth().getSessionFromUrl(failed));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("Email link is invalid or has expired"));
        QCOMPARE(error->code(), QStringLiteral("otp_expired"));
        // Reading a failed callback must not sign anyone in, even though the link did work on its
        // first opening.
        QVERIFY(!r.client->currentSession());
    }

    void pkceVerifierRefused_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("code");
        // Counts the token requests a row should cause: 0 where the client finds no verifier and
        // refuses by itself, 1 where the refusal has to come from the service.
        QTest::addColumn<int>("exchangeRequests");
        QTest::newRow("tampered verifier") << QStringLiteral("tampered") << QStringLiteral("bad_code_verifier") << 1;
        QTest::newRow("verifier missing")
            << QStringLiteral("missing") << QStringLiteral("pkce_code_verifier_not_found") << 0;
        QTest::newRow("verifier of a newer request")
            << QStringLiteral("newer") << QStringLiteral("bad_code_verifier") << 1;
        QTest::newRow("unknown code") << QStringLiteral("unknown") << QStringLiteral("flow_state_not_found") << 1;
    }
    void pkceVerifierRefused()
    {
        QFETCH(QString, situation);
        QFETCH(QString, code);
        QFETCH(int, exchangeRequests);
        AuthRun r = run();
        await(r.auth().signInWithOtp(kDemoEmail, {true, {}, kCallback}));
        // The code is taken straight from the service, so exchangeCodeForSession() is tested by
        // itself, without a callback URL around it.
        std::optional<QString> authCode = m_auth->authCodeFromLastLink(kDemoEmail);
        QVERIFY(authCode);
        if (situation == QLatin1String("tampered")) {
            QString v = r.store->values.value(kVerifierKey);
            // Changes the sixth character: an A becomes B and anything else becomes A. The
            // verifier therefore differs in every case, while its length and alphabet stay valid
            // and the mismatch is all there is to refuse.
            v[5] = v[5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
            r.store->values.insert(kVerifierKey, v);
        } else if (situation == QLatin1String("missing")) {
            r.store->values.remove(kVerifierKey);
        } else if (situation == QLatin1String("newer")) {
            // The member asked again on another device: this device's verifier no longer matches
            // the flow of the first link. Simulated by a verifier of a different request.
            r.store->values.insert(kVerifierKey, generatePkcePair().verifier);
        } else {
            // A well-formed code that the service never issued. The stored verifier is left as it
            // was, so the refusal concerns the code alone.
            authCode = QUuid::createUuid().toString(QUuid::WithoutBraces);
        }
        const auto error = awaitFailure<AuthError>(r.auth().exchangeCodeForSession(*authCode));
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QVERIFY(!error->message().isEmpty());
        QVERIFY(!r.client->currentSession());
        QVERIFY(r.states->isEmpty());
        QCOMPARE(authRequests("POST", QStringLiteral("token")).size(), exchangeRequests);
        // A refused exchange uses up the verifier as well. The member has to ask for a new link,
        // which brings a new pair, and no old verifier waits to be matched with it.
        QVERIFY(!r.store->values.contains(kVerifierKey));
    }

    // The access token is refreshed before it expires; the old refresh token is then spent.
    void refreshBeforeExpiry()
    {
        // Set before the sign-in because the lifetime applies to the tokens issued from then on.
        // With 3 seconds the scheduled refresh falls within the 5 second wait.
        m_auth->setAccessTokenTtl(3s);
        AuthRun r = run();
        const Session first = *await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword)).session;
        QVERIFY(r.auth().isRefreshScheduled());
        QTRY_VERIFY_WITH_TIMEOUT(r.sawEvent(AuthChangeEvent::TokenRefreshed), 5000);
        // Shows that the refresh came while the first token was still valid. expiresAt is in
        // seconds, so it is multiplied to compare with milliseconds.
        QVERIFY(QDateTime::currentMSecsSinceEpoch() < first.expiresAt * 1000);
        const Session now = *r.client->currentSession();
        QVERIFY(now.accessToken != first.accessToken);
        QVERIFY(now.refreshToken != first.refreshToken);
        QCOMPARE(now.user.id, kDemoId);
        // The service hands out a new refresh token each time, so the stored session must be
        // replaced as well. A run that restored the old one would start with a spent token.
        QVERIFY(r.store->values.value(kSessionKey).contains(now.refreshToken));
        QCOMPARE(authRequests("POST", QStringLiteral("token")).last().queryValue(QStringLiteral("grant_type")),
                 QStringLiteral("refresh_token"));
        // A refresh has to schedule the next one, or the session would last for just two token
        // lifetimes.
        QVERIFY(r.auth().isRefreshScheduled());

        // Sent from outside because the client has already replaced its token. It shows that the
        // service accepts a refresh token once and then names the reason for refusing it.
        const http::Response reused =
            rawPost(*m_server, QStringLiteral("token"), {{QStringLiteral("refresh_token"), first.refreshToken}},
                    {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.json().toObject().value(QStringLiteral("error_code")).toString(),
                 QStringLiteral("refresh_token_already_used"));
    }

    // A refresh the service refuses signs the member out, with the event.
    void refreshRefusedSignsOut_data()
    {
        QTest::addColumn<QString>("situation");
        // The service's error code that must appear in the log, so that the cause of a forced
        // sign-out can be found later.
        QTest::addColumn<QString>("logged");
        QTest::newRow("refresh token expired") << QStringLiteral("expired") << QStringLiteral("session_expired");
        QTest::newRow("sessions revoked elsewhere")
            << QStringLiteral("revoked") << QStringLiteral("refresh_token_not_found");
        QTest::newRow("refresh token used by someone else")
            << QStringLiteral("stolen") << QStringLiteral("refresh_token_already_used");
    }
    void refreshRefusedSignsOut()
    {
        QFETCH(QString, situation);
        QFETCH(QString, logged);
        // Capturing starts before the sign-in, because the refusal is logged from a timer at a
        // moment the test does not control.
        LogCapture logs;
        // The access token runs out in real time, so the client soon refreshes by itself. The
        // refresh token's 60 seconds are outrun by moving the service's clock instead.
        m_auth->setAccessTokenTtl(2s);
        m_auth->setRefreshTokenTtl(60s);
        AuthRun r = run();
        const Session session = *await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword)).session;
        if (situation == QLatin1String("expired")) {
            // Twice the refresh token's 60 seconds, so the client's next refresh meets an expired
            // one.
            m_auth->advanceClock(120s);
        } else if (situation == QLatin1String("revoked")) {
            AuthRun other = run();
            await(other.auth().signInWithPassword(kDemoEmail, kDemoPassword));
            // The global scope ends the member's sessions on other devices too, so the refresh
            // token held by the first run is no longer known to the service.
            await(other.auth().signOut(SignOutScope::Global));
        } else {
            // This request has to arrive before the client's own refresh, which is due within the
            // 2 second token life. Status 200 confirms that it did, and the client is left holding
            // a spent token.
            const http::Response thief =
                rawPost(*m_server, QStringLiteral("token"), {{QStringLiteral("refresh_token"), session.refreshToken}},
                        {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
            QCOMPARE(thief.status, 200);
        }
        QTRY_VERIFY_WITH_TIMEOUT(r.sawEvent(AuthChangeEvent::SignedOut), 5000);
        // The exact list rules out a TokenRefreshed in between and a second SignedOut.
        QCOMPARE(r.events(), (QList<AuthChangeEvent>{AuthChangeEvent::SignedIn, AuthChangeEvent::SignedOut}));
        QVERIFY(!r.states->last().session);
        QVERIFY(!r.client->currentSession());
        QVERIFY(!r.store->values.contains(kSessionKey));
        QVERIFY(!r.auth().isRefreshScheduled());
        QVERIFY(logs.contains(logged));
        // No row may leave a live session behind. In the row of the reused token this includes the
        // session that the outside request had just renewed.
        QCOMPARE(m_auth->liveSessionCount(kDemoId), 0);
    }

    // A refresh that gets no answer of the service (down, gateway error) keeps the session and
    // tries again.
    void refreshTransportFailureKeepsSession()
    {
        AuthRun r = run();
        await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        standin::Fault fault;
        fault.method = "POST";
        fault.pathPrefix = QStringLiteral("/supabase/auth/v1/token");
        fault.status = 503;
        // An HTML page, as a gateway sends, holds no error code of the service. The client reports
        // unexpected_response and must not read the failure as a refusal of its token.
        fault.body = QByteArrayLiteral("<html><body>Service Unavailable</body></html>");
        // One failure only: the scheduled retry then reaches the real service and succeeds.
        fault.times = 1;
        // The fault is set after the sign-in, which posts to the same token endpoint and would
        // otherwise have used it up.
        m_server->setFault(fault);
        const auto error = awaitFailure<AuthError>(r.auth().refreshSession());
        QVERIFY(error);
        QCOMPARE(error->status(), 503);
        QCOMPARE(error->code(), QStringLiteral("unexpected_response"));
        QVERIFY(r.client->currentSession());
        QVERIFY(!r.sawEvent(AuthChangeEvent::SignedOut));
        QVERIFY(r.auth().isRefreshScheduled()); // the retry
        QTRY_VERIFY_WITH_TIMEOUT(r.sawEvent(AuthChangeEvent::TokenRefreshed), 4000);
        QVERIFY(r.client->currentSession());
    }

    void concurrentRefreshesShareOneRequest()
    {
        AuthRun r = run();
        await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        // The password sign-in also posted to the token endpoint. Clearing the record makes the
        // count below cover the refreshes alone.
        m_server->clearRequests();
        auto a = std::make_shared<std::optional<Session>>();
        auto b = std::make_shared<std::optional<Session>>();
        // Tasks and result holders are taken by value so that they live in the coroutine's frame
        // while it is suspended. The lambda captures nothing, since captures belong to the lambda
        // object and not to the frame.
        auto both = [](QCoro::Task<Session> t1, QCoro::Task<Session> t2, std::shared_ptr<std::optional<Session>> o1,
                       std::shared_ptr<std::optional<Session>> o2) -> QCoro::Task<void> {
            *o1 = co_await t1;
            *o2 = co_await t2;
        };
        // Both refreshes are started before either is awaited. A QCoro task runs as soon as it is
        // created, so the second call finds the first one in progress.
        auto t1 = r.auth().refreshSession();
        auto t2 = r.auth().refreshSession();
        await(both(std::move(t1), std::move(t2), a, b));
        // Two requests would have presented the same refresh token twice, and the service refuses
        // the second use. Sharing one request is therefore a need and not just a saving.
        QCOMPARE(authRequests("POST", QStringLiteral("token")).size(), 1);
        QVERIFY(*a && *b);
        QCOMPARE((*a)->refreshToken, (*b)->refreshToken);
        QCOMPARE(r.client->currentSession()->refreshToken, (*a)->refreshToken);
        QCOMPARE(r.events().count(AuthChangeEvent::TokenRefreshed), 1);
    }

    void signOut_data()
    {
        // A positive value is the status the logout endpoint answers with; -1 stands for a port
        // where nobody listens.
        QTest::addColumn<int>("faultStatus"); // 0: none
        QTest::addColumn<bool>("raises");
        QTest::newRow("service signs out") << 0 << false;
        // A 401 says the session no longer exists there, which is what signing out wanted, so the
        // client clears its side and reports no error.
        QTest::newRow("session already gone (401)") << 401 << false;
        QTest::newRow("service fails (500)") << 500 << true;
        QTest::newRow("service unreachable") << -1 << true;
    }
    void signOut()
    {
        QFETCH(int, faultStatus);
        QFETCH(bool, raises);
        auto store = std::make_shared<MemorySecretKeyValueStore>();
        AuthRun r = run(store);
        const Session session = *await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword)).session;
        await(r.auth().signInWithOtp(kDemoEmail)); // leaves a verifier waiting
        QVERIFY(store->values.contains(kVerifierKey));
        std::unique_ptr<standin::StandinServer> elsewhere;
        if (faultStatus > 0) {
            standin::Fault fault;
            fault.pathPrefix = QStringLiteral("/supabase/auth/v1/logout");
            fault.status = faultStatus;
            m_server->setFault(fault);
        } else if (faultStatus < 0) {
            // A client of a back end that went away: its port refuses connections.
            elsewhere = std::make_unique<standin::StandinServer>();
            QVERIFY(elsewhere->listen(0));
            // The second run shares the store, so restoreSession() gives it the session that
            // m_server issued, although the other server has never seen it.
            AuthRun gone = startRun(*elsewhere, store);
            await(gone.client->restoreSession());
            // Destroying the server closes its port. The client keeps the address it was built
            // with, so its sign-out finds nobody there.
            elsewhere.reset();
            // The move destroys the first client and replaces its recorded states as well, so the
            // checks below look at the run that lost its server.
            r = std::move(gone);
        }
        bool raised = false;
        try {
            await(r.auth().signOut());
        } catch (const verta::Error &) {
            raised = true;
        }
        QCOMPARE(raised, raises);
        if (raises) {
            // Signed in on both sides still: nothing of the session is dropped here alone.
            QVERIFY(r.client->currentSession());
            QCOMPARE(r.client->currentSession()->accessToken, session.accessToken);
            QVERIFY(r.states->isEmpty() || r.states->last().event != AuthChangeEvent::SignedOut);
            QVERIFY(store->values.contains(kSessionKey));
            return;
        }
        QVERIFY(!r.client->currentSession());
        QCOMPARE(r.states->last().event, AuthChangeEvent::SignedOut);
        QVERIFY(!store->values.contains(kSessionKey));
        QVERIFY(!store->values.contains(kVerifierKey));
        // In this row alone the service itself handled the sign-out. In the 401 row the fault
        // answered in its place, so its sessions would not be gone.
        if (faultStatus == 0) {
            const auto sent = authRequests("POST", QStringLiteral("logout"));
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.first().bearerToken(), session.accessToken);
            // signOut() was called without an argument, so this also fixes the default: every
            // device of the member is signed out.
            QCOMPARE(sent.first().queryValue(QStringLiteral("scope")), QStringLiteral("global"));
            QCOMPARE(m_auth->liveSessionCount(kDemoId), 0);
            // Ending the session must kill its refresh token too, or a copy kept elsewhere could
            // still obtain new access tokens.
            const http::Response refresh =
                rawPost(*m_server, QStringLiteral("token"), {{QStringLiteral("refresh_token"), session.refreshToken}},
                        {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
            QCOMPARE(refresh.status, 400);
        }
    }

    // The session is persisted and a later run of the application starts signed in.
    void sessionRestoredByNextRun()
    {
        // The first client is gone at the end of the inner block, and its token is copied out
        // beforehand so that the two runs can be compared.
        auto store = std::make_shared<MemorySecretKeyValueStore>();
        QString accessToken;
        {
            AuthRun first = run(store);
            accessToken = await(first.auth().signInWithPassword(kDemoEmail, kDemoPassword)).session->accessToken;
        }
        AuthRun second = run(store);
        await(second.client->restoreSession());
        // A restored session is announced as InitialSession and not as SignedIn, so a listener can
        // tell a start with a kept session from a new sign-in.
        QCOMPARE(second.events(), QList<AuthChangeEvent>{AuthChangeEvent::InitialSession});
        QVERIFY(second.states->first().session);
        QCOMPARE(second.client->currentSession()->accessToken, accessToken);
        // The restored token is tried on the service, because a session that merely looks right on
        // the client would pass the checks above.
        const User user = await(second.auth().getUser());
        QCOMPARE(user.id, kDemoId);
        QCOMPARE(authRequests("GET", QStringLiteral("user")).last().bearerToken(), accessToken);
        // The timer of the first run ended with it, so restoring has to schedule the refresh
        // again.
        QVERIFY(second.auth().isRefreshScheduled());
    }

    // A real session (tokens and a user record with its metadata) is often larger than Windows'
    // credential store takes (2,560 bytes). Kept through the application's storage path in parts,
    // the next run restores it; written as one entry, it would be refused and lost at restart.
    void largeSessionRestoredFromSmallEntries_data()
    {
        QTest::addColumn<bool>("inParts");
        QTest::newRow("in parts (the application's storage)") << true;
        QTest::newRow("as one entry") << false;
    }
    void largeSessionRestoredFromSmallEntries()
    {
        QFETCH(bool, inParts);
        LogCapture logs;
        auto keychain = std::make_shared<securestorage::InMemorySecureStore>();
        // With the limit set, the in-memory store refuses large entries as a small credential
        // store does, so the test shows the problem on any platform.
        keychain->setSizeLimit(SecureSessionStorage::credentialLimitBytes);
        // Builds a new storage object over the same keychain for each run. As after a restart, the
        // entries survive but nothing the previous object held in memory does.
        auto storage = [inParts, keychain]() -> std::shared_ptr<SessionStorage> {
            if (inParts)
                return SecureSessionStorage::inProtectedStorage(keychain);
            // The last argument, 1 << 20 or 1,048,576, is far above the size of this session. The
            // storage then has no reason to split it and offers the keychain one entry that is too
            // large.
            return std::make_shared<SecureSessionStorage>(std::make_shared<ProtectedSecretStore>(keychain),
                                                          QString::fromLatin1(SecureSessionStorage::defaultKeyPrefix),
                                                          1 << 20);
        };
        QJsonObject answers;
        // A Cyrillic letter takes two bytes in UTF-8, so each answer is about 100 bytes long and
        // the 48 together come to about 5,000, nearly twice what one entry may hold.
        for (int i = 0; i < 48; ++i)
            answers.insert(QStringLiteral("question_%1").arg(i),
                           QStringLiteral("Ответ участника на вопрос анкеты номер %1, с подробностями").arg(i));
        const QJsonObject metadata{{QStringLiteral("registration_source"), QStringLiteral("verta_app")},
                                   {QStringLiteral("full_name"), QStringLiteral("Мария Ивановна Иванова")},
                                   {QStringLiteral("portal_answers"), answers}};
        const QString email = QStringLiteral("large.session@example.com");
        QVERIFY(!m_auth->createUser(email, QStringLiteral("long-pass-1"), metadata).isEmpty());

        Session session;
        {
            SupabaseClient first(m_server->supabaseUrl(), kAnonKey, {}, storage());
            session = *await(first.auth().signInWithPassword(email, QStringLiteral("long-pass-1"))).session;
            QVERIFY(first.currentSession()); // signed in for this run either way
            // The sign-in succeeds in both rows, so whether the session was kept is reported apart
            // from it. Awaiting the result also lets the write end before the client is destroyed.
            QCOMPARE(await(first.sessionStored()), inParts);
        }
        const QByteArray stored = QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact);
        // Guards the test itself: a session small enough for one entry would say nothing about
        // splitting.
        QVERIFY2(stored.size() >= 6000, qPrintable(QString::number(stored.size())));
        for (const QString &entry : keychain->contents())
            QVERIFY(entry.toUtf8().size() <= SecureSessionStorage::credentialLimitBytes);

        SupabaseClient second(m_server->supabaseUrl(), kAnonKey, {}, storage());
        await(second.restoreSession());
        QCOMPARE(second.currentSession().has_value(), inParts);
        // In the row with one entry the member has to sign in again after a restart, and the log
        // must say why instead of losing the session silently.
        QCOMPARE(logs.contains(QStringLiteral("[supabase] session not kept across restarts: ")), !inParts);
        if (inParts) {
            // At least 6,000 bytes in entries of at most 2,560 need three or more, as two would
            // hold no more than 5,120.
            QVERIFY(keychain->contents().size() > 2);
            QCOMPARE(second.currentSession()->accessToken, session.accessToken);
            QCOMPARE(second.currentSession()->refreshToken, session.refreshToken);
            QCOMPARE(second.currentUser()->userMetadata, metadata);
            QCOMPARE(await(second.auth().getUser()).id, session.user.id);
            // Signing out removes every part.
            await(second.auth().signOut());
            // Waits for the removal to finish before the keychain is looked at. A part left behind
            // would keep a piece of the signed-out session.
            QVERIFY(await(second.sessionStored()));
            QVERIFY(keychain->contents().isEmpty());
        }
    }

    // A restored session whose token has expired is refreshed at once.
    void expiredRestoredSessionRefreshed()
    {
        m_auth->setAccessTokenTtl(1s);
        auto store = std::make_shared<MemorySecretKeyValueStore>();
        {
            ClientOptions manual;
            // With automatic refresh on, the first run could renew the token before it closes, and
            // the second would then restore a fresh session instead of a stale one.
            manual.autoRefreshToken = false;
            AuthRun first = run(store, manual);
            await(first.auth().signInWithPassword(kDemoEmail, kDemoPassword));
            QVERIFY(!first.auth().isRefreshScheduled());
        }
        QTest::qWait(1200); // the token's second lapses on purpose
        // Tokens issued from here on live an hour, so the refreshed one passes the 60 second check
        // at the end. With the 1 second lifetime still in force it could not.
        m_auth->setAccessTokenTtl(3600s);
        AuthRun second = run(store);
        await(second.client->restoreSession());
        second.auth();
        QTRY_VERIFY_WITH_TIMEOUT(second.sawEvent(AuthChangeEvent::TokenRefreshed), 3000);
        QVERIFY(!second.client->currentSession()->expiresWithin(60));
    }

    // Answers that are not the service's JSON become clean AuthErrors; the OAuth error form is read too.
    void unexpectedAnswers_data()
    {
        QTest::addColumn<QString>("operation");
        // With 0 the fault sets no status of its own, and the answer keeps the service's usual
        // 200.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("malformed");
        // Left empty where the answer holds no usable text. The test then expects the client's own
        // message to name the HTTP status.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        const QString unexpected = QStringLiteral("unexpected_response");
        QTest::newRow("sign-in: cut-off JSON") << "password" << 0 << QByteArray() << true << QString() << unexpected;
        QTest::newRow("sign-in: HTML gateway page")
            << "password" << 502 << QByteArray("<html>Bad Gateway</html>") << false << QString() << unexpected;
        // The older form has no error_code: error must become the code and error_description the
        // message.
        QTest::newRow("sign-in: OAuth error form")
            << "password" << 400
            << QByteArray(R"({"error":"invalid_grant","error_description":"Invalid login credentials"})") << false
            << QStringLiteral("Invalid login credentials") << QStringLiteral("invalid_grant");
        // A JSON object with a message is readable even without a code, so the message is kept and
        // the code stays empty instead of becoming unexpected_response.
        QTest::newRow("sign-in: gateway message") << "password" << 401 << QByteArray(R"({"message":"Invalid API key"})")
                                                  << false << QStringLiteral("Invalid API key") << QString();
        // Success status and valid JSON are not enough: a list holds no session, so the sign-in
        // must fail instead of returning an empty answer.
        QTest::newRow("sign-in: 200 with a JSON list")
            << "password" << 200 << QByteArray("[1,2]") << false << QString() << unexpected;
        QTest::newRow("code: cut-off JSON") << "verify" << 0 << QByteArray() << true << QString() << unexpected;
        QTest::newRow("sign-up: plain text")
            << "signup" << 500 << QByteArray("oops") << false << QString() << unexpected;
        QTest::newRow("e-mail: HTML") << "otp" << 504 << QByteArray("<html>timeout</html>") << false << QString()
                                      << unexpected;
    }
    void unexpectedAnswers()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, malformed);
        QFETCH(QString, message);
        QFETCH(QString, code);
        AuthRun r = run();
        QString code6;
        if (operation == QLatin1String("verify")) {
            // A real code is obtained while the service still answers normally, so the failure
            // that follows comes from the damaged answer and not from a bad code.
            await(r.auth().signInWithOtp(kDemoEmail));
            code6 = *m_auth->lastCodeFor(kDemoEmail);
        }
        standin::Fault fault;
        // The operation's name doubles as the endpoint, except that a password sign-in posts to
        // token.
        fault.pathPrefix = QStringLiteral("/supabase/auth/v1/")
                           + (operation == QLatin1String("password") ? QStringLiteral("token") : operation);
        fault.status = status;
        if (status > 0)
            fault.body = body;
        fault.malformedJson = malformed;
        m_server->setFault(fault);
        std::optional<AuthError> error;
        if (operation == QLatin1String("password"))
            error = awaitFailure<AuthError>(r.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        else if (operation == QLatin1String("verify"))
            error = awaitFailure<AuthError>(r.auth().verifyOtp(kDemoEmail, code6));
        else if (operation == QLatin1String("signup"))
            error = awaitFailure<AuthError>(
                r.auth().signUp(QStringLiteral("x@example.com"), QStringLiteral("long-enough")));
        else
            error = awaitFailure<AuthError>(r.auth().signInWithOtp(kDemoEmail));
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        // A cut-off answer did arrive with 200, so the error carries that status although the call
        // failed: what is wrong is the body.
        QCOMPARE(error->status(), status > 0 ? status : 200);
        if (!message.isEmpty())
            QCOMPARE(error->message(), message);
        else
            QVERIFY(error->message().contains(QString::number(error->status())));
        QVERIFY(!r.client->currentSession());
        QVERIFY(r.states->isEmpty());
        // In these two operations the failing request itself created the verifier. In the verify
        // row it came from an earlier request that succeeded, so nothing is claimed about it.
        if (operation == QLatin1String("otp") || operation == QLatin1String("signup"))
            QVERIFY(!r.store->values.contains(kVerifierKey)); // the failed request's verifier is dropped
    }

    void requestsWithoutApiKeyRefused()
    {
        // The control case: with the key, the service is up and signs the member in, so a refusal
        // below cannot be blamed on a server that answers nothing.
        const http::Response withKey =
            rawPost(*m_server, QStringLiteral("token"),
                    {{QStringLiteral("email"), kDemoEmail}, {QStringLiteral("password"), kDemoPassword}},
                    {{QStringLiteral("grant_type"), QStringLiteral("password")}});
        QCOMPARE(withKey.status, 200);
        http::ClientOptions o;
        o.baseUrl = m_server->supabaseUrl() + QStringLiteral("/auth/v1");
        o.statusPolicy = http::StatusPolicy::Below600;
        // Built by hand because rawPost() adds the apikey header to each request it sends.
        http::HttpClient bare(o);
        const http::Response without = await(bare.get(QStringLiteral("settings")));
        QCOMPARE(without.status, 401);
        QCOMPARE(without.json().toObject().value(QStringLiteral("message")).toString(),
                 QStringLiteral("No API key found in request"));
    }

    // No password, token, refresh token, code or verifier reaches a log line, whatever happens.
    void noSecretInLogs()
    {
        LogCapture logs;
        m_auth->setAccessTokenTtl(2s);
        auto store = std::make_shared<MemorySecretKeyValueStore>();
        AuthRun r = run(store);
        // The list grows as secrets come to exist and is compared with the complete log at the
        // end, so a secret logged before it was added here is caught as well.
        QStringList secrets{kDemoPassword, QStringLiteral("wrong-password-77")};
        awaitFailure<AuthError>(r.auth().signInWithPassword(kDemoEmail, QStringLiteral("wrong-password-77")));
        const Session s = *await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword)).session;
        secrets << s.accessToken << s.refreshToken;
        await(r.auth().signInWithOtp(kDemoEmail, {true, {}, kCallback}));
        // The code has to be the last entry, because the later verifyOtp() call takes it from
        // secrets.last().
        secrets << store->values.value(kVerifierKey) << *m_auth->lastCodeFor(kDemoEmail);
        // A refused refresh and a failed sign-out both log.
        rawPost(*m_server, QStringLiteral("token"), {{QStringLiteral("refresh_token"), s.refreshToken}},
                {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
        // The outside request has spent the refresh token, so the client's own refresh, due within
        // the 2 second token life, is refused and signs the member out.
        QTRY_VERIFY_WITH_TIMEOUT(r.sawEvent(AuthChangeEvent::SignedOut), 5000);
        // A sign-out can fail only with a session to end, so the member signs in again, and the
        // new tokens join the list.
        const Session again = *await(r.auth().verifyOtp(kDemoEmail, secrets.last())).session;
        secrets << again.accessToken << again.refreshToken;
        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/supabase/auth/v1/logout");
        fault.status = 500;
        fault.body = QByteArrayLiteral("{\"msg\":\"boom\"}");
        m_server->setFault(fault);
        awaitFailure<AuthError>(r.auth().signOut());
        // With nothing captured the loops below would pass without checking a line, so the two
        // expected failures must have been logged.
        QVERIFY(logs.lines().size() >= 2);
        for (const QString &line : logs.lines())
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        // Every request carried the API key.
        for (const auto &req : m_server->requests(QByteArray(), QStringLiteral("/supabase/auth/v1")))
            QCOMPARE(req.header("apikey"), kAnonKey.toUtf8());
    }
};

// The .moc include after this is needed because a Q_OBJECT class defined in a source file has its
// generated code compiled into that same file, once the class is complete.
VERTA_TEST_CLASS(TstAuthClient)
#include "tst_auth_client.moc"
