#pragma once

#include "features/analytics/data/analytics_events_client.h"
#include "screens/shop/controllers/shop_card_model.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The state of the flea market ("/shop/flea"): the listings the shop API returns for the member,
// read on the next turn of the event loop after the object is made and again on load()
// (pull-to-refresh), with the access token of the current sign-in.
//
// `status`: Loading while a read runs (a load() meanwhile is ignored), then Empty or List. A
// failed read keeps the rows it had and reports the user-facing text through `message`; with no
// rows to keep it is Error instead (errorMessage: that text, shown with "Повторить"), never the
// empty note. Returning from the compose screen does not read again.
class ShopFleaScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(verta::presentation::ShopCardModel *cards READ cards CONSTANT)

public:
    enum class Status { Loading, Error, Empty, List };
    Q_ENUM(Status)

    explicit ShopFleaScreenState(QObject *parent = nullptr);
    ShopFleaScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                        QObject *parent = nullptr);

    Status status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    ShopCardModel *cards() const { return m_cards; }

    Q_INVOKABLE void load();
    QCoro::Task<void> runLoad();

Q_SIGNALS:
    void statusChanged();
    void message(const QString &text);

private:
    void setStatus(Status status, QString error = {});
    void showRows();

    state::ProviderContainer &m_container;
    analytics::AccessTokenSource m_accessToken;
    Status m_status = Status::Loading;
    QString m_errorMessage;
    ShopCardModel *m_cards;
    bool m_running = false;
};

} // namespace verta::presentation
