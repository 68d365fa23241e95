#pragma once

#include "platform/state/provider_container.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The public participant list of one event, read from the applications API without a token, for
// the participants card (every row; a failure shows `errorText`) and the participants strip
// (`strip`: the first 12 rows; a failure shows nothing). It reads one turn after the event id
// arrives and again on refresh(). `available` is false when the API has no base URL; then
// nothing is read. A row is {name, initial, subtitle, avatarUrl, pictureUrl}.
class EventParticipantsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY eventIdChanged)
    Q_PROPERTY(bool strip READ strip WRITE setStrip NOTIFY eventIdChanged)
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList participants READ participants NOTIFY changed)

public:
    explicit EventParticipantsState(QObject *parent = nullptr);
    EventParticipantsState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString eventId() const { return m_eventId; }
    void setEventId(const QString &id);
    bool strip() const { return m_strip; }
    void setStrip(bool strip);
    bool available() const { return !m_base.isEmpty(); }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QVariantList participants() const { return m_rows; }

    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void eventIdChanged();
    void changed();

private:
    QCoro::Task<void> load();

    QString m_base;
    QString m_eventId;
    bool m_strip = false;
    bool m_scheduled = false;
    bool m_loading = true;
    QString m_errorText;
    QVariantList m_rows;
};

} // namespace verta::presentation
