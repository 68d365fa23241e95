#pragma once

#include "features/registrations/domain/race_type.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace verta::registrations {

// One row of the hosted back end's `portal_registrations`: a member's request for access to a
// direction portal. A plain value.
struct RaceRegistration {
    QString id;
    QString email;
    std::optional<QString> authUserId;
    RaceType raceType = RaceType::Unknown;
    std::optional<QString> eventSlug;
    std::optional<QString> eventTitle;
    RegistrationStatus status = RegistrationStatus::Unknown;
    bool emailVerified = false;
    QJsonObject participantData;
    std::optional<QString> createdAt; // set by the back end

    // Reads a row leniently: values are taken in their text form, untrimmed; a missing
    // auth_user_id falls back to the older user_id column; unknown race types and statuses read as
    // Unknown; participant_data that is not an object reads as an empty map.
    static RaceRegistration fromJson(const QJsonObject &row);
    static RaceRegistration fromMap(const QVariantMap &row);

    // The row to write: id only when not empty, optional columns only when present,
    // participant_data only when not empty, never created_at.
    QJsonObject toJson() const;

    // What the cabinet calls the registration: the event's title when there is one, else the
    // portal's label.
    QString cabinetTitle() const;

    bool operator==(const RaceRegistration &) const = default;
};

} // namespace verta::registrations
