#pragma once

#include "features/registrations/domain/race_type.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace verta::supabase {
struct User;
}
namespace verta::profile {
struct Profile;
}

namespace verta::registrations {

// The data of one filled-in registration form, kept until the registration can be created (a
// member who registers while signed out signs in first). A plain value.
struct RegistrationDraft {
    QString email;
    RaceType raceType = RaceType::Unknown;
    QString eventSlug;
    QString eventTitle;
    QString firstName;
    QString lastName;
    std::optional<QString> middleName;
    QString phone;
    QString birthDate; // year-month-day
    QString city;
    QString nickname;
    QString experience = QStringLiteral("beginner"); // beginner, amateur, experienced, professional
    QString emergencyContact;
    QString emergencyPhone;
    bool agreedToTerms = false;
    bool agreedToSafety = false;
    bool agreedToPhoto = false;
    std::optional<QString> directusEventId; // the content-server event the form was opened for

    // True when directusEventId holds something other than blanks.
    bool hasDirectusEventId() const;

    // What is stored with the registration: the member's answers and agreements, middle_name only
    // when given, and the trimmed directus_event_id when there is one. Never the e-mail.
    QJsonObject participantData() const;

    // The sign-up metadata of the one-time e-mail sign-in: the member's answers and agreements,
    // race_type, event_slug and event_title, and the trimmed directus_event_id when there is one.
    // Never the e-mail.
    QJsonObject authMetadata() const;

    // The profile this registration brings for the signed-in `user`: the member's answers and
    // agreements (the terms count as the rules), the account's e-mail (else the draft's), an
    // ordinary member who can be called by everybody.
    profile::Profile profileFor(const supabase::User &user) const;

    bool operator==(const RegistrationDraft &) const = default;
};

} // namespace verta::registrations
