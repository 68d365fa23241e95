/*
 * Checks an e-mailed code through the auth controller and reports the outcome by signals. The
 * setters signal real changes only; verify() lets one attempt run at a time, and runVerify() does
 * the work across a suspension. Whatever it needs after that wait is held in locals, because the
 * screen may be gone by then.
 */
#include "screens/auth/controllers/otp_screen_state.h"

#include "core/auth/auth_controller.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QPointer>

namespace verta::presentation {

OtpScreenState::OtpScreenState(QObject *parent) : OtpScreenState(app::appContainer(), parent) {}

OtpScreenState::OtpScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

void OtpScreenState::setEmail(const QString &v)
{
    if (v == m_email)
        return;
    m_email = v;
    Q_EMIT emailChanged();
}

void OtpScreenState::setCode(const QString &v)
{
    // Cut before comparing: with "123456" held, "1234567" is cut to the same code and emits
    // nothing.
    const QString capped = v.left(codeLength);
    if (capped == m_code)
        return;
    m_code = capped;
    Q_EMIT codeChanged();
}

void OtpScreenState::setBusy(bool v)
{
    if (v == m_busy)
        return;
    m_busy = v;
    Q_EMIT busyChanged();
}

void OtpScreenState::setSnackBarHost(QObject *host)
{
    if (m_snackBarHost == host)
        return;
    m_snackBarHost = host;
    Q_EMIT snackBarHostChanged();
}

void OtpScreenState::verify()
{
    if (m_busy)
        return;
    async::fireAndForgetOn(this, &OtpScreenState::runVerify);
}

QCoro::Task<void> OtpScreenState::runVerify()
{
    // Spaces count towards the field's limit but not here: "12345 " fills the field, yet trims to
    // five characters and is refused.
    const QString code = m_code.trimmed();
    if (code.size() != codeLength) {
        Q_EMIT message(QStringLiteral("Введите шестизначный код из письма"));
        co_return;
    }
    setBusy(true);
    QPointer<OtpScreenState> self(this);
    const QPointer<QObject> host = m_snackBarHost;
    const auto controller = m_container.notifier(auth::authControllerProvider);
    const QString email = m_email;
    std::exception_ptr failure;
    try {
        // The controller's steps after a sign-in include completing a pending registration.
        auto verifyTask = controller->verifyEmailOtp(email, code);
        // The screen may be destroyed during this wait. From here to the check of `self`, only
        // locals and guarded pointers may be used.
        co_await std::move(verifyTask);
        const QString confirmed = QStringLiteral("Email подтверждён");
        if (host)
            QMetaObject::invokeMethod(host, "showSnackBarText", Q_ARG(QString, confirmed), Q_ARG(int, 4000));
        else if (self)
            Q_EMIT self->message(confirmed);
        if (self)
            Q_EMIT self->replaceLocation(QStringLiteral("/home"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before any use of members; the lines below run on a live screen, after success and
    // failure alike.
    if (!self)
        co_return;
    if (failure)
        Q_EMIT message(QStringLiteral("Не удалось подтвердить код: ") + errorText(failure));
    setBusy(false);
}

} // namespace verta::presentation
