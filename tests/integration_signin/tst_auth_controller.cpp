#include "signin_fixture.h"

#include "await_task.h"
#include "backend_client.h"
#include "test_registry.h"
#include "test_support.h"

#include "core/auth/auth_controller.h"
#include "core/auth/auth_pkce_deep_link_coordinator.h"
#include "core/auth/auth_service.h"
#include "core/auth/sign_in_state.h"
#include "core/config/auth_redirect_config.h"
#include "platform/errors/errors.h"
#include "platform/supabase/auth_client.h"

#include <QJsonObject>
#include <QUrlQuery>
#include <QtTest>

using namespace verta;
using namespace verta::auth;
using namespace verta::testing;

// Where a test's links come from, as the single-instance intake would deliver them.
class LinkEmitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void link(const QUrl &uri);
    void error(const QString &text);
};

class FakeIncomingLinks : public IncomingLinks {
public:
    std::unique_ptr<QObject> subscribe(std::function<void(QUrl)> onLink, std::function<void(QString)> onError) override
    {
        ++subscriptions;
        // The returned object is the context of both connections, so destroying it ends the
        // subscription. The emitter itself lives on and can serve the next subscriber.
        auto context = std::make_unique<QObject>();
        QObject::connect(&emitter, &LinkEmitter::link, context.get(), [onLink](const QUrl &u) { onLink(u); });
        QObject::connect(&emitter, &LinkEmitter::error, context.get(), [onError](const QString &e) { onError(e); });
        return context;
    }
    QCoro::Task<std::optional<QUrl>> launchLink() override
    {
        // Counted before the possible failure, so an attempt that throws is a read as well.
        ++launchReads;
        if (failLaunchRead)
            throw StateError(QStringLiteral("arguments unreadable"));
        co_return launch;
    }

    LinkEmitter emitter;
    int subscriptions = 0;
    int launchReads = 0;
    bool failLaunchRead = false;
    std::optional<QUrl> launch;
};

class TestAuthController : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    standin::AuthModule *m_auth = nullptr;

    // The override keeps its own copy of `effects`. The log is shared through its pointer, so
    // tests see entries made later, but `failLocaleSync` is copied by value and has to be set
    // before this call.
    std::unique_ptr<state::ProviderContainer> containerWith(const SideEffects &effects)
    {
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            authControllerProvider.overrideWith([effects] { return effects.controller(); })});
    }

    // Asks the client for its session instead of the controller for its state, so the tests can
    // check the two independently of each other.
    bool signedIn() const { return testing::backendClient().currentSession().has_value(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
        m_auth = standin::AuthModule::of(*m_server);
        QVERIFY(m_auth);
    }
    void init()
    {
        // The server is reset before the new client connects, so users, faults and recorded
        // requests of the previous test do not reach this one.
        m_server->reset();
        initializeClientAgainst(*m_server);
    }
    void cleanupTestCase() { testing::dropClient(); }

    void startsIdle()
    {
        // A controller nobody has used yet must already hold a value. Otherwise a screen reading
        // it first would show a spinner or an error before any action.
        SideEffects effects;
        auto c = containerWith(effects);
        const AuthState s = c->read(authControllerProvider);
        QVERIFY(s.hasValue() && !s.isLoading() && !s.hasError());
    }

    // Each action that signs a member in reconciles the language, then makes push ready.
    void signInRunsLanguageThenPush()
    {
        SideEffects effects;
        auto c = containerWith(effects);
        auto controller = c->notifier(authControllerProvider);
        QList<bool> loadingSeen;
        // Declared after `loadingSeen`, which its callback holds by reference, so it is destroyed
        // first. Only the first recorded state is checked below: the action has to announce
        // loading before anything else.
        auto sub = c->listen(authControllerProvider,
                             [&loadingSeen](const AuthState &s) { loadingSeen.append(s.isLoading()); });
        await(controller->signIn(kMemberEmail, kMemberPassword));
        QVERIFY(signedIn());
        QCOMPARE(*effects.log, (QStringList{"locale", "push"}));
        QCOMPARE(loadingSeen.first(), true);
        const AuthState s = c->read(authControllerProvider);
        QVERIFY(s.hasValue() && !s.hasError() && !s.isLoading());
    }

    void failedSignInLeavesLanguageAndPushAlone_data()
    {
        // Each row has one wrong half: a known address with a wrong password, then a valid
        // password with an unknown address. Both must end the same way.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << kMemberEmail << QStringLiteral("wrong-pass");
        QTest::newRow("unknown e-mail") << QStringLiteral("nobody@example.com") << kMemberPassword;
    }
    void failedSignInLeavesLanguageAndPushAlone()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        SideEffects effects;
        auto c = containerWith(effects);
        // The failure has to show in two places: thrown to the caller as an `AuthError`, and kept
        // as the error of the controller's state, with loading ended.
        const auto error = awaitFailure<AuthError>(c->notifier(authControllerProvider)->signIn(email, password));
        QVERIFY(error);
        QVERIFY(!error->message().isEmpty());
        QVERIFY(effects.log->isEmpty());
        QVERIFY(!signedIn());
        const AuthState s = c->read(authControllerProvider);
        QVERIFY(s.hasError());
        QVERIFY(!s.isLoading());
    }

    void transportFailureReachesCallerUnchanged()
    {
        SideEffects effects;
        auto c = containerWith(effects);
        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/supabase/auth/v1/token");
        // Status 200 with a broken body gets past a check of the status and fails when the answer
        // is parsed. The test therefore catches the general `Error`, not the `AuthError` that
        // refused credentials give.
        fault.status = 200;
        fault.malformedJson = true;
        m_server->setFault(fault);
        bool sawError = false;
        try {
            await(c->notifier(authControllerProvider)->signIn(kMemberEmail, kMemberPassword));
        } catch (const Error &) {
            sawError = true;
        }
        QVERIFY(sawError);
        QVERIFY(c->read(authControllerProvider).hasError());
        QVERIFY(effects.log->isEmpty());
    }

    void languageSyncFailureIsSwallowed()
    {
        SideEffects effects;
        effects.failLocaleSync = true;
        auto c = containerWith(effects);
        await(c->notifier(authControllerProvider)->signIn(kMemberEmail, kMemberPassword));
        // "locale" in the log proves that the sync was started and failed, not skipped. "push"
        // after it shows that the failure did not stop the remaining steps.
        QCOMPARE(*effects.log, (QStringList{"locale", "push"}));
        QVERIFY(!c->read(authControllerProvider).hasError());
    }

    // Sign-up sends exactly the app's metadata and the platform's redirect; the one-time code
    // flow signs in with the code the stand-in mailed, once.
    void signUpAndCodeFlow()
    {
        SideEffects effects;
        auto c = containerWith(effects);
        auto controller = c->notifier(authControllerProvider);
        const QString email = QStringLiteral("new.rider@example.com");
        await(controller->signUp(email, QStringLiteral("secret-pass-1")));
        const auto user = m_auth->user(email);
        QVERIFY(user);
        QCOMPARE(user->value("user_metadata").toObject(), (QJsonObject{{"registration_source", "verta_app"}}));
        const auto signups = m_server->requests("POST", QStringLiteral("/supabase/auth/v1/signup"));
        QCOMPARE(signups.size(), 1);
        QCOMPARE(signups.first().queryValue(QStringLiteral("redirect_to")),
                 config::AuthRedirectConfig::emailRedirectToForPlatform());

        // A new client has an empty session store, so the `signedIn()` check after the code
        // verification cannot pass on a session left by the sign-up. The same controller is used
        // on, now over the new client.
        testing::dropClient();
        initializeClientAgainst(*m_server);
        effects.log->clear();
        await(controller->sendEmailOtp(kMemberEmail));
        QVERIFY(effects.log->isEmpty()); // nothing runs after sending
        const auto otp = m_server->requests("POST", QStringLiteral("/supabase/auth/v1/otp"));
        QCOMPARE(otp.last().json().toObject().value("data").toObject(),
                 (QJsonObject{{"registration_source", "verta_app"}}));
        const auto code = m_auth->lastCodeFor(kMemberEmail);
        QVERIFY(code);
        await(controller->verifyEmailOtp(kMemberEmail, *code));
        QVERIFY(signedIn());
        // A code verification also completes the pending registration, last.
        QCOMPARE(*effects.log, (QStringList{"locale", "push", "registration"}));

        await(AuthService::signOut());
        // The code is the one that worked a moment ago, so its refusal shows that it was used up.
        // The line after it tries an empty address, which must fail as an `AuthError` too.
        QVERIFY(awaitFailure<AuthError>(controller->verifyEmailOtp(kMemberEmail, *code))); // reused
        QVERIFY(awaitFailure<AuthError>(controller->verifyEmailOtp(QString(), QStringLiteral("123456"))));
    }

    void signOutClearsPushTokenFirst()
    {
        SideEffects effects;
        auto c = containerWith(effects);
        auto controller = c->notifier(authControllerProvider);
        await(controller->signIn(kMemberEmail, kMemberPassword));
        // Drops "locale" and "push" from the sign-in, so the comparison below sees the sign-out
        // alone: the push token is cleared first, and "forget" follows from the `signedOut`
        // signal.
        effects.log->clear();
        await(controller->signOut());
        QCOMPARE(*effects.log, (QStringList{"push-cleared", "forget"}));
        QVERIFY(!signedIn());
    }

    // The screens' sign-in state, taken before the sign-in, names the member once signed in and
    // nobody after the sign-out, with one change each.
    void signInStateFollowsTheSession()
    {
        SideEffects effects;
        auto c = containerWith(effects);
        const std::shared_ptr<SignInState> state = c->read(signInStateProvider);
        QVERIFY(!state->signedIn());
        // Attached after the signed-out state was read, so the counts below cover later changes
        // only: 1 after the sign-in, 2 after the sign-out.
        QSignalSpy changed(state.get(), &SignInState::changed);
        auto controller = c->notifier(authControllerProvider);
        await(controller->signIn(kMemberEmail, kMemberPassword));
        // Waits, because the state may hear of the new session on a later turn than the one that
        // finishes the action. The member's id is then compared with the client's own session.
        QTRY_VERIFY(state->signedIn());
        QCOMPARE(state->memberId(), testing::backendClient().currentSession()->user.id);
        QCOMPARE(state->property("memberId").toString(), state->memberId());
        QCOMPARE(changed.size(), 1);

        // A container without a client of its own, made now, follows the application's.
        state::ProviderContainer own;
        const std::shared_ptr<SignInState> other = own.read(signInStateProvider);
        // Compared without waiting: a state created while a member is signed in has to know the
        // member from the start, without a further session change to tell it.
        QCOMPARE(other->memberId(), state->memberId());

        await(controller->signOut());
        QTRY_VERIFY(!state->signedIn());
        QVERIFY(state->memberId().isEmpty());
        QCOMPARE(changed.size(), 2);
        QTRY_VERIFY(!other->signedIn());
    }

    void failedSignOutHasClearedPushTokenAndKeepsTheSyncedMember()
    {
        SideEffects effects;
        auto c = containerWith(effects);
        auto controller = c->notifier(authControllerProvider);
        await(controller->signIn(kMemberEmail, kMemberPassword));
        effects.log->clear();
        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/supabase/auth/v1/logout");
        // The server refuses the logout after the push token step has run. "forget" must be
        // missing from the log, because it is recorded on `signedOut`, which may not be emitted
        // for a sign-out that failed.
        fault.status = 500;
        m_server->setFault(fault);
        bool failed = false;
        try {
            await(controller->signOut());
        } catch (const Error &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(*effects.log, (QStringList{"push-cleared"}));
        QVERIFY(c->read(authControllerProvider).hasError());
        // Still signed in, as the synced member says: not signed out on this side only.
        QVERIFY(signedIn());
    }

    // A fragment-form callback completes the proof-key sign-in with every parameter in the
    // query; the same link while signed in, or a query-form one, is left alone.
    void coordinatorExchangesFragmentCallback()
    {
        auto links = std::make_shared<FakeIncomingLinks>();
        AuthPkceDeepLinkCoordinator coordinator(links);
        await(coordinator.start());
        QCOMPARE(links->subscriptions, 1);

        // Asking for the mail has to come first: it leaves the proof-key verifier in the client,
        // and the code taken from the mailed link can be exchanged only together with that
        // verifier.
        await(AuthService::sendEmailOtp(kMemberEmail));
        const auto code = m_auth->authCodeFromLastLink(kMemberEmail);
        QVERIFY(code);
        m_server->clearRequests();
        const QUrl link(
            QStringLiteral("com.example.verta://login-callback/?lang=ru#code=%1&type=magiclink").arg(*code));
        // The emit returns before the exchange has been answered, so the session is waited for.
        // The link carries `lang=ru` in its query and the code in its fragment, which makes it a
        // fragment-form callback.
        Q_EMIT links->emitter.link(link);
        QTRY_VERIFY(signedIn());
        const auto exchanges = m_server->requests("POST", QStringLiteral("/supabase/auth/v1/token"));
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges.first().queryValue(QStringLiteral("grant_type")), QStringLiteral("pkce"));

        m_server->clearRequests();
        Q_EMIT links->emitter.link(link);
        QTest::qWait(200); // a while in which the used link may not be exchanged again
        QVERIFY(m_server->requests("POST", QStringLiteral("/supabase/auth/v1/token")).isEmpty());
    }

    void coordinatorIgnoresOtherLinks_data()
    {
        // The first row has a code in both places, and the one in the query decides that the link
        // is left alone. The others fail on the scheme and on the missing code.
        QTest::addColumn<QString>("uri");
        QTest::newRow("code in query and fragment") << "com.example.verta://login-callback/?code=a#code=b";
        QTest::newRow("other scheme") << "https://elsewhere.example/cb#code=b";
        QTest::newRow("fragment without code") << "com.example.verta://login-callback/#access_token=x";
    }
    void coordinatorIgnoresOtherLinks()
    {
        QFETCH(QString, uri);
        m_server->clearRequests();
        AuthPkceDeepLinkCoordinator coordinator;
        // Awaiting the handler directly means that its work is finished when the requests are
        // checked, so no waiting time is needed to show that nothing was sent.
        await(coordinator.handleUri(QUrl(uri)));
        QVERIFY(m_server->requests({}, QStringLiteral("/supabase/auth/v1")).isEmpty());
        QVERIFY(!signedIn());
    }

    void coordinatorLogsFailedExchangeWithoutSecrets()
    {
        LogCapture logs;
        await(AuthService::sendEmailOtp(kMemberEmail));
        // The verifier this process stored does not match the code of another flow.
        const QString forged = QStringLiteral("forged-code-123");
        AuthPkceDeepLinkCoordinator coordinator;
        // The refused exchange must not throw out of the handler, since `await` would pass the
        // error on and fail the test. It leaves one log line, which may not contain the code from
        // the link.
        await(coordinator.handleUri(QUrl(QStringLiteral("com.example.verta://login-callback/#code=") + forged)));
        QVERIFY(!signedIn());
        const QStringList lines = logs.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("AuthPkceDeepLinkCoordinator: ")));
        QVERIFY(!lines.first().contains(forged));
    }

    // The launch link is read once per process, even when start runs again; a second start
    // replaces the subscription.
    void launchLinkHandledOnce()
    {
        auto links = std::make_shared<FakeIncomingLinks>();
        await(AuthService::sendEmailOtp(kMemberEmail));
        const auto code = m_auth->authCodeFromLastLink(kMemberEmail);
        QVERIFY(code);
        // Set before `start()`, which reads the launch link itself. No link is emitted here, so
        // the session can come from the launch link alone.
        links->launch = QUrl(QStringLiteral("com.example.verta://login-callback/#code=") + *code);
        AuthPkceDeepLinkCoordinator coordinator(links);
        await(coordinator.start());
        // Checked without waiting: `start()` completes only after the launch link's exchange has.
        QVERIFY(signedIn());
        await(coordinator.start());
        QCOMPARE(links->launchReads, 1);
        QCOMPARE(links->subscriptions, 2);
    }

    void launchLinkReadFailureAndStreamErrorAreLogged()
    {
        LogCapture logs;
        auto links = std::make_shared<FakeIncomingLinks>();
        // The launch read fails inside `start()`, which must still complete and leave the
        // coordinator subscribed. The stream error emitted afterwards proves it, as it reaches the
        // log through that subscription.
        links->failLaunchRead = true;
        AuthPkceDeepLinkCoordinator coordinator(links);
        await(coordinator.start());
        Q_EMIT links->emitter.error(QStringLiteral("socket closed"));
        QVERIFY(coordinator.isSubscribed());
        const QStringList lines = logs.lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(
            lines.at(0).startsWith(QStringLiteral("AuthPkceDeepLinkCoordinator: reading the launch link failed: ")));
        QCOMPARE(lines.at(1), QStringLiteral("AuthPkceDeepLinkCoordinator stream error: socket closed"));
    }
};

// Two classes with `Q_OBJECT` are defined in this source file, so their generated meta-object code
// has to be included at its end.
VERTA_TEST_CLASS(TestAuthController)
#include "tst_auth_controller.moc"
