/*
 * Holds the fields of a flea-market listing and sends them as a published listing or a draft.
 * publish() is the guarded entry: it refuses while busy or without a token, sets busy and starts
 * runPublish, which sends the request and reports the result through signals. Busy spans the whole
 * path and is released only at the end of runPublish. The object can vanish at several points, so
 * a QPointer is tested before each later use.
 */
#include "screens/shop/controllers/shop_flea_compose_state.h"

#include "core/errors/error_texts.h"
#include "features/shop/data/shop_api_client.h"
#include "features/shop/domain/shop_row_texts.h"
#include "platform/async/async_utils.h"
#include "platform/state/app_container.h"

#include <QPointer>

namespace verta::presentation {

namespace {

constexpr int kMessageMs = 4000;

// The QPointer is taken by value, so it lives in the coroutine's own frame and does not depend on
// the lambda that passed it. If the form is already gone, nothing is sent.
QCoro::Task<void> publishIfAlive(QPointer<ShopFleaComposeState> self, bool published)
{
    if (!self)
        co_return;
    QCoro::Task<void> running = self->runPublish(published);
    co_await std::move(running);
}

} // namespace

ShopFleaComposeState::ShopFleaComposeState(QObject *parent)
    : ShopFleaComposeState(app::appContainer(), analytics::currentAccessToken, parent)
{
}

ShopFleaComposeState::ShopFleaComposeState(state::ProviderContainer &container,
                                           analytics::AccessTokenSource accessToken, QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken))
{
}

void ShopFleaComposeState::setTitle(const QString &v)
{
    if (v == m_title)
        return;
    m_title = v;
    Q_EMIT fieldsChanged();
}

void ShopFleaComposeState::setDescription(const QString &v)
{
    if (v == m_description)
        return;
    m_description = v;
    Q_EMIT fieldsChanged();
}

void ShopFleaComposeState::setPrice(const QString &v)
{
    if (v == m_price)
        return;
    m_price = v;
    Q_EMIT fieldsChanged();
}

void ShopFleaComposeState::setBusy(bool v)
{
    if (v == m_busy)
        return;
    m_busy = v;
    Q_EMIT busyChanged();
}

void ShopFleaComposeState::publish(bool published)
{
    if (m_busy)
        return;
    // Trimmed first, so a token of only spaces counts as no sign-in.
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    if (token.isEmpty()) {
        Q_EMIT message(QStringLiteral("Войдите в аккаунт"), kMessageMs);
        return;
    }
    // Busy before the task starts: a second press in the same turn is ignored too.
    setBusy(true);
    async::fireAndForget(
        [self = QPointer<ShopFleaComposeState>(this), published] { return publishIfAlive(self, published); });
}

QCoro::Task<void> ShopFleaComposeState::runPublish(bool published)
{
    QPointer<ShopFleaComposeState> self(this);
    // Changes nothing after publish(), which has already set it; it matters when runPublish is
    // awaited directly.
    setBusy(true);
    const QString token = m_accessToken ? m_accessToken().trimmed() : QString();
    const std::shared_ptr<const shop::ShopApiClient> client = m_container.read(shop::shopApiClientProvider);
    // The fields are copied before the await, so typing during the request does not alter what is
    // sent.
    const QString title = m_title;
    const QString description = m_description;
    const double price = shop::parseListingPrice(m_price);
    std::exception_ptr failure;
    try {
        QCoro::Task<shop::ShopRow> pending = client->createFleaListing(token, title, description, published, price);
        co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On success the message goes out before finished(), because finished() closes the screen. On
    // failure finished() is not emitted, so the form stays open with its text and can be sent
    // again.
    if (failure) {
        Q_EMIT message(userFacingErrorMessage(failure), kMessageMs);
    } else {
        Q_EMIT message(published ? QStringLiteral("Тестовая публикация создана") : QStringLiteral("Черновик сохранён"),
                       kMessageMs);
        Q_EMIT finished();
    }
    // Handlers of the signals above may destroy the form, so self is tested a second time.
    if (self)
        setBusy(false);
}

} // namespace verta::presentation
