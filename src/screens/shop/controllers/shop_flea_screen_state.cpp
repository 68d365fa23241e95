/*
 * Reads the flea-market listings and exposes them as a status plus a card model. Its load follows
 * one path: mark running, await the rows, check that the object still exists, then update the
 * cards and the status. What a failure does depends on whether the model already holds cards.
 */
#include "screens/shop/controllers/shop_flea_screen_state.h"

#include "core/errors/error_texts.h"
#include "features/shop/data/shop_api_client.h"
#include "platform/async/async_utils.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>

namespace verta::presentation {

ShopFleaScreenState::ShopFleaScreenState(QObject *parent)
    : ShopFleaScreenState(app::appContainer(), analytics::currentAccessToken, parent)
{
}

ShopFleaScreenState::ShopFleaScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                                         QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken)), m_cards(new ShopCardModel(this))
{
    // Runs once control is back in the event loop, so the creator can connect to the signals
    // before the first read starts.
    QTimer::singleShot(0, this, &ShopFleaScreenState::load);
}

void ShopFleaScreenState::setStatus(Status status, QString error)
{
    if (status == m_status && error == m_errorMessage)
        return;
    m_status = status;
    m_errorMessage = std::move(error);
    Q_EMIT statusChanged();
}

// Judges by the cards held, not by the last read, so it serves both after a success and after a
// failure that kept older cards.
void ShopFleaScreenState::showRows()
{
    setStatus(m_cards->cards().isEmpty() ? Status::Empty : Status::List);
}

void ShopFleaScreenState::load()
{
    if (m_running)
        return;
    async::fireAndForgetOn(this, &ShopFleaScreenState::runLoad);
}

QCoro::Task<void> ShopFleaScreenState::runLoad()
{
    if (m_running)
        co_return;
    m_running = true;
    setStatus(Status::Loading);
    QPointer<ShopFleaScreenState> self(this);
    const std::shared_ptr<const shop::ShopApiClient> client = m_container.read(shop::shopApiClientProvider);
    const QString token = m_accessToken ? m_accessToken() : QString();
    QList<shop::ShopRow> rows;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<shop::ShopRow>> pending = client->listFlea(token);
        rows = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Released before any signal goes out, so a handler may start the next load().
    m_running = false;
    if (failure) {
        const QString text = userFacingErrorMessage(failure);
        // With 5 cards held, a failed refresh goes from Loading back to List and emits the
        // message; with none, the status becomes Error and carries the text instead.
        if (m_cards->cards().isEmpty()) {
            setStatus(Status::Error, text);
        } else {
            showRows();
            Q_EMIT message(text);
        }
        co_return;
    }
    // The cards must be replaced first, since showRows looks at the model.
    m_cards->setCards(ShopCardModel::fleaCards(rows));
    showRows();
}

} // namespace verta::presentation
