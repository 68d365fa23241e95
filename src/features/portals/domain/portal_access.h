#pragma once

#include "features/registrations/domain/race_registration.h"

#include <QList>
#include <QString>

namespace verta::portals {

// One direction portal of the member: the approved registrations that share a key (their event
// slug, else the value of their race type). A plain value; `registrations` is never empty.
struct PortalAccess {
    QString key;
    QString title;
    registrations::RaceType raceType;
    QList<registrations::RaceRegistration> registrations;

    const registrations::RaceRegistration &primaryRegistration() const { return registrations.first(); }

    bool operator==(const PortalAccess &) const = default;
};

// The rules that turn registrations into portals. Stateless.
class PortalAccessService {
public:
    PortalAccessService() = delete;

    // One portal per key of the approved registrations (groups and registrations in the order of
    // their first appearance), titled after its first registration, sorted by title (code units).
    static QList<PortalAccess> buildAccesses(const QList<registrations::RaceRegistration> &registrations);

    // `portals` completed by a portal for each of the race types brakmoor, dravon and ulvenar
    // whose value no portal has as key, sorted by title (code units).
    static QList<PortalAccess> withStaticPortalsForSignedInUser(const QList<PortalAccess> &portals);

    // The stand-in registration of a static portal: id "static-<value>", approved, e-mail
    // verified, no member, slug, title or creation time.
    static registrations::RaceRegistration staticRegistration(registrations::RaceType raceType);
};

} // namespace verta::portals
