#pragma once

#include "features/events/data/directus_event.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The event picker of the applications (route "/applications/pick-event"), following the
// published catalogue. Open events (isRegistrationOpenForPicker) by their start text ascending,
// then the closed ones in catalogue order. An entry is {eventId, title, subtitle}.
// `status`: Loading, Error (errorText "Ошибка: …"), Empty ("Нет мероприятий в календаре.") or List.
class EventApplicationPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList openEvents READ openEvents NOTIFY changed)
    Q_PROPERTY(QVariantList closedEvents READ closedEvents NOTIFY changed)

public:
    enum class Status { Loading, Error, Empty, List };
    Q_ENUM(Status)

    explicit EventApplicationPickerState(QObject *parent = nullptr);
    EventApplicationPickerState(state::ProviderContainer &container, QObject *parent = nullptr);

    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    QVariantList openEvents() const { return m_open; }
    QVariantList closedEvents() const { return m_closed; }

    // The path of the application form of an open event.
    Q_INVOKABLE QString applicationPath(const QString &eventId) const;
    // The error's "Повторить": the catalogue is read again.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void changed();

private:
    void show(const state::AsyncValue<QList<events::DirectusEvent>> &value);

    state::ProviderContainer &m_container;
    std::vector<state::Subscription> m_subs;
    Status m_status = Status::Loading;
    QString m_errorText;
    QVariantList m_open;
    QVariantList m_closed;
};

} // namespace verta::presentation
