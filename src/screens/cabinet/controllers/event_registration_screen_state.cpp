/*
 * Holds an event application from the route's texts to its submission. The route texts and the
 * member's choices settle the race type, from which the slug, title and heading are derived.
 * submit() checks the fields and consents, then starts run(), which sends a snapshot made by
 * draft() and picks the next page by whether the member was signed in. Progress is shown through
 * m_busy and the shared `changed` signal, while texts and navigation leave as signals of their
 * own.
 */
#include "screens/cabinet/controllers/event_registration_screen_state.h"

#include "core/auth/sign_in_state.h"
#include "features/registrations/domain/registration_errors.h"
#include "features/registrations/application/registration_controller.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace verta::presentation {

using registrations::RaceType;

bool EventRegistrationScreenState::signedInNow()
{
    return app::appContainer().read(auth::signInStateProvider)->signedIn();
}

EventRegistrationScreenState::EventRegistrationScreenState(QObject *parent)
    : EventRegistrationScreenState(app::appContainer(), signedInNow, parent)
{
}

// `signedIn` may be empty; run() then treats the member as signed out. The container is used again
// when submitting, so it must outlive the screen.
EventRegistrationScreenState::EventRegistrationScreenState(state::ProviderContainer &container, SignedInSource signedIn,
                                                           QObject *parent)
    : QObject(parent), m_container(container), m_signedIn(std::move(signedIn))
{
}

// The route's texts arrive one by one after creation; until the member chooses, the race type is
// the one the set-up gives for the texts so far.
void EventRegistrationScreenState::applyRaceTypeSetup()
{
    if (m_raceTypeChosen)
        return;
    if (fromCatalog()) {
        // For a catalog event a parameter that maps to Unknown gives Brakmoor, so the form never
        // starts on Unknown; without a catalog event the parameter is not looked at.
        const RaceType named = RaceType::fromValue(m_raceTypeParameter);
        m_raceType = named == RaceType::Unknown ? RaceType::Brakmoor : named;
    } else {
        m_raceType = RaceType::Ulvenar;
    }
}

// Each generated setter stores the text before redoing the set-up, which reads the members, and
// signals last, so that listeners see the new text together with the race type it leads to.
#define VERTA_ROUTE_TEXT(Setter, member)                                                                               \
    void EventRegistrationScreenState::Setter(const QString &v)                                                        \
    {                                                                                                                  \
        if (member == v)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        applyRaceTypeSetup();                                                                                          \
        Q_EMIT changed();                                                                                              \
    }
VERTA_ROUTE_TEXT(setDirectusEventId, m_directusEventId)
VERTA_ROUTE_TEXT(setEventTitle, m_eventTitle)
VERTA_ROUTE_TEXT(setEventSlug, m_eventSlug)
VERTA_ROUTE_TEXT(setRaceTypeParameter, m_raceTypeParameter)
#undef VERTA_ROUTE_TEXT

QString EventRegistrationScreenState::resolvedSlug() const
{
    // Without a catalog event the slug follows the race type and a slug given by the route is
    // ignored.
    if (!fromCatalog())
        return m_raceType.defaultSlug();
    const QString slug = m_eventSlug.trimmed();
    // A blank slug is replaced by one made from the event's id: " 42 " gives "devent_42".
    return slug.isEmpty() ? QStringLiteral("devent_") + m_directusEventId.trimmed() : slug;
}

QString EventRegistrationScreenState::resolvedTitle() const
{
    const QString title = m_eventTitle.trimmed();
    // A route title counts only for a catalog event and only if it is not blank; otherwise the
    // race type's label stands in.
    return fromCatalog() && !title.isEmpty() ? title : m_raceType.label();
}

QString EventRegistrationScreenState::heading() const
{
    return (fromCatalog() ? QStringLiteral("Заявка на портал: ") : QStringLiteral("Регистрация на "))
           + m_raceType.label();
}

QVariantList EventRegistrationScreenState::raceTypeOptions()
{
    QVariantList options;
    // `value` is the form that chooseRaceType() parses back. Unknown is not offered, and is
    // refused there too.
    for (const RaceType type : {RaceType(RaceType::Ulvenar), RaceType(RaceType::Brakmoor), RaceType(RaceType::Dravon)})
        options.append(QVariantMap{{QStringLiteral("text"), type.label()}, {QStringLiteral("value"), type.value()}});
    return options;
}

void EventRegistrationScreenState::chooseRaceType(const QString &value)
{
    const RaceType type = RaceType::fromValue(value);
    if (type == RaceType::Unknown)
        return;
    // Set before the comparison below: picking the type already shown is still a choice, and route
    // texts arriving later must not override it.
    m_raceTypeChosen = true;
    if (type == m_raceType)
        return;
    m_raceType = type;
    Q_EMIT changed();
}

void EventRegistrationScreenState::setExperience(const QString &v)
{
    static const QStringList known{QStringLiteral("beginner"), QStringLiteral("amateur"), QStringLiteral("experienced"),
                                   QStringLiteral("professional")};
    // Other values are dropped silently, so a new level must be added to the list above as well as
    // to the screen.
    if (!known.contains(v) || v == m_experience)
        return;
    m_experience = v;
    Q_EMIT changed();
}

// The three consents start no check of their own; submit() looks at them together.
#define VERTA_FLAG(Setter, member)                                                                                     \
    void EventRegistrationScreenState::Setter(bool on)                                                                 \
    {                                                                                                                  \
        if (member == on)                                                                                              \
            return;                                                                                                    \
        member = on;                                                                                                   \
        Q_EMIT changed();                                                                                              \
    }
VERTA_FLAG(setAgreedToTerms, m_terms)
VERTA_FLAG(setAgreedToSafety, m_safety)
VERTA_FLAG(setAgreedToPhoto, m_photo)
#undef VERTA_FLAG

QString EventRegistrationScreenState::validateEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Введите email");
    return pattern.match(t).hasMatch() ? QString() : QStringLiteral("Введите корректный email");
}

QString EventRegistrationScreenState::validateRequiredText(const QString &text)
{
    // Counted after trimming: "Ян" passes, " Я " does not.
    return text.trimmed().size() < 2 ? QStringLiteral("Заполните поле") : QString();
}

QString EventRegistrationScreenState::validateBirthDate(const QString &text)
{
    // Checks the shape, not the calendar: "1990-05-01" passes, "1990-5-1" does not.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return pattern.match(text.trimmed()).hasMatch() ? QString() : QStringLiteral("Введите дату в формате ГГГГ-ММ-ДД");
}

bool EventRegistrationScreenState::validate()
{
    QVariantMap errors;
    // A field never filled in reads as an empty text and so fails its rule like a blank one. The
    // middle name is not checked at all, because it is optional.
    const auto check = [&](const char *key, QString (*rule)(const QString &)) {
        const QString error = rule(m_fields.value(QString::fromLatin1(key)));
        if (!error.isEmpty())
            errors.insert(QString::fromLatin1(key), error);
    };
    check("email", validateEmail);
    for (const char *key : {"firstName", "lastName", "phone", "city", "nickname", "emergencyContact", "emergencyPhone"})
        check(key, validateRequiredText);
    check("birthDate", validateBirthDate);
    // The whole map is replaced and signalled even when it is empty, which clears the marks of
    // fields corrected since the last attempt.
    m_errors = errors;
    Q_EMIT changed();
    return errors.isEmpty();
}

registrations::RegistrationDraft EventRegistrationScreenState::draft() const
{
    // Trimmed as in the validators, so the text sent is the text that was judged.
    const auto text = [this](const char *key) { return m_fields.value(QString::fromLatin1(key)).trimmed(); };
    registrations::RegistrationDraft d;
    d.email = text("email");
    d.raceType = m_raceType;
    d.eventSlug = resolvedSlug();
    d.eventTitle = resolvedTitle();
    d.firstName = text("firstName");
    d.lastName = text("lastName");
    const QString middle = text("middleName");
    // A blank middle name is sent as absent rather than as an empty text; the event id below is
    // treated the same way.
    d.middleName = middle.isEmpty() ? std::nullopt : std::optional<QString>(middle);
    d.phone = text("phone");
    d.birthDate = text("birthDate");
    d.city = text("city");
    d.nickname = text("nickname");
    d.experience = m_experience;
    d.emergencyContact = text("emergencyContact");
    d.emergencyPhone = text("emergencyPhone");
    d.agreedToTerms = m_terms;
    d.agreedToSafety = m_safety;
    d.agreedToPhoto = m_photo;
    const QString eventId = m_directusEventId.trimmed();
    d.directusEventId = eventId.isEmpty() ? std::nullopt : std::optional<QString>(eventId);
    return d;
}

void EventRegistrationScreenState::submit()
{
    if (m_busy)
        return;
    if (!validate())
        return;
    // Asked only once the fields pass, so the member deals with field errors first and then with
    // the consents.
    if (!m_terms || !m_safety || !m_photo) {
        Q_EMIT message(QStringLiteral("Подтвердите обязательные согласия"));
        return;
    }
    // Set before the task starts, so a second tap stops at the check above; run() clears it.
    m_busy = true;
    Q_EMIT changed();
    async::fireAndForgetOn(this, &EventRegistrationScreenState::run);
}

QCoro::Task<void> EventRegistrationScreenState::run()
{
    // A snapshot kept for the whole task: edits made while sending change neither the request nor
    // the address used in the route afterwards.
    const registrations::RegistrationDraft d = draft();
    // Read before the wait, so the message and the next page follow the state in which the
    // submission began, even if the submission alters it.
    const bool signedIn = m_signedIn && m_signedIn();
    QPointer<EventRegistrationScreenState> self(this);
    // The controller outlives the screen: the submission finishes when the screen goes.
    const auto controller = m_container.notifier(registrations::registrationControllerProvider);
    std::exception_ptr failure;
    try {
        auto task = controller->submitRegistration(d);
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // The members must not be touched between the wait and this check.
    if (!self)
        co_return;
    if (failure) {
        // Rethrown to tell failures apart by type: an existing registration gets its own sentence,
        // anything else the general one with the error's text.
        try {
            std::rethrow_exception(failure);
        } catch (const registrations::RegistrationAlreadyExistsException &) {
            Q_EMIT message(QStringLiteral("Вы уже зарегистрированы на это событие"));
        } catch (...) {
            Q_EMIT message(QStringLiteral("Не удалось отправить заявку: ") + verta::errorText(failure));
        }
    } else if (signedIn) {
        Q_EMIT message(QStringLiteral("Заявка создана и ожидает проверки."));
        Q_EMIT navigate(QStringLiteral("/home"));
    } else {
        // A signed-out member still has to confirm the address, so this path leads to the page for
        // the e-mailed link, with the address encoded as one query value.
        Q_EMIT message(QStringLiteral("Проверьте email: откройте ссылку в письме или введите код, если он есть."));
        Q_EMIT navigate(QStringLiteral("/auth/check-email?email=")
                        + QString::fromLatin1(QUrl::toPercentEncoding(d.email)));
    }
    // Cleared after failure too, so the form can be sent again.
    m_busy = false;
    Q_EMIT changed();
}

} // namespace verta::presentation
