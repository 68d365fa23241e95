/*
 * Reshapes a submitted form for its three destinations: the participant data of the registration
 * row, the metadata of the sign-up request and the member's profile. Both JSON maps start from
 * answers(), so a field added there reaches the two of them, whereas profileFor() copies field by
 * field and needs a line of its own.
 */
#include "features/registrations/domain/registration_draft.h"

#include "features/profile/domain/profile.h"
#include "platform/supabase/supabase_session.h"

namespace verta::registrations {

namespace {

// The keys both maps share: the answers and the agreements.
QJsonObject answers(const RegistrationDraft &d)
{
    QJsonObject json{
        {QStringLiteral("first_name"), d.firstName},
        {QStringLiteral("last_name"), d.lastName},
    };
    // The middle name is the one answer that can be left out; the others are written even when
    // empty.
    if (d.middleName)
        json.insert(QStringLiteral("middle_name"), *d.middleName);
    json.insert(QStringLiteral("phone"), d.phone);
    json.insert(QStringLiteral("birth_date"), d.birthDate);
    json.insert(QStringLiteral("city"), d.city);
    json.insert(QStringLiteral("nickname"), d.nickname);
    json.insert(QStringLiteral("experience"), d.experience);
    json.insert(QStringLiteral("emergency_contact"), d.emergencyContact);
    json.insert(QStringLiteral("emergency_phone"), d.emergencyPhone);
    json.insert(QStringLiteral("agreed_to_terms"), d.agreedToTerms);
    json.insert(QStringLiteral("agreed_to_safety"), d.agreedToSafety);
    json.insert(QStringLiteral("agreed_to_photo"), d.agreedToPhoto);
    return json;
}

void putDirectusEventId(QJsonObject &json, const RegistrationDraft &d)
{
    // The id is trimmed for the test and for writing alike: " 42 " is stored as "42", and a text
    // of blanks adds no key.
    if (d.hasDirectusEventId())
        json.insert(QStringLiteral("directus_event_id"), d.directusEventId->trimmed());
}

} // namespace

bool RegistrationDraft::hasDirectusEventId() const
{
    return directusEventId && !directusEventId->trimmed().isEmpty();
}

QJsonObject RegistrationDraft::participantData() const
{
    QJsonObject json = answers(*this);
    putDirectusEventId(json, *this);
    return json;
}

QJsonObject RegistrationDraft::authMetadata() const
{
    QJsonObject json = answers(*this);
    // These three keys are absent from participantData(), because the registration row has its own
    // columns for them.
    json.insert(QStringLiteral("race_type"), raceType.value());
    json.insert(QStringLiteral("event_slug"), eventSlug);
    json.insert(QStringLiteral("event_title"), eventTitle);
    putDirectusEventId(json, *this);
    return json;
}

profile::Profile RegistrationDraft::profileFor(const supabase::User &user) const
{
    profile::Profile profile;
    profile.id = user.id;
    // The account's address takes precedence over the typed one, as in createForUser, so the
    // profile and the registration carry the same e-mail. If both are empty, the profile's e-mail
    // is left unset.
    const QString accountEmail = user.email.isEmpty() ? email : user.email;
    if (!accountEmail.isEmpty())
        profile.email = accountEmail;
    profile.firstName = firstName;
    profile.lastName = lastName;
    profile.middleName = middleName;
    profile.phone = phone;
    profile.birthDate = birthDate;
    profile.city = city;
    profile.nickname = nickname;
    profile.experience = experience;
    profile.emergencyContact = emergencyContact;
    profile.emergencyPhone = emergencyPhone;
    profile.agreedToTerms = agreedToTerms;
    profile.agreedToSafety = agreedToSafety;
    profile.agreedToPhoto = agreedToPhoto;
    // The draft has no separate answer for the rules, so accepting the terms sets both flags.
    profile.agreedToRules = agreedToTerms;
    // Set for each profile built here; no answer of the form feeds it.
    profile.callAvailable = true;
    return profile;
}

} // namespace verta::registrations
