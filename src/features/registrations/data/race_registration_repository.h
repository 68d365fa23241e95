#pragma once

#include "features/registrations/domain/race_registration.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace verta::registrations {

// Reads and writes rows of `portal_registrations` through the process-wide back-end client, as
// the signed-in member (or anonymously). Holds no state: copies are interchangeable. Failures of
// the back end are passed on unchanged.
class RaceRegistrationRepository {
public:
    static const QString kTable; // "portal_registrations"

    // Every registration, newest first (administration).
    QCoro::Task<QList<RaceRegistration>> findAllForAdmin() const;

    // The member's registrations: those carrying `authUserId`, then those under `email`, each
    // listed once (a later row with the same id takes the place of the earlier one).
    QCoro::Task<QList<RaceRegistration>> findByCurrentUser(QString authUserId, QString email) const;

    // Whether `email` already has a registration for `raceType` and, when `eventSlug` is not
    // empty, that event.
    QCoro::Task<bool> existsForEmailAndEvent(QString email, QString eventSlug, RaceType raceType) const;

    // Inserts the registration and returns the stored row.
    QCoro::Task<RaceRegistration> createRegistration(RaceRegistration registration) const;

    // Sets the status of the row `id` and returns the updated row; no such row is the back end's
    // error.
    QCoro::Task<RaceRegistration> updateRegistrationStatus(QString id, RegistrationStatus status) const;

    // The registrations of an answer: every object of a list, in order; anything else gives none.
    static QList<RaceRegistration> parseRegistrations(const QJsonValue &answer);
    // `registrations` with one entry per id, at the position of its first appearance and with the
    // value of its last.
    static QList<RaceRegistration> dedupeById(const QList<RaceRegistration> &registrations);

    bool operator==(const RaceRegistrationRepository &) const = default;
};

} // namespace verta::registrations
