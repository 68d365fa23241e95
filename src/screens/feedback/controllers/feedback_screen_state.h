#pragma once

#include "features/analytics/data/analytics_events_client.h"
#include "screens/feedback/controllers/feedback_item_model.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The feedback screen ("/feedback"): the message being written, sending, and the member's earlier
// messages with their status and the organisers' reply.
//
// The items are read on the next turn of the event loop after the object is made, after every
// successful send and on reload(); without a sign-in nothing is read. A failed or unreadable
// answer leaves the shown items as they were and sets `loadError` (the user-facing text, shown
// with "Повторить"); the next successful read clears it. submit() refuses without a sign-in
// ("Войдите в приложение.") and
// for a trimmed message under 3 characters; otherwise it sends the trimmed text, and on success
// clears the message, reads the items and reports "Сообщение отправлено администраторам.". A
// failure reports "Ошибка: " with the error's user-facing text and keeps the message. While a send runs
// `sending` is set and submit() does nothing. Messages come through `message`.
class FeedbackScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(verta::presentation::FeedbackItemModel *items READ items CONSTANT)
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)

public:
    explicit FeedbackScreenState(QObject *parent = nullptr);
    FeedbackScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                        QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool sending() const { return m_sending; }
    FeedbackItemModel *items() const { return m_items; }
    QString loadError() const { return m_loadError; }

    Q_INVOKABLE void submit();
    Q_INVOKABLE void reload();
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSubmit();

Q_SIGNALS:
    void textChanged();
    void sendingChanged();
    void loadErrorChanged();
    void message(const QString &text);

private:
    void setSending(bool on);
    void setLoadError(const QString &text);
    QString token() const;

    state::ProviderContainer &m_container;
    analytics::AccessTokenSource m_accessToken;
    QString m_text;
    bool m_sending = false;
    QString m_loadError;
    FeedbackItemModel *m_items;
};

} // namespace verta::presentation
