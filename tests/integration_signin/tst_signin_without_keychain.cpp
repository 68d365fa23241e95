#include "signin_fixture.h"
#include "connectivity_use.h"

#include "await_task.h"
#include "backend_client.h"
#include "test_registry.h"
#include "test_support.h"

#include "core/auth/auth_controller.h"
#include "core/auth/auth_service.h"
#include "core/auth/offline_credentials_store.h"
#include "core/network/connectivity_source.h"
#include "screens/auth/controllers/email_auth_screen_state.h"
#include "platform/errors/errors.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/secure_session_storage.h"
#include "manual_connectivity_source.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace verta;
using namespace verta::auth;
using namespace verta::testing;

namespace {
const QString kSessionKey = QStringLiteral("verta.supabase.auth.session");
const QString kVerifierKey = QStringLiteral("verta.supabase.auth.code_verifier");
const QString kCallback = QStringLiteral("com.example.verta://login-callback/");
const QString kNothingKept = QStringLiteral("Не удалось обратиться к защищённому хранилищу: вход и пароль не сохранены "
                                            "на этом устройстве. После перезапуска войдите снова.");
} // namespace

// Signing in where the protected storage cannot be reached (Linux without a Secret Service, a
// locked keychain): the back end's answer decides, the session lives in memory for the run, and
// every storage failure is one log line without a secret. The client is made as the application
// makes it, over the process's protected storage, against the stand-in.
class TstSignInWithoutKeychain : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    standin::AuthModule *m_auth = nullptr;
    std::shared_ptr<ScriptedSecureStore> m_store;
    network::ManualConnectivitySource m_connectivity;

    std::unique_ptr<state::ProviderContainer> containerWith(const SideEffects &effects)
    {
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            authControllerProvider.overrideWith([effects] { return effects.controller(); }),
            securestorage::secureStoreProvider.overrideWithValue(m_store)});
    }
    static bool signedIn() { return testing::backendClient().currentSession().has_value(); }

    void script(const QString &keychain)
    {
        if (keychain == QLatin1String("none"))
            m_store->failEverything();
        m_store->failWrites = m_store->failWrites || keychain == QLatin1String("writes");
        m_store->failRemovals = m_store->failRemovals || keychain == QLatin1String("removals");
    }

    // Each storage failure was one bracketed line; none carried a secret.
    static void checkLines(const LogCapture &logs, const QStringList &secrets)
    {
        for (const QString &line : logs.lines()) {
            QVERIFY2(line.startsWith(QLatin1Char('[')) && !line.contains(QLatin1Char('\n')), qPrintable(line));
            for (const QString &secret : secrets)
                QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(line));
        }
    }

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
        m_server->reset();
        m_store = std::make_shared<ScriptedSecureStore>();
        testing::useConnectivity(&m_connectivity);
        initializeClientInProtectedStorage(*m_server, m_store);
    }
    void cleanup()
    {
        testing::dropClient();
        testing::useConnectivity(nullptr);
    }

    // The sign-in screen with "remember the password" ticked: a correct password leads home,
    // whatever the storage does with the session, the verifier and the remembered pair; a pair
    // that could not be kept is reported, not only logged.
    void passwordSignInOnTheSignInScreen_data()
    {
        QTest::addColumn<QString>("keychain");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("no keychain service")
            << "none"
            << QStringList{"[supabase] session not kept across restarts: ", "[auth] password not remembered: ",
                           "[auth] remembered password unreadable: "}
            << false;
        QTest::newRow("writes refused") << "writes"
                                        << QStringList{"[supabase] session not kept across restarts: ",
                                                       "[auth] password not remembered: "}
                                        << false;
        QTest::newRow("removals refused")
            << "removals" << QStringList{"[supabase] stored proof-key verifier not removed: "} << true;
    }
    void passwordSignInOnTheSignInScreen()
    {
        QFETCH(QString, keychain);
        QFETCH(QStringList, logged);
        QFETCH(bool, remembered);
        script(keychain);
        LogCapture logs;
        SideEffects effects;
        auto c = containerWith(effects);
        presentation::EmailAuthScreenState screen(*c);
        QSignalSpy messages(&screen, &presentation::EmailAuthScreenState::message);
        QSignalSpy locations(&screen, &presentation::EmailAuthScreenState::replaceLocation);
        screen.setEmail(kMemberEmail);
        screen.setPassword(kMemberPassword);
        screen.setRemember(true);
        await(screen.runSubmit());
        QVERIFY(await(testing::backendClient().sessionStored()) || !remembered);

        if (remembered) {
            QTRY_VERIFY(m_store->contents().contains(OfflineCredentialsStore::passwordKey));
            QVERIFY2(messages.isEmpty(), messages.isEmpty() ? "" : qPrintable(messages.first().first().toString()));
        } else {
            QTRY_COMPARE(messages.size(), 1);
            QCOMPARE(messages.first().first().toString(), kNothingKept);
        }
        QCOMPARE(locations.size(), 1);
        QCOMPARE(locations.first().first().toString(), QStringLiteral("/home"));
        QVERIFY(!screen.busy());
        QVERIFY(signedIn());
        QCOMPARE(*effects.log, (QStringList{"locale", "push"}));
        QVERIFY(!c->read(authControllerProvider).hasError());
        QTRY_VERIFY(!c->read(hasOfflineStoredCredentialsProvider).isLoading());
        QCOMPARE(screen.hasStoredPassword(), remembered);
        // The session holds for this run: the member's requests are authorised with it.
        const supabase::Session session = *AuthService::currentSession();
        QCOMPARE(await(testing::backendClient().auth().getUser()).email, kMemberEmail);

        await(c->notifier(authControllerProvider)->signOut());
        QVERIFY(!signedIn());
        QVERIFY(!c->read(authControllerProvider).hasError());
        QCOMPARE(m_auth->liveSessionCount(session.user.id), 0);

        for (const QString &fragment : logged)
            QVERIFY2(logs.contains(fragment),
                     qPrintable(fragment + QStringLiteral(" not in:\n") + logs.lines().join('\n')));
        checkLines(logs, {kMemberPassword, session.accessToken, session.refreshToken});
    }

    // A keyring that holds its answer (its prompt unanswered) holds up no sign-in: the screen
    // leads home at once, and what the keyring then does decides what is kept and what is said,
    // once.
    void keyringHoldsItsAnswer_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("said");
        QTest::newRow("answered, remembered") << false << true << QString();
        QTest::newRow("cancelled, remembered") << true << true << kNothingKept;
        QTest::newRow("cancelled, not remembered")
            << true << false
            << QStringLiteral("Не удалось обратиться к защищённому хранилищу: вход не сохранён на этом устройстве. "
                              "После перезапуска войдите снова.");
    }
    void keyringHoldsItsAnswer()
    {
        QFETCH(bool, refused);
        QFETCH(bool, remember);
        QFETCH(QString, said);
        auto keyring = std::make_shared<securestorage::InMemorySecureStore>();
        initializeClientInProtectedStorage(*m_server, keyring);
        SideEffects effects;
        auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            authControllerProvider.overrideWith([effects] { return effects.controller(); }),
            securestorage::secureStoreProvider.overrideWithValue(keyring)});
        presentation::EmailAuthScreenState screen(*c);
        QSignalSpy messages(&screen, &presentation::EmailAuthScreenState::message);
        QSignalSpy locations(&screen, &presentation::EmailAuthScreenState::replaceLocation);
        screen.setEmail(kMemberEmail);
        screen.setPassword(kMemberPassword);
        screen.setRemember(remember);
        keyring->hold();
        await(screen.runSubmit());
        QCOMPARE(locations.size(), 1);
        QVERIFY(!screen.busy());
        QVERIFY(signedIn());
        QVERIFY(keyring->heldCount() > 0);

        if (refused)
            keyring->setFailure(QStringLiteral("The operation was cancelled by the user"));
        keyring->release();
        QCOMPARE(await(testing::backendClient().sessionStored()), !refused);
        if (said.isEmpty()) {
            QTRY_VERIFY(keyring->contents().contains(OfflineCredentialsStore::passwordKey));
            QVERIFY(keyring->contents().contains(kSessionKey));
        } else {
            QTRY_COMPARE(messages.size(), 1);
            QCOMPARE(messages.first().first().toString(), said);
        }
        QTest::qWait(50); // a while in which nothing more may be said
        QCOMPARE(messages.size(), said.isEmpty() ? 0 : 1);
        QVERIFY(signedIn());
        keyring->setFailure(std::nullopt);
    }

    // A keyring that holds its answer holds up no read of the member's data: a token refreshed
    // meanwhile is stored behind it, and every read that waited for the refresh goes out (a
    // refresh that waited for the keyring kept the profile form on its spinner for good).
    void refreshWhileTheKeyringHolds()
    {
        auto keyring = std::make_shared<securestorage::InMemorySecureStore>();
        initializeClientInProtectedStorage(*m_server, keyring);
        m_auth->setAccessTokenTtl(std::chrono::seconds(1)); // every token is due for a refresh
        const supabase::Session first = *await(AuthService::signIn(kMemberEmail, kMemberPassword)).session;
        QVERIFY(await(testing::backendClient().sessionStored()));
        keyring->hold();
        m_server->clearRequests();
        for (int round = 0; round < 2; ++round) {
            const QJsonArray rows = await(testing::backendClient()
                                              .from(QStringLiteral("profiles"))
                                              .select(QStringLiteral("id"))
                                              .eq(QStringLiteral("id"), first.user.id)
                                              .rows(),
                                          std::chrono::seconds(15));
            QCOMPARE(rows.size(), 1);
        }
        QCOMPARE(m_server->requests("GET", QStringLiteral("/supabase/rest/v1/profiles")).size(), 2);
        const auto refreshes = m_server->requests("POST", QStringLiteral("/supabase/auth/v1/token"));
        QVERIFY(!refreshes.isEmpty());
        for (const auto &refresh : refreshes)
            QCOMPARE(refresh.queryValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        QVERIFY(keyring->heldCount() > 0);
        keyring->release();
        QVERIFY(await(testing::backendClient().sessionStored()));
        m_auth->setAccessTokenTtl(std::chrono::hours(1));
    }

    // The stored-password button with a storage that cannot be read: the failure is reported and
    // nobody is signed in.
    void storedPasswordUnreadable()
    {
        m_store->failEverything();
        LogCapture logs;
        SideEffects effects;
        auto c = containerWith(effects);
        presentation::EmailAuthScreenState screen(*c);
        QSignalSpy messages(&screen, &presentation::EmailAuthScreenState::message);
        await(screen.runStoredCredentialsSignIn());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().first().toString().startsWith(
                     QStringLiteral("Произошла непредвиденная ошибка: Не удалось обратиться к защищённому хранилищу")),
                 qPrintable(messages.first().first().toString()));
        QVERIFY(!screen.busy());
        QVERIFY(!signedIn());
        QVERIFY(m_server->requests("POST", QStringLiteral("/supabase/auth/v1/token")).isEmpty());
    }

    // The code, the e-mail link (proof-key exchange) and sign-up: the verifier the storage does
    // not take waits in memory, and a verifier that cannot be removed does not fail the exchange.
    void codeFlowsWithoutKeychain_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("keychain");
        QTest::newRow("six-digit code, no keychain service") << "code"
                                                             << "none";
        QTest::newRow("e-mail link, no keychain service") << "link"
                                                          << "none";
        QTest::newRow("e-mail link, verifier removal refused") << "link"
                                                               << "removals";
        QTest::newRow("sign-up, no keychain service") << "signup"
                                                      << "none";
    }
    void codeFlowsWithoutKeychain()
    {
        QFETCH(QString, flow);
        QFETCH(QString, keychain);
        script(keychain);
        LogCapture logs;
        SideEffects effects;
        auto c = containerWith(effects);
        auto controller = c->notifier(authControllerProvider);
        QStringList secrets;
        if (flow == QLatin1String("signup")) {
            await(controller->signUp(QStringLiteral("new.rider@example.com"), QStringLiteral("secret-pass-1")));
            secrets << QStringLiteral("secret-pass-1");
        } else {
            await(AuthService::sendEmailOtp(kMemberEmail));
            // A storage that takes writes holds the verifier the exchange then reads.
            QCOMPARE(m_store->contents().contains(kVerifierKey), keychain == QLatin1String("removals"));
            secrets << m_store->contents().value(kVerifierKey);
            if (flow == QLatin1String("code")) {
                const std::optional<QString> code = m_auth->lastCodeFor(kMemberEmail);
                QVERIFY(code);
                secrets << *code;
                await(controller->verifyEmailOtp(kMemberEmail, *code));
            } else {
                const std::optional<QString> code = m_auth->authCodeFromLastLink(kMemberEmail);
                QVERIFY(code);
                secrets << *code;
                const auto answer =
                    await(testing::backendClient().auth().getSessionFromUrl(QUrl(kCallback + "?code=" + *code)));
                QVERIFY(answer.session);
                const auto exchange = m_server->requests("POST", QStringLiteral("/supabase/auth/v1/token"));
                QCOMPARE(exchange.size(), 1);
                QCOMPARE(exchange.first().queryValue(QStringLiteral("grant_type")), QStringLiteral("pkce"));
            }
        }
        QVERIFY(signedIn());
        QVERIFY(!c->read(authControllerProvider).hasError());
        const supabase::Session session = *AuthService::currentSession();
        secrets << session.accessToken << session.refreshToken;
        await(c->notifier(authControllerProvider)->signOut());
        QVERIFY(!signedIn());
        QVERIFY(logs.contains(keychain == QLatin1String("none")
                                  ? QStringLiteral("[supabase] proof-key verifier kept for this run only: ")
                                  : QStringLiteral("[supabase] stored proof-key verifier not removed: ")));
        checkLines(logs, secrets);
    }

    // The start of the application with a storage that cannot be read, or a damaged entry that
    // cannot be removed: signed out, no launch error.
    void launchWithoutKeychain_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("logged");
        QTest::newRow("storage unreadable") << "unreadable"
                                            << "[supabase] stored session unreadable: ";
        QTest::newRow("damaged entry that cannot be removed") << "damaged"
                                                              << "[supabase] stored session damaged, not removed: ";
    }
    void launchWithoutKeychain()
    {
        QFETCH(QString, situation);
        QFETCH(QString, logged);
        await(m_store->write(kSessionKey, QStringLiteral("not a session")));
        if (situation == QLatin1String("unreadable"))
            m_store->failEverything();
        else
            m_store->failRemovals = true;
        LogCapture logs;
        initializeClientInProtectedStorage(*m_server, m_store);
        QVERIFY(!signedIn());
        QVERIFY2(logs.contains(logged), qPrintable(logs.lines().join('\n')));
        // And a sign-in works from there.
        await(AuthService::signIn(kMemberEmail, kMemberPassword));
        QVERIFY(signedIn());
    }
};

VERTA_TEST_CLASS(TstSignInWithoutKeychain)
#include "tst_signin_without_keychain.moc"
