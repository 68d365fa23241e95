#pragma once

#include "features/analytics/data/analytics_events_client.h"
#include "features/shop/data/shop_api_client.h"
#include "screens/shop/controllers/shop_card_model.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The state of a shop catalogue ("/shop/rental" or "/shop/offers"). Set `kind` ("rental" or
// "offers", the route's argument); the catalogue is read on the next turn of the event loop and
// again on load() (pull-to-refresh), with the access token of the current sign-in.
//
// `status`: Loading while a read runs (the list gives way to the progress indicator, and a
// load() meanwhile is ignored), Error (errorMessage: the user-facing text of the failure), Empty
// or List. openItem() emits navigate with the item's location and its row as the extra value.
class ShopCatalogScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(verta::presentation::ShopCardModel *cards READ cards CONSTANT)

public:
    enum class Status { Loading, Error, Empty, List };
    Q_ENUM(Status)

    explicit ShopCatalogScreenState(QObject *parent = nullptr);
    ShopCatalogScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                           QObject *parent = nullptr);

    QString kind() const
    {
        return m_kind == shop::ShopCatalogKind::Offers ? QStringLiteral("offers") : QStringLiteral("rental");
    }
    void setKind(const QString &kind);
    // "Спецпредложения" or "Аренда".
    QString title() const;
    Status status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    ShopCardModel *cards() const { return m_cards; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void openItem(int index);
    QCoro::Task<void> runLoad();

Q_SIGNALS:
    void kindChanged();
    void statusChanged();
    void navigate(const QString &location, const QVariantMap &extra);

private:
    void setStatus(Status status, QString error = {});

    state::ProviderContainer &m_container;
    analytics::AccessTokenSource m_accessToken;
    shop::ShopCatalogKind m_kind = shop::ShopCatalogKind::Rental;
    Status m_status = Status::Loading;
    QString m_errorMessage;
    ShopCardModel *m_cards;
    bool m_running = false;
};

} // namespace verta::presentation
