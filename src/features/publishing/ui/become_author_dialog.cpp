/*
 * Asks the signed-in user to confirm, then sends a request for the author role and reports the
 * outcome in a snack bar. The coroutine reads the profile and the session first, shows the dialog,
 * builds the request from that profile and submits it with the current access token. It suspends
 * twice, for the dialog and for the submission, and the objects it was started with may be gone
 * after either, so it holds them through QPointer and tests them again before going on.
 */
#include "features/publishing/ui/become_author_dialog.h"

#include "core/errors/error_texts.h"
#include "features/profile/data/profile_providers.h"
#include "features/publishing/data/author_requests_repository.h"
#include "platform/errors/errors.h"
#include "platform/router/app_navigation.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::publishing {

const QString BecomeAuthorTexts::kSignInFirst = QStringLiteral("Войдите в приложение, чтобы подать запрос.");
const QString BecomeAuthorTexts::kDialogTitle = QStringLiteral("Хотите стать автором?");
const QString BecomeAuthorTexts::kDialogText =
    QStringLiteral("Вы сможете создавать свои мероприятия, публиковать свои новости в экосистеме «Brakmoor».");
const QString BecomeAuthorTexts::kCancel = QStringLiteral("Отмена");
const QString BecomeAuthorTexts::kSubmit = QStringLiteral("Подать запрос");
const QString BecomeAuthorTexts::kNamesMissing =
    QStringLiteral("Заполните имя и фамилию в профиле, затем подайте запрос.");
const QString BecomeAuthorTexts::kSent = QStringLiteral("Заявка отправлена. Ожидайте решения администратора.");
// Ends with a colon and a blank because the error message is appended to it directly.
const QString BecomeAuthorTexts::kFailedPrefix = QStringLiteral("Не удалось отправить заявку: ");

namespace {

// Gives no session when no client exists, so callers treat a missing client like a user who is not
// signed in.
std::optional<supabase::Session> currentSession()
{
    if (!supabase::supabaseClient())
        return std::nullopt;
    return supabase::supabaseClient()->currentSession();
}

router::DialogSpec confirmationDialog()
{
    router::DialogSpec spec;
    spec.title = BecomeAuthorTexts::kDialogTitle;
    spec.text = BecomeAuthorTexts::kDialogText;
    spec.actions = {{BecomeAuthorTexts::kCancel, false, false}, {BecomeAuthorTexts::kSubmit, true, true}};
    return spec;
}

} // namespace

// Null arguments select the application's own container and navigator. The context is only tested,
// never used otherwise: once that object is destroyed, the flow stops silently at the next check.
QCoro::Task<void> showBecomeAuthorDialog(QPointer<QObject> context, state::ProviderContainer *containerArg,
                                         router::RootNavigator *navigatorArg)
{
    const QPointer<state::ProviderContainer> container = containerArg ? containerArg : &app::appContainer();
    const QPointer<router::RootNavigator> navigator =
        navigatorArg ? navigatorArg : router::AppNavigation::processRootNavigator();
    if (!context || !container || !navigator)
        co_return;

    // Taken as they are now: a profile still loading counts as none.
    const state::AsyncValue<std::optional<profile::Profile>> profileState =
        container->read(profile::currentUserProfileProvider);
    const std::optional<profile::Profile> profile =
        profileState.hasValue() ? profileState.value() : std::optional<profile::Profile>();
    // Checked before the dialog, so a signed-out user is told at once and not after confirming.
    const std::optional<supabase::Session> session = currentSession();
    if (!session) {
        navigator->showSnackBar(BecomeAuthorTexts::kSignInFirst);
        co_return;
    }

    const router::DialogSpec spec = confirmationDialog();
    auto asking = navigator->showDialog(spec);
    const QVariant answer = co_await std::move(asking);
    // The dialog may stay up for any length of time; each of the three pointers can have become
    // null by now.
    if (!context || !container || !navigator)
        co_return;
    // Only a real bool true goes on. An invalid variant, or another type that would convert to
    // true such as the number 1, counts as a refusal.
    if (answer.metaType().id() != QMetaType::Bool || !answer.toBool())
        co_return;

    // Uses the profile as it was before the dialog, so names filled in while it was open are not
    // seen until the next attempt.
    const std::optional<AuthorRoleRequest> request = AuthorRoleRequest::fromProfile(profile);
    if (!request) {
        navigator->showSnackBar(BecomeAuthorTexts::kNamesMissing);
        co_return;
    }

    // The token of the sign-in as it is now (it may have been refreshed while the dialog was up).
    const std::optional<supabase::Session> sending = currentSession();
    // If the session has ended meanwhile, the earlier token is sent. The first session is known to
    // exist here, because the function returned above without one.
    const QString token = (sending ? *sending : *session).accessToken;
    const AuthorRequestsClient client = container->read(authorRequestsClientProvider);
    std::optional<QString> failure;
    try {
        auto submitting = client.submit(*request, token);
        co_await std::move(submitting);
    } catch (...) {
        // Only stores the message: C++ does not allow co_await in a handler, and the pointers
        // still have to be tested before anything is shown. Exceptions thrown by the call itself
        // and those from the awaited task both land here.
        failure = userFacingErrorMessage(std::current_exception());
    }
    // The container is not tested this time, since nothing below uses it. If the context is gone,
    // the request may still have been sent, but no result is shown.
    if (!context || !navigator)
        co_return;
    navigator->showSnackBar(failure ? BecomeAuthorTexts::kFailedPrefix + *failure : BecomeAuthorTexts::kSent);
}

} // namespace verta::publishing
