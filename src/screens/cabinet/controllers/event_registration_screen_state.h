#pragma once

#include "features/registrations/domain/registration_draft.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace verta::presentation {

// The portal registration form (route "/registration"), signed in or signed out, optionally for
// one event of the content-server catalogue (the route's directusEventId, eventTitle, eventSlug,
// raceType). The form is empty each time it is made; its texts are checked only when sent.
// submit(): the field checks (errors by field key), then the three agreements, then one
// submission at a time through the registration controller. Signed in before sending: the
// registration is created and the screen goes home; signed out: the form waits as the pending
// draft, a one-time e-mail sign-in is asked for and the screen goes to the check-email page with
// the typed address (the sign-in completes the registration once). A duplicate says "Вы уже
// зарегистрированы на это событие", any other failure "Не удалось отправить заявку: " + its text;
// the form keeps every text either way. Messages and navigation are dropped when the screen has
// gone; the submission itself finishes.
//
// Field keys: email, firstName, lastName, middleName, phone, birthDate, city, nickname,
// emergencyContact, emergencyPhone.
class EventRegistrationScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString directusEventId READ directusEventId WRITE setDirectusEventId NOTIFY changed)
    Q_PROPERTY(QString eventTitle READ eventTitle WRITE setEventTitle NOTIFY changed)
    Q_PROPERTY(QString eventSlug READ eventSlug WRITE setEventSlug NOTIFY changed)
    Q_PROPERTY(QString raceTypeParameter READ raceTypeParameter WRITE setRaceTypeParameter NOTIFY changed)
    Q_PROPERTY(bool fromCatalog READ fromCatalog NOTIFY changed)
    Q_PROPERTY(QString resolvedTitle READ resolvedTitle NOTIFY changed)
    Q_PROPERTY(QString resolvedSlug READ resolvedSlug NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString raceType READ raceType WRITE chooseRaceType NOTIFY changed)
    Q_PROPERTY(QVariantList raceTypeOptions READ raceTypeOptions CONSTANT)
    Q_PROPERTY(QString experience READ experience WRITE setExperience NOTIFY changed)
    Q_PROPERTY(bool agreedToTerms READ agreedToTerms WRITE setAgreedToTerms NOTIFY changed)
    Q_PROPERTY(bool agreedToSafety READ agreedToSafety WRITE setAgreedToSafety NOTIFY changed)
    Q_PROPERTY(bool agreedToPhoto READ agreedToPhoto WRITE setAgreedToPhoto NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY changed)

public:
    using SignedInSource = std::function<bool()>;
    static bool signedInNow();

    explicit EventRegistrationScreenState(QObject *parent = nullptr);
    EventRegistrationScreenState(state::ProviderContainer &container, SignedInSource signedIn,
                                 QObject *parent = nullptr);

    QString directusEventId() const { return m_directusEventId; }
    void setDirectusEventId(const QString &v);
    QString eventTitle() const { return m_eventTitle; }
    void setEventTitle(const QString &v);
    QString eventSlug() const { return m_eventSlug; }
    void setEventSlug(const QString &v);
    QString raceTypeParameter() const { return m_raceTypeParameter; }
    void setRaceTypeParameter(const QString &v);

    bool fromCatalog() const { return !m_directusEventId.trimmed().isEmpty(); }
    QString resolvedTitle() const;
    QString resolvedSlug() const;
    QString heading() const;
    QString raceType() const { return m_raceType.value(); }
    void chooseRaceType(const QString &value);
    static QVariantList raceTypeOptions();
    QString experience() const { return m_experience; }
    void setExperience(const QString &v);
    bool agreedToTerms() const { return m_terms; }
    void setAgreedToTerms(bool on);
    bool agreedToSafety() const { return m_safety; }
    void setAgreedToSafety(bool on);
    bool agreedToPhoto() const { return m_photo; }
    void setAgreedToPhoto(bool on);
    bool busy() const { return m_busy; }
    QVariantMap errors() const { return m_errors; }

    Q_INVOKABLE void setField(const QString &key, const QString &text) { m_fields.insert(key, text); }
    Q_INVOKABLE QString field(const QString &key) const { return m_fields.value(key); }
    Q_INVOKABLE void submit();

    // The checks: the error text, empty when valid.
    static QString validateEmail(const QString &text);
    static QString validateRequiredText(const QString &text);
    static QString validateBirthDate(const QString &text);

    // The registration the form would send now.
    registrations::RegistrationDraft draft() const;

Q_SIGNALS:
    void changed();
    void message(const QString &text);
    // Go to `location` (replacing the stack).
    void navigate(const QString &location);

private:
    QCoro::Task<void> run();
    bool validate();
    void applyRaceTypeSetup();

    state::ProviderContainer &m_container;
    SignedInSource m_signedIn;
    QString m_directusEventId;
    QString m_eventTitle;
    QString m_eventSlug;
    QString m_raceTypeParameter;
    registrations::RaceType m_raceType = registrations::RaceType::Ulvenar;
    bool m_raceTypeChosen = false;
    QString m_experience = QStringLiteral("beginner");
    bool m_terms = false;
    bool m_safety = false;
    bool m_photo = false;
    bool m_busy = false;
    QHash<QString, QString> m_fields;
    QVariantMap m_errors;
};

} // namespace verta::presentation
