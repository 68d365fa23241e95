#pragma once

#include "features/analytics/data/analytics_events_client.h"
#include "features/applications/domain/application_form.h"
#include "screens/applications/controllers/application_field_model.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The electronic application of one event (route "/events/:eventId/application"). Once the event
// id has arrived it loads once: the form the server defines for the event, each box prefilled
// from the cabinet profile (the snack bar counts the prefilled fields). `send()` sends the
// application ("pending"), `saveDraft()` keeps it as a draft ("draft"); one send runs at a time.
// A success emits `message` and `finished` (the screen closes); a failure shows `errorText` above
// the boxes and leaves every entered text in place. A retry of the same texts and status carries
// the same idempotency key, so an application whose answer was lost is not created twice.
//
// What the member types (the fields changed, not the prefilled ones) is kept on the device as the
// member's draft of the event (ApplicationDraftStore: shortly after each change, before each send
// and when the screen goes) and comes back over the prefill the next time this member opens the
// form, after a restart too, while the untouched fields follow the profile;
// a sent application ("pending") forgets it, a failed send keeps it. Without a signed-in member
// id nothing is kept.
//
// `status`: Loading, Failed (errorText, no form: the screen offers "Назад") or Form. `fieldModel`
// holds the boxes, row by row.
class ElectronicApplicationScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY eventIdChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool defaultFieldInUse READ defaultFieldInUse NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(verta::presentation::ApplicationFieldModel *fieldModel READ fieldModel CONSTANT)

public:
    enum class Status { Loading, Failed, Form };
    Q_ENUM(Status)

    // The signed-in member's id, empty while nobody is signed in.
    using MemberIdSource = std::function<QString()>;
    static QString currentMemberId();

    explicit ElectronicApplicationScreenState(QObject *parent = nullptr);
    ElectronicApplicationScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken,
                                     MemberIdSource memberId = currentMemberId, QObject *parent = nullptr);
    ~ElectronicApplicationScreenState() override;

    QString eventId() const { return m_eventId; }
    void setEventId(const QString &id);
    Status status() const { return m_status; }
    QString title() const { return m_form.title; }
    bool defaultFieldInUse() const { return m_form.defaultFieldInUse; }
    QString errorText() const { return m_errorText; }
    bool sending() const { return m_sending; }
    ApplicationFieldModel *fieldModel() { return &m_fieldModel; }
    const ApplicationFieldModel *fieldModel() const { return &m_fieldModel; }

    // The text of a box as the member typed it.
    Q_INVOKABLE void setValue(const QString &fieldId, const QString &text);
    Q_INVOKABLE QString value(const QString &fieldId) const { return m_values.value(fieldId); }
    Q_INVOKABLE void send();
    Q_INVOKABLE void saveDraft();

    // The form data a send would carry now.
    QJsonObject formData() const { return m_form.formData(m_values); }

Q_SIGNALS:
    void eventIdChanged();
    void changed();
    void message(const QString &text, int durationMs);
    void finished();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> submit(QString status);
    void fail(const QString &text);
    void keepDraft();

    state::ProviderContainer &m_container;
    analytics::AccessTokenSource m_accessToken;
    MemberIdSource m_memberIdSource;
    QString m_memberId;    // whose form this is, from the load on
    QString m_formEventId; // the event the form was loaded for (the route's id may go first)
    QString m_eventId;
    bool m_loadScheduled = false;
    Status m_status = Status::Loading;
    applications::ApplicationForm m_form;
    bool m_formLoaded = false;
    QHash<QString, QString> m_values;
    QSet<QString> m_typed; // the fields the member changed (this time or in the kept draft)
    ApplicationFieldModel m_fieldModel;
    QTimer m_draftTimer;
    bool m_draftDirty = false;
    QString m_errorText;
    bool m_sending = false;
    // The key of the last attempt and what it carried.
    QString m_attemptKey;
    QByteArray m_attemptBody;
};

} // namespace verta::presentation
