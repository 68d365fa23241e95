#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace verta::state {
class ProviderContainer;
}
namespace verta::router {
class RootNavigator;
}

namespace verta::publishing {

// The texts of the become-author exchange.
struct BecomeAuthorTexts {
    static const QString kSignInFirst; // "Войдите в приложение, чтобы подать запрос."
    static const QString kDialogTitle; // "Хотите стать автором?"
    static const QString kDialogText;
    static const QString kCancel; // "Отмена"
    static const QString kSubmit; // "Подать запрос"
    static const QString kNamesMissing; // "Заполните имя и фамилию в профиле, затем подайте запрос."
    static const QString kSent; // "Заявка отправлена. Ожидайте решения администратора."
    static const QString kFailedPrefix; // "Не удалось отправить заявку: "
};

// Asks the signed-in member to confirm and sends the author-role request for them (names from
// the current profile), reporting every outcome in a snack bar of the root navigator. Without a
// sign-in only the sign-in prompt is shown. Messages, and the request after the dialog, happen
// only while `context` (the calling screen) still exists. `container` and `navigator` default to
// the application's.
QCoro::Task<void> showBecomeAuthorDialog(QPointer<QObject> context, state::ProviderContainer *container = nullptr,
                                         router::RootNavigator *navigator = nullptr);

} // namespace verta::publishing
