#include <QtTest>

#include "app/app_services.h"

#include "app/launch.h"
#include "app/router/verta_router.h"
#include "auth_module.h"
#include "config/build_settings.h"
#include "core/auth/auth_pkce_deep_link_coordinator.h"
#include "core/auth/auth_service.h"
#include "core/auth/offline_credentials_store.h"
#include "core/locale/app_locale_controller.h"
#include "core/network/connectivity_source.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/securestorage/secure_store.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "await_task.h"
#include "test_registry.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::testing;

namespace {

const QString kEmail = QStringLiteral("maria.ivanova@example.com");
const QString kPassword = QStringLiteral("demo12345");

} // namespace

// The three sign-in screens inside the running application against the stand-in back end:
// what each shows, its checks and messages, and where each action leads.
class TstSignInScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // These pointers are borrowed from the fixture and set in initTestCase(), once the application
    // has started; they are null before that and nothing here deletes them.
    standin::StandinServer *m_server = nullptr;
    standin::AuthModule *m_auth = nullptr;
    QQuickWindow *m_window = nullptr;
    // The store the application itself uses: a pair saved through it changes the stored-password
    // button on screen.
    std::shared_ptr<securestorage::SecureStore> m_secure;

    router::Router *router() const { return m_app.router(); }
    QQuickItem *item(const QString &name) const { return m_app.item(name); }
    QString textOf(const QString &name) const { return m_app.textOf(name); }
    QString labelOf(const QString &name) const { return m_app.labelOf(name); }
    // Looks for a visible "error" item inside the named field. The result is empty when no error
    // shows, but also when the field itself is not found, so an empty result alone does not prove
    // the field is there.
    QString fieldError(const QString &field) const
    {
        QQuickItem *f = item(field);
        QQuickItem *e = f ? AppWindowFixture::findVisible(f, QStringLiteral("error")) : nullptr;
        return e ? e->property("text").toString() : QString();
    }
    // QVERIFY2 returns only from this helper. After a failed click the test is marked failed, yet
    // its next lines still run against the unchanged screen; the same holds for type() and
    // goToSignIn().
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void type(const QString &field, const QString &text)
    {
        QVERIFY2(m_app.type(field, text), qPrintable(m_app.error()));
    }
    QString snackBar() const { return m_app.snackBar(); }
    bool settledScreen(const QString &name) { return m_app.settledScreen(name); }

    void goToSignIn()
    {
        // A message left from an earlier test would otherwise satisfy waits such as the one for a
        // non-empty snack bar in signInErrorsShowTheirText().
        m_app.clearSnackBars();
        // A fresh sign-in screen each time: from another page, so the old one is gone.
        if (router()->location() != QStringLiteral("/otp")) {
            // Going to /auth while already there might keep the old page with its typed text and
            // mode, so /otp serves as the stop in between; when the test already stands on /otp
            // the detour is not needed.
            router()->go(QStringLiteral("/otp"));
            QVERIFY(settledScreen(QStringLiteral("otpScreen")));
        }
        router()->go(QStringLiteral("/auth"));
        // The location is waited for before the screen, so that a redirect elsewhere is reported
        // as a wrong path and not just as a missing page.
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
        QVERIFY(settledScreen(QStringLiteral("emailAuthScreen")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The interface starts in English so that the Russian texts expected below cannot simply
        // come from the chosen language.
        QVERIFY2(m_app.start(QStringLiteral("en")), qPrintable(m_app.error()));
        m_server = m_app.server();
        m_auth = m_app.auth();
        m_window = m_app.window();
        m_secure = m_app.secureStore();
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
    }

    void cleanupTestCase() { m_app.stop(); }

    // Qt Test runs this before every test function and every data row, so no row sees what the row
    // before it typed.
    void init()
    {
        // Several tests end signed in on /home, for example
        // passwordSignInReachesHomeAndRemembers(). The session has to go before the sign-in page
        // is opened again.
        if (auth::AuthService::currentSession())
            await(auth::AuthService::signOut());
        m_server->clearFaults();
        // Undoes the offline report of storedPasswordWhileOffline(), which stays in force if that
        // test stops halfway.
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        goToSignIn();
    }

    // Each mode's texts, in Russian whatever the interface language; link mode turns sign-up off.
    void modesAndTheirTexts()
    {
        QCOMPARE(textOf("appBarTitle"), QStringLiteral("Вход"));
        QCOMPARE(textOf("emailAuthHeading"), QStringLiteral("Вход"));
        QCOMPARE(labelOf("emailField"), QStringLiteral("Электронная почта"));
        QCOMPARE(labelOf("passwordField"), QStringLiteral("Пароль"));
        QCOMPARE(labelOf("rememberBox"), QStringLiteral("Запомнить пароль на этом устройстве"));
        QCOMPARE(labelOf("mainButton"), QStringLiteral("Войти"));
        QCOMPARE(labelOf("linkToggle"), QStringLiteral("Войти по ссылке из письма"));
        QCOMPARE(labelOf("signUpToggle"), QStringLiteral("Нет аккаунта? Зарегистрироваться"));
        // init() reported Wi-Fi, and the stored-password button belongs to the offline state; the
        // note belongs to link mode.
        QVERIFY(!item("storedPasswordButton"));
        QVERIFY(!item("emailLinkNote"));

        click("signUpToggle");
        // The title is waited for because the mode changes after the click; once it has changed,
        // the other texts are read without waiting.
        QTRY_COMPARE(textOf("appBarTitle"), QStringLiteral("Регистрация"));
        QCOMPARE(labelOf("mainButton"), QStringLiteral("Зарегистрироваться"));
        QCOMPARE(labelOf("signUpToggle"), QStringLiteral("Уже есть аккаунт? Войти"));
        QVERIFY(!item("rememberBox"));

        click("linkToggle");
        QTRY_COMPARE(textOf("appBarTitle"), QStringLiteral("Вход по ссылке из письма"));
        QCOMPARE(textOf("emailLinkNote"),
                 QStringLiteral("Мы отправим письмо со ссылкой для входа. Откройте её на этом телефоне."));
        QCOMPARE(labelOf("mainButton"), QStringLiteral("Отправить письмо"));
        QCOMPARE(labelOf("linkToggle"), QStringLiteral("Войти по паролю"));
        QVERIFY(!item("passwordField"));
        QVERIFY(!item("signUpToggle"));

        click("linkToggle"); // back to password sign-in, not sign-up
        QTRY_COMPARE(textOf("appBarTitle"), QStringLiteral("Вход"));
    }

    // An empty error column means that no error may show under that field. In the link-mode row
    // the password columns are not used, since that mode has no password field.
    void validationOnSubmit_data()
    {
        QTest::addColumn<bool>("linkMode");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("empty form") << false << ""
                                    << ""
                                    << "Введите электронную почту"
                                    << "Введите пароль";
        // Three blanks are not empty text, yet they must give the message for a missing address
        // and not the one for a malformed address.
        QTest::newRow("blank e-mail") << false << "   "
                                      << "secret1"
                                      << "Введите электронную почту"
                                      << "";
        QTest::newRow("no dot after @") << false << "rider@example"
                                        << "secret1"
                                        << "Введите корректную электронную почту"
                                        << "";
        QTest::newRow("two at signs") << false << "a@b@c.kz"
                                      << "secret1"
                                      << "Введите корректную электронную почту"
                                      << "";
        // Five characters is one short of the minimum of six, and the e-mail is valid, so only the
        // password error may appear.
        QTest::newRow("five-character password") << false << "rider@example.com"
                                                 << "12345"
                                                 << ""
                                                 << "Пароль должен быть не короче 6 символов";
        QTest::newRow("link mode asks no password") << true << "rider@example"
                                                    << ""
                                                    << "Введите корректную электронную почту"
                                                    << "";
    }
    void validationOnSubmit()
    {
        QFETCH(bool, linkMode);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        if (linkMode)
            click("linkToggle");
        type("emailField", email);
        if (!linkMode)
            type("passwordField", password);
        QVERIFY(fieldError("emailField").isEmpty()); // nothing is checked while typing
        // Forgets earlier traffic, such as the sign-out in init(), so that any auth request found
        // below was sent by this submit.
        m_server->clearRequests();
        click("mainButton");
        // Where no e-mail error is expected, as in the five-character row, this wait is met at
        // once, and the password error is then read right after the click.
        QTRY_COMPARE(fieldError("emailField"), emailError);
        if (!linkMode)
            QCOMPARE(fieldError("passwordField"), passwordError);
        QTest::qWait(100); // a while in which nothing may be sent
        QVERIFY(m_server->requests({}, QStringLiteral("/supabase/auth")).isEmpty());
        QCOMPARE(router()->location(), QStringLiteral("/auth"));
    }

    // A remembered sign-in reaches home and stores the pair; the e-mail is sent trimmed.
    void passwordSignInReachesHomeAndRemembers()
    {
        type("emailField", QStringLiteral("  ") + kEmail + QStringLiteral(" "));
        type("passwordField", kPassword);
        click("rememberBox");
        click("mainButton");
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 10000);
        QVERIFY(auth::AuthService::currentSession());
        const auth::OfflineCredentialsStore store(m_secure);
        // Read without polling: the pair has to be in the store by the time the router shows
        // /home. The e-mail is compared with the address without the typed blanks, so the trimmed
        // form is what must be stored.
        const auto pair = await(store.readPair());
        QVERIFY(pair);
        QCOMPARE(pair->email, kEmail);
        QCOMPARE(pair->password, kPassword);
    }

    // An empty prefix stands for wording that comes from the back end: the test then checks only
    // that the general "unexpected error" text is not used in its place.
    void signInErrorsShowTheirText_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("transportFault");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("wrong password: the back end's message") << "wrong-pass" << false << "";
        // Our client reads an answer that is not JSON as the sign-in service's own failure.
        QTest::newRow("answer that is not JSON") << kPassword << true << "Неожиданный ответ сервиса входа";
    }
    void signInErrorsShowTheirText()
    {
        QFETCH(QString, password);
        QFETCH(bool, transportFault);
        QFETCH(QString, prefix);
        if (transportFault) {
            // Status 200 with a broken body makes the HTTP exchange succeed and the reading of the
            // answer fail. The password in this row is the right one, so the fault is the sole
            // cause of the error.
            standin::Fault fault;
            fault.pathPrefix = QStringLiteral("/supabase/auth/v1/token");
            fault.status = 200;
            fault.malformedJson = true;
            m_server->setFault(fault);
        }
        type("emailField", kEmail);
        type("passwordField", password);
        click("mainButton");
        QTRY_VERIFY_WITH_TIMEOUT(!snackBar().isEmpty(), 10000);
        if (prefix.isEmpty()) {
            QVERIFY(!snackBar().startsWith(QStringLiteral("Произошла непредвиденная ошибка")));
        } else {
            QVERIFY2(snackBar().startsWith(prefix), qPrintable(snackBar()));
            // Some detail must follow the fixed prefix; the prefix alone is not enough.
            QVERIFY(snackBar().size() > prefix.size());
        }
        QVERIFY(!snackBar().contains(password));
        QCOMPARE(router()->location(), QStringLiteral("/auth"));
        QTRY_VERIFY(item("mainButton")->isEnabled()); // busy cleared
    }

    void signUpShowsConfirmationNote()
    {
        click("signUpToggle");
        type("emailField", QStringLiteral("new.member@example.com"));
        type("passwordField", QStringLiteral("secret-pass-1"));
        click("mainButton");
        QTRY_COMPARE_WITH_TIMEOUT(snackBar(), QStringLiteral("Аккаунт создан. Проверьте email для подтверждения."),
                                  10000);
        QVERIFY(m_auth->user(QStringLiteral("new.member@example.com")));
    }

    // Offline the stored-password button appears: disabled without a pair, signing in with it.
    void storedPasswordWhileOffline()
    {
        // The remembered sign-in test leaves a pair in this same store, so it is cleared first to
        // get the disabled button.
        await(auth::OfflineCredentialsStore(m_secure).clear());
        // The store was changed directly and not through the application, so the provider is
        // invalidated to make it look again. The same is done after save() below.
        app::appContainer().invalidate(auth::hasOfflineStoredCredentialsProvider);
        m_app.connectivity().setReport({network::ConnectionKind::None});
        QTRY_VERIFY(item("storedPasswordButton"));
        QTRY_COMPARE(labelOf("storedPasswordButton"), QStringLiteral("Нет сохранённого пароля для офлайна"));
        QVERIFY(!item("storedPasswordButton")->isEnabled());

        await(auth::OfflineCredentialsStore(m_secure).save(kEmail, kPassword));
        app::appContainer().invalidate(auth::hasOfflineStoredCredentialsProvider);
        QTRY_COMPARE(labelOf("storedPasswordButton"), QStringLiteral("Войти сохранённым паролем"));
        click("signUpToggle");
        QTRY_VERIFY(!item("storedPasswordButton")); // only in password sign-in mode
        click("signUpToggle");
        QTRY_VERIFY(item("storedPasswordButton"));
        click("storedPasswordButton");
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 10000);

        // The page is opened again while still offline and Wi-Fi is reported only afterwards, so
        // the button's absence is checked after a change of connection on an open page.
        await(auth::AuthService::signOut());
        goToSignIn();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        QTRY_VERIFY(!item("storedPasswordButton"));
    }

    // The e-mail link: the pending page, then the code screen with the mailed code.
    void emailLinkThenCode()
    {
        click("linkToggle");
        type("emailField", kEmail);
        click("mainButton");
        // The address travels in the query percent-encoded, with "@" as %40, while the page must
        // show it decoded.
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(),
                                  QStringLiteral("/auth/check-email?email=maria.ivanova%40example.com"), 10000);
        QVERIFY(settledScreen(QStringLiteral("emailLinkPendingScreen")));
        QCOMPARE(textOf("appBarTitle"), QStringLiteral("Проверьте почту"));
        QVERIFY(textOf("sentTo").contains(kEmail));
        QVERIFY(textOf("sentTo").startsWith(QStringLiteral("Письмо отправлено на ")));
        QCOMPARE(labelOf("haveCodeButton"), QStringLiteral("У меня есть код из письма"));
        QCOMPARE(labelOf("changeAddressButton"), QStringLiteral("Изменить адрес"));

        click("haveCodeButton");
        QVERIFY(settledScreen(QStringLiteral("otpScreen")));
        QCOMPARE(textOf("appBarTitle"), QStringLiteral("Код из письма"));
        QCOMPARE(textOf("sentTo"), QStringLiteral("Письмо отправлено на ") + kEmail);
        QCOMPARE(labelOf("codeField"), QStringLiteral("OTP-код"));

        // Five characters with a blank among them, so four digits: the check on the page must
        // refuse it, and the empty request list below shows that nothing was sent.
        type("codeField", QStringLiteral("12 45"));
        m_server->clearRequests();
        click("verifyButton");
        QTRY_COMPARE(snackBar(), QStringLiteral("Введите шестизначный код из письма"));
        QVERIFY(m_server->requests({}, QStringLiteral("/supabase/auth")).isEmpty());

        const auto code = m_auth->lastCodeFor(kEmail);
        QVERIFY(code);
        // Takes away the six-digit message before the next attempt, so that it does not stand in
        // front of the confirmation awaited at the end.
        router()->rootNavigator()->clearSnackBars();
        // A six-digit code plus "99" makes eight characters; the field must drop the last two, or
        // the code would not match. The step also relies on type() replacing the earlier entry.
        type("codeField", *code + QStringLiteral("99")); // the field keeps six characters
        click("verifyButton");
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(snackBar(), QStringLiteral("Email подтверждён"), 10000);
    }

    void wrongCodeShowsItsError()
    {
        // Opened without an address in the query, so the "sent to" line ends right after its fixed
        // words.
        router()->go(QStringLiteral("/otp"));
        QVERIFY(settledScreen(QStringLiteral("otpScreen")));
        QCOMPARE(textOf("sentTo"), QStringLiteral("Письмо отправлено на "));
        // Six digits pass the length check that stopped "12 45", so the error shown comes from the
        // confirmation step itself. Only its fixed beginning is compared, and the page must stay
        // open for another try.
        type("codeField", QStringLiteral("000000"));
        click("verifyButton");
        QTRY_VERIFY_WITH_TIMEOUT(snackBar().startsWith(QStringLiteral("Не удалось подтвердить код: ")), 10000);
        QCOMPARE(router()->location(), QStringLiteral("/otp"));
    }

    // A completed link (here by the deep-link coordinator) leads home from the pending page.
    void completedLinkLeadsHome()
    {
        await(auth::AuthService::sendEmailOtp(kEmail));
        router()->go(QStringLiteral("/auth/check-email?email=") + kEmail);
        QVERIFY(settledScreen(QStringLiteral("emailLinkPendingScreen")));
        const auto code = m_auth->authCodeFromLastLink(kEmail);
        QVERIFY(code);
        // Hands the coordinator the callback address directly, with the code in the fragment, so
        // the test needs no link opened by the operating system. The pending page is not touched;
        // it must leave for /home because the session appears.
        await(m_app.services()->signInLinks().handleUri(
            QUrl(QStringLiteral("com.example.verta://login-callback/#code=") + *code)));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 10000);

        const QString shots =
            qEnvironmentVariable("VERTA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
        // Saving an image does not create missing folders, so the path is made first.
        QDir().mkpath(shots);
        // The test stands on /home by now, so it signs out and returns to the sign-in page for the
        // picture, which is saved for viewing and compared with nothing.
        await(auth::AuthService::signOut());
        goToSignIn();
        m_window->grabWindow().save(shots + QStringLiteral("/sign-in.png"));
    }
};

// The .moc include below must stay: a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
VERTA_TEST_CLASS(TstSignInScreens)
#include "tst_signin_screens.moc"
