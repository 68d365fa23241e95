/*
 * Reads one shop catalogue, rental or offers, and exposes it as a status plus a card model. A load
 * runs as a coroutine: it takes the client, kind and token, awaits the rows, then fills the cards
 * and sets the status. m_running lets one read run at a time. The object may be destroyed during
 * the await, so members are touched again only after a check that it still exists.
 */
#include "screens/shop/controllers/shop_catalog_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "platform/async/async_utils.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QTimer>

namespace verta::presentation {

ShopCatalogScreenState::ShopCatalogScreenState(QObject *parent)
    : ShopCatalogScreenState(app::appContainer(), analytics::currentAccessToken, parent)
{
}

ShopCatalogScreenState::ShopCatalogScreenState(state::ProviderContainer &container,
                                               analytics::AccessTokenSource accessToken, QObject *parent)
    : QObject(parent), m_container(container), m_accessToken(std::move(accessToken)), m_cards(new ShopCardModel(this))
{
    // The route's kind arrives from QML right after the object is made: read once it is there.
    QTimer::singleShot(0, this, &ShopCatalogScreenState::load);
}

void ShopCatalogScreenState::setKind(const QString &kind)
{
    // Any text other than "offers" selects the rental catalogue, so kind() then reads back
    // "rental".
    const shop::ShopCatalogKind next =
        kind == QLatin1String("offers") ? shop::ShopCatalogKind::Offers : shop::ShopCatalogKind::Rental;
    if (next == m_kind)
        return;
    m_kind = next;
    Q_EMIT kindChanged();
}

QString ShopCatalogScreenState::title() const
{
    return m_kind == shop::ShopCatalogKind::Offers ? QStringLiteral("Спецпредложения") : QStringLiteral("Аренда");
}

void ShopCatalogScreenState::setStatus(Status status, QString error)
{
    // Both values are compared, so a second failure with a different text still notifies. Leaving
    // out the error clears the previous one.
    if (status == m_status && error == m_errorMessage)
        return;
    m_status = status;
    m_errorMessage = std::move(error);
    Q_EMIT statusChanged();
}

void ShopCatalogScreenState::load()
{
    if (m_running)
        return;
    async::fireAndForgetOn(this, &ShopCatalogScreenState::runLoad);
}

QCoro::Task<void> ShopCatalogScreenState::runLoad()
{
    // Checked again because runLoad is public and can be entered without load().
    if (m_running)
        co_return;
    m_running = true;
    setStatus(Status::Loading);
    QPointer<ShopCatalogScreenState> self(this);
    const std::shared_ptr<const shop::ShopApiClient> client = m_container.read(shop::shopApiClientProvider);
    const shop::ShopCatalogKind kind = m_kind;
    const QString token = m_accessToken ? m_accessToken() : QString();
    QList<shop::ShopRow> rows;
    std::exception_ptr failure;
    // The handler only stores the exception, so success and failure both pass the check of self
    // before a member is used.
    try {
        QCoro::Task<QList<shop::ShopRow>> pending = client->listCatalog(kind, token);
        rows = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the status changes, so a statusChanged handler may call load() again at once.
    m_running = false;
    if (failure) {
        setStatus(Status::Error, userFacingErrorMessage(failure));
        co_return;
    }
    // The cards go in before the status, so a view reacting to List finds the rows in place. A
    // failed read returns above and leaves the earlier cards in the model.
    m_cards->setCards(ShopCardModel::catalogCards(rows));
    setStatus(rows.isEmpty() ? Status::Empty : Status::List);
}

void ShopCatalogScreenState::openItem(int index)
{
    const QList<ShopCard> &cards = m_cards->cards();
    // The index comes from QML; one outside the current list is ignored.
    if (index < 0 || index >= cards.size())
        return;
    const ShopCard &card = cards.at(index);
    Q_EMIT navigate(app::AppRoutes::shopItemPath(kind(), card.id), card.row);
}

} // namespace verta::presentation
