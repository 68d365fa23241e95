/*
 * Loads the member's own feedback into a list model and sends new messages. Both jobs are
 * coroutines started from plain methods, and each checks after waiting that the screen still
 * exists before touching it. A successful send runs the same load again, so the list is refilled
 * from the server instead of being extended locally. Load failures stay in loadError, while the
 * outcome of a send goes out through message().
 */
#include "screens/feedback/controllers/feedback_screen_state.h"

#include "core/errors/error_texts.h"
#include "features/feedback/data/feedback_client.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>

namespace verta::presentation {

namespace {

// The guard is passed by value, so the coroutine holds its own copy. If the screen is gone by the
// time this starts, runLoad() is never called on it.
QCoro::Task<void> loadIfAlive(QPointer<FeedbackScreenState> self)
{
    if (!self)
        co_return;
    QCoro::Task<void> loading = self->runLoad();
    co_await std::move(loading);
}

} // namespace

FeedbackScreenState::FeedbackScreenState(QObject *parent)
    : FeedbackScreenState(app::appContainer(), analytics::currentAccessToken, parent)
{
}

FeedbackScreenState::FeedbackScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                                         QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken)),
      m_items(new FeedbackItemModel(this))
{
    // The first load waits for a later turn of the event loop, when construction is over and the
    // creator has had the chance to set properties and connect signals.
    QTimer::singleShot(0, this, [this] {
        async::fireAndForget([self = QPointer<FeedbackScreenState>(this)] { return loadIfAlive(self); });
    });
}

void FeedbackScreenState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void FeedbackScreenState::setSending(bool on)
{
    if (on == m_sending)
        return;
    m_sending = on;
    Q_EMIT sendingChanged();
}

void FeedbackScreenState::setLoadError(const QString &text)
{
    if (text == m_loadError)
        return;
    m_loadError = text;
    Q_EMIT loadErrorChanged();
}

void FeedbackScreenState::reload()
{
    async::fireAndForget([self = QPointer<FeedbackScreenState>(this)] { return loadIfAlive(self); });
}

QString FeedbackScreenState::token() const
{
    return m_accessToken ? m_accessToken().trimmed() : QString();
}

// Without a token it returns at once, leaving the list and any earlier error untouched. An empty
// failure text means success here, so setLoadError() also clears the message of a previous failed
// load.
QCoro::Task<void> FeedbackScreenState::runLoad()
{
    const QString accessToken = token();
    if (accessToken.isEmpty())
        co_return;
    QPointer<FeedbackScreenState> self(this);
    // The local shared pointer keeps the client alive during the wait, even if the screen is
    // destroyed.
    const std::shared_ptr<const feedback::FeedbackClient> client = m_container.read(feedback::feedbackClientProvider);
    std::optional<QList<feedback::FeedbackItem>> items;
    QString failure;
    try {
        auto reading = client->listMine(accessToken);
        items = co_await std::move(reading);
        // No list means the reply couldn't be read; an empty list is a valid answer and clears the
        // cards.
        if (!items)
            failure = QStringLiteral("Не удалось прочитать ответ сервера. Повторите позже.");
    } catch (...) {
        failure = userFacingErrorMessage(std::current_exception());
        // The fallback is needed because an empty text would make the failure look like success.
        if (failure.isEmpty())
            failure = QStringLiteral("Не удалось загрузить сообщения. Повторите позже.");
    }
    if (!self)
        co_return;
    // A failed read leaves the list as it is and says so.
    setLoadError(failure);
    if (!items)
        co_return;
    QList<FeedbackCard> cards;
    cards.reserve(items->size());
    for (const feedback::FeedbackItem &item : *items)
        cards.append(FeedbackCard::of(item));
    m_items->setCards(cards);
}

void FeedbackScreenState::submit()
{
    if (m_sending)
        return;
    if (token().isEmpty()) {
        Q_EMIT message(QStringLiteral("Войдите в приложение."));
        return;
    }
    // Blanks at the ends don't count: " ok " has 2 characters and is refused, " yes " has 3 and
    // passes.
    if (m_text.trimmed().size() < 3) {
        Q_EMIT message(QStringLiteral("Введите сообщение (не менее 3 символов)."));
        return;
    }
    // Sending from here on: a second press in the same turn is ignored.
    setSending(true);
    async::fireAndForgetOn(this, &FeedbackScreenState::runSubmit);
}

QCoro::Task<void> FeedbackScreenState::runSubmit()
{
    QPointer<FeedbackScreenState> self(this);
    setSending(true);
    const QString accessToken = token();
    const QString text = m_text.trimmed();
    const std::shared_ptr<const feedback::FeedbackClient> client = m_container.read(feedback::feedbackClientProvider);
    // An optional rather than a plain string, so an exception whose text is empty still counts as
    // a failure.
    std::optional<QString> failure;
    try {
        auto sendingTask = client->send(accessToken, text);
        co_await std::move(sendingTask);
    } catch (...) {
        failure = userFacingErrorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        // The typed text is kept on failure, so the member can send it again.
        Q_EMIT message(QStringLiteral("Ошибка: ") + *failure);
    } else {
        setText(QString());
        // Sending stays on until the reload ends. If that reload fails, the error goes to
        // loadError and the message below still reports the send as done.
        QCoro::Task<void> reloading = runLoad();
        co_await std::move(reloading);
        // Checked again, since the screen may have been destroyed during this second wait too.
        if (!self)
            co_return;
        Q_EMIT message(QStringLiteral("Сообщение отправлено администраторам."));
    }
    // Reached after success and failure alike, so submit() accepts the next message.
    setSending(false);
}

} // namespace verta::presentation
