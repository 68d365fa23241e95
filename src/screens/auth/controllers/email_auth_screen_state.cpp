/*
 * Runs the sign-in form: it checks the fields, performs the request of the current mode through
 * the auth controller and reports back by signals. submit() and signInWithStoredCredentials()
 * refuse to start while busy and launch the coroutines runSubmit() and
 * runStoredCredentialsSignIn(). Both may outlive the screen, so they work on local copies and test
 * a QPointer to it after each wait before touching it. A successful password sign-in also starts
 * keepSignIn(), which runs on its own, independent of the busy flag.
 */
#include "screens/auth/controllers/email_auth_screen_state.h"

#include "core/auth/auth_controller.h"
#include "core/auth/offline_credentials_store.h"
#include "core/core_logging.h"
#include "core/network/network_providers.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace verta::presentation {

namespace {

QString checkEmailLocation(const QString &email)
{
    QUrlQuery query;
    // Encoded before it is added, because QUrlQuery leaves a literal plus sign alone and a
    // form-style reader would take it for a space: "a+b" travels as "a%2Bb".
    query.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(email)));
    return QStringLiteral("/auth/check-email?") + query.toString(QUrl::FullyEncoded);
}

const QString kUnexpected = QStringLiteral("Произошла непредвиденная ошибка: ");

// Keeps the pair; a failure of the protected storage is logged and reported as false once the
// stored flag is marked for reading again.
QCoro::Task<bool> rememberPassword(state::ProviderContainer &container, QString email, QString password)
{
    const auth::OfflineCredentialsStore store = container.read(auth::offlineCredentialsStoreProvider);
    bool kept = true;
    try {
        auto save = store.save(email, password);
        co_await std::move(save);
    } catch (...) {
        kept = false;
        qCWarning(lcAuth).noquote() << QStringLiteral("password not remembered: ")
                                           + errorText(std::current_exception());
    }
    // Reached after a failed save too, since the catch block swallows the exception. The
    // subscription made in watchProviders() depends on this to learn of a newly kept pair.
    container.invalidate(auth::hasOfflineStoredCredentialsProvider);
    co_return kept;
}

// What the member is told when the protected storage did not take what a sign-in keeps.
QString notKeptText(bool sessionKept, bool passwordKept)
{
    const QString storage = QStringLiteral("Не удалось обратиться к защищённому хранилищу: ");
    const QString again = QStringLiteral(" После перезапуска войдите снова.");
    // The caller has already ruled out the case where both were kept, so the last return can blame
    // the password alone. The advice to sign in again is added just when the session was lost; a
    // lost password by itself does not end the sign-in.
    if (!sessionKept && !passwordKept)
        return storage + QStringLiteral("вход и пароль не сохранены на этом устройстве.") + again;
    if (!sessionKept)
        return storage + QStringLiteral("вход не сохранён на этом устройстве.") + again;
    return storage + QStringLiteral("пароль не сохранён на этом устройстве.");
}

// After a password sign-in, without holding it up: waits for the protected storage to take the
// session (a keyring may wait on its prompt for as long as the person lets it), then keeps the
// pair when asked to, and says once what could not be kept.
QCoro::Task<void> keepSignIn(state::ProviderContainer &container, QString email, QString password, bool remember,
                             QPointer<QObject> host, QPointer<EmailAuthScreenState> screen)
{
    // Both flags start as true, so having no client, or not being asked to remember, counts as
    // nothing lost and produces no message.
    bool sessionKept = true;
    if (const QPointer<supabase::SupabaseClient> client = supabase::supabaseClient()) {
        auto stored = client->sessionStored();
        sessionKept = co_await std::move(stored);
    }
    bool passwordKept = true;
    if (remember) {
        auto save = rememberPassword(container, email, password);
        passwordKept = co_await std::move(save);
    }
    if (sessionKept && passwordKept)
        co_return;
    const QString text = notKeptText(sessionKept, passwordKept);
    // Tested after the waits, as either object may have been destroyed meanwhile; with both gone
    // the message is dropped. The host is called by name, so it must have an invokable
    // showSnackBarText taking a QString and an int.
    if (host)
        QMetaObject::invokeMethod(host, "showSnackBarText", Q_ARG(QString, text), Q_ARG(int, 6000));
    else if (screen)
        Q_EMIT screen->message(text);
}

// Plain helper: a coroutine must not build capturing lambdas from its locals.
void keepSignInBehind(state::ProviderContainer &container, QString email, QString password, bool remember,
                      QPointer<QObject> host, QPointer<EmailAuthScreenState> screen)
{
    // The strings and pointers are captured by value because this function's parameters end when
    // it returns. The container is captured by reference and has to outlive the task.
    async::fireAndForget([&container, email, password, remember, host, screen] {
        return keepSignIn(container, email, password, remember, host, screen);
    });
}

} // namespace

EmailAuthScreenState::EmailAuthScreenState(QObject *parent) : EmailAuthScreenState(app::appContainer(), parent) {}

EmailAuthScreenState::EmailAuthScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_connectivity(container.read(network::connectivityProvider))
{
    watchProviders();
}

void EmailAuthScreenState::watchProviders()
{
    connect(m_connectivity.get(), &network::Connectivity::offlineChanged, this, &EmailAuthScreenState::offlineChanged);
    // Firing immediately fills the flag during construction. A read that is loading or has failed
    // without a value counts as no stored password. `offlineChanged` is emitted because it is also
    // the notify signal of hasStoredPassword and of the button's text.
    m_storedSub = m_container.listen(
        auth::hasOfflineStoredCredentialsProvider,
        [this](const state::AsyncValue<bool> &v) {
            const bool stored = v.hasValue() && v.value();
            if (stored != m_hasStoredPassword) {
                m_hasStoredPassword = stored;
                Q_EMIT offlineChanged();
            }
        },
        state::ListenMode::FireImmediately);
}

void EmailAuthScreenState::setEmail(const QString &v)
{
    if (v == m_email)
        return;
    // The error from the last check stays beside the field while the member types; the next
    // validate() replaces it.
    m_email = v;
    Q_EMIT fieldsChanged();
}

void EmailAuthScreenState::setPassword(const QString &v)
{
    if (v == m_password)
        return;
    m_password = v;
    Q_EMIT fieldsChanged();
}

void EmailAuthScreenState::setRemember(bool v)
{
    if (v == m_remember)
        return;
    m_remember = v;
    Q_EMIT fieldsChanged();
}

void EmailAuthScreenState::setSnackBarHost(QObject *host)
{
    if (m_snackBarHost == host)
        return;
    // Held as a QPointer: when the host is destroyed this becomes null without a
    // snackBarHostChanged.
    m_snackBarHost = host;
    Q_EMIT snackBarHostChanged();
}

void EmailAuthScreenState::setBusy(bool v)
{
    if (v == m_busy)
        return;
    m_busy = v;
    Q_EMIT busyChanged();
}

QString EmailAuthScreenState::title() const
{
    // Link mode is tested first here and in mainButtonText(); the two toggles keep it from being
    // on together with sign-up.
    if (m_emailLink)
        return QStringLiteral("Вход по ссылке из письма");
    return m_signUp ? QStringLiteral("Регистрация") : QStringLiteral("Вход");
}

QString EmailAuthScreenState::mainButtonText() const
{
    if (m_emailLink)
        return QStringLiteral("Отправить письмо");
    return m_signUp ? QStringLiteral("Зарегистрироваться") : QStringLiteral("Войти");
}

QString EmailAuthScreenState::linkToggleText() const
{
    return m_emailLink ? QStringLiteral("Войти по паролю") : QStringLiteral("Войти по ссылке из письма");
}

QString EmailAuthScreenState::signUpToggleText() const
{
    return m_signUp ? QStringLiteral("Уже есть аккаунт? Войти") : QStringLiteral("Нет аккаунта? Зарегистрироваться");
}

QString EmailAuthScreenState::storedPasswordButtonText() const
{
    return m_hasStoredPassword ? QStringLiteral("Войти сохранённым паролем")
                               : QStringLiteral("Нет сохранённого пароля для офлайна");
}

QString EmailAuthScreenState::validateEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Введите электронную почту");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("Введите корректную электронную почту");
    return {};
}

QString EmailAuthScreenState::validatePassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Введите пароль");
    // Not trimmed, so spaces count towards the length. size() counts UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (password.size() < 6)
        return QStringLiteral("Пароль должен быть не короче 6 символов");
    return {};
}

bool EmailAuthScreenState::validate()
{
    m_emailError = validateEmail(m_email);
    // Link mode sends no password, so whatever is left in that box must not block the form; its
    // old error is cleared too.
    m_passwordError = m_emailLink ? QString() : validatePassword(m_password);
    Q_EMIT fieldsChanged();
    return m_emailError.isEmpty() && m_passwordError.isEmpty();
}

void EmailAuthScreenState::toggleEmailLink()
{
    if (m_busy)
        return;
    // Entering link mode drops sign-up, so leaving it again leads to password sign-in, not back to
    // registration.
    m_emailLink = !m_emailLink;
    if (m_emailLink)
        m_signUp = false;
    Q_EMIT modeChanged();
    Q_EMIT offlineChanged(); // the stored-password button depends on the mode
}

void EmailAuthScreenState::toggleSignUp()
{
    // Refused in link mode as well, which keeps the two mode flags from both being true.
    if (m_busy || m_emailLink)
        return;
    m_signUp = !m_signUp;
    Q_EMIT modeChanged();
    Q_EMIT offlineChanged();
}

void EmailAuthScreenState::showError(std::exception_ptr error)
{
    // Rethrown to sort it by type: an AuthError is shown with its own message, anything else with
    // the general prefix. The pointer must not be null, which both callers check first.
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &e) {
        Q_EMIT message(e.message());
    } catch (...) {
        Q_EMIT message(kUnexpected + errorText(std::current_exception()));
    }
}

void EmailAuthScreenState::submit()
{
    // The busy test sits here and not in runSubmit(), so code that calls the coroutine directly
    // bypasses it.
    if (m_busy)
        return;
    async::fireAndForgetOn(this, &EmailAuthScreenState::runSubmit);
}

void EmailAuthScreenState::signInWithStoredCredentials()
{
    if (m_busy)
        return;
    async::fireAndForgetOn(this, &EmailAuthScreenState::runStoredCredentialsSignIn);
}

QCoro::Task<void> EmailAuthScreenState::runSubmit()
{
    // Checked before the busy flag is set, so a rejected form returns with nothing to undo.
    if (!validate())
        co_return;
    setBusy(true);
    QPointer<EmailAuthScreenState> self(this);
    // The container and controller outlive the screen; nothing below touches `this` unless the
    // screen is still there.
    state::ProviderContainer &container = m_container;
    const auto controller = container.notifier(auth::authControllerProvider);
    // The fields and the mode are copied before the first wait: the member may edit the boxes, or
    // the screen may go, while the request runs. The password is taken exactly as typed, the
    // address trimmed.
    const QString email = m_email.trimmed();
    const QString password = m_password;
    const bool emailLink = m_emailLink;
    const bool signUp = m_signUp;
    const bool remember = m_remember;
    const QPointer<QObject> host = m_snackBarHost;
    std::exception_ptr failure;
    try {
        if (emailLink) {
            auto task = controller->sendEmailOtp(email);
            co_await std::move(task);
            if (self)
                Q_EMIT self->replaceLocation(checkEmailLocation(email));
        } else if (signUp) {
            auto task = controller->signUp(email, password);
            co_await std::move(task);
            if (self)
                Q_EMIT self->message(QStringLiteral("Аккаунт создан. Проверьте email для подтверждения."));
        } else {
            auto task = controller->signIn(email, password);
            co_await std::move(task);
            // Signed in by now: the router may already have closed this screen. What the sign-in
            // keeps on this device is stored behind it.
            keepSignInBehind(container, email, password, remember, host, self);
            if (self)
                Q_EMIT self->replaceLocation(QStringLiteral("/home"));
        }
    } catch (...) {
        // Kept until after the block so that the check for a live screen comes before showError(),
        // which emits a signal of this object.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showError(failure);
    // Reached after success and failure alike; without it both submit() and the mode toggles would
    // keep refusing.
    setBusy(false);
}

QCoro::Task<void> EmailAuthScreenState::runStoredCredentialsSignIn()
{
    // Uses neither the boxes nor validate(): the pair comes from the store. Busy is set before the
    // read, so the wait for the storage is covered too.
    setBusy(true);
    QPointer<EmailAuthScreenState> self(this);
    state::ProviderContainer &container = m_container;
    const QPointer<QObject> host = m_snackBarHost;
    std::exception_ptr failure;
    try {
        const auth::OfflineCredentialsStore store = container.read(auth::offlineCredentialsStoreProvider);
        auto read = store.readPair();
        const std::optional<auth::OfflineCredentials> pair = co_await std::move(read);
        if (!pair) {
            if (self) {
                Q_EMIT self->message(QStringLiteral("Нет сохранённых учётных данных."));
                // This branch returns before the common ending, so it has to clear the busy flag
                // itself.
                self->setBusy(false);
            }
            co_return;
        }
        const auto controller = container.notifier(auth::authControllerProvider);
        auto task = controller->signIn(pair->email, pair->password);
        co_await std::move(task);
        // The empty strings go unused because remember is false: the stored pair is left as it is,
        // and just the session's storing is waited for.
        keepSignInBehind(container, QString(), QString(), false, host, self);
        if (self)
            Q_EMIT self->replaceLocation(QStringLiteral("/home"));
    } catch (...) {
        // Collects a failed read of the store as well as a failed sign-in, so both reach
        // showError() in the same way.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showError(failure);
    setBusy(false);
}

} // namespace verta::presentation
