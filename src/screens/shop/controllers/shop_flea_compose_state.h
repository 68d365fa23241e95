#pragma once

#include "features/analytics/data/analytics_events_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The flea-market listing form ("/shop/flea/compose"): title, description and price (initially
// "0"). publish(true) sends the listing published, publish(false) as a draft; the title and the
// description go as typed, the price through parseListingPrice (0 for no number).
//
// Without a sign-in only the message "Войдите в аккаунт" (4 seconds) comes. While a request runs
// `busy` is set and further publish() calls are ignored, so one listing is sent however often the
// buttons are pressed. A success reports "Тестовая публикация создана" or "Черновик сохранён"
// and emits finished() (the screen closes); a failure reports the user-facing text and keeps the
// fields as they are.
class ShopFleaComposeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY fieldsChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY fieldsChanged)
    Q_PROPERTY(QString price READ price WRITE setPrice NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ShopFleaComposeState(QObject *parent = nullptr);
    ShopFleaComposeState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                         QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &v);
    QString description() const { return m_description; }
    void setDescription(const QString &v);
    QString price() const { return m_price; }
    void setPrice(const QString &v);
    bool busy() const { return m_busy; }

    Q_INVOKABLE void publish(bool published);
    QCoro::Task<void> runPublish(bool published);

Q_SIGNALS:
    void fieldsChanged();
    void busyChanged();
    void message(const QString &text, int durationMs);
    void finished();

private:
    void setBusy(bool v);

    state::ProviderContainer &m_container;
    analytics::AccessTokenSource m_accessToken;
    QString m_title;
    QString m_description;
    QString m_price = QStringLiteral("0");
    bool m_busy = false;
};

} // namespace verta::presentation
