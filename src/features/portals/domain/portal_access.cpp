/*
 * Turns a flat list of registrations into portals and tops the result up with fixed ones. Grouping
 * runs over the approved registrations and sorts at the end; the top-up copies its input, compares
 * keys and sorts again, so it can take the output of the grouping or another list. A static portal
 * carries a synthetic registration, which keeps the registration list of each portal filled.
 */
#include "features/portals/domain/portal_access.h"

#include <algorithm>

namespace verta::portals {

using registrations::RaceRegistration;
using registrations::RaceType;
using registrations::RegistrationStatus;

namespace {

QString groupKey(const RaceRegistration &r)
{
    // An empty slug counts as none. Registrations with slug "cup" share one portal even when their
    // race types differ.
    if (r.eventSlug && !r.eventSlug->isEmpty())
        return *r.eventSlug;
    return r.raceType.value();
}

void sortByTitle(QList<PortalAccess> &portals)
{
    // Code-unit order, as QString's operator< compares.
    std::stable_sort(portals.begin(), portals.end(),
                     [](const PortalAccess &a, const PortalAccess &b) { return a.title < b.title; });
}

} // namespace

QList<PortalAccess> PortalAccessService::buildAccesses(const QList<RaceRegistration> &registrations)
{
    QList<PortalAccess> portals;
    // Holds positions in `portals`, which survive the reallocations of append but not a reorder,
    // so the sort has to wait until the loop is done.
    QHash<QString, qsizetype> indexByKey;
    for (const RaceRegistration &r : registrations) {
        if (!(r.status == RegistrationStatus::Approved))
            continue;
        const QString key = groupKey(r);
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.constEnd()) {
            portals[*found].registrations.append(r);
            continue;
        }
        // The size before the append is the index of the new portal: 0 for the first key, 1 for
        // the second.
        indexByKey.insert(key, portals.size());
        portals.append(PortalAccess{key, r.cabinetTitle(), r.raceType, {r}});
    }
    sortByTitle(portals);
    return portals;
}

QList<PortalAccess> PortalAccessService::withStaticPortalsForSignedInUser(const QList<PortalAccess> &portals)
{
    QList<PortalAccess> all = portals;
    QSet<QString> keys;
    for (const PortalAccess &p : portals)
        keys.insert(p.key);
    for (const RaceType type :
         {RaceType(RaceType::Brakmoor), RaceType(RaceType::Dravon), RaceType(RaceType::Ulvenar)}) {
        // The test is on the key, not on the race type: a Dravon registration with slug "cup"
        // yields the key "cup", so the static Dravon portal is still added.
        if (keys.contains(type.value()))
            continue;
        all.append(PortalAccess{type.value(), type.label(), type, {staticRegistration(type)}});
    }
    sortByTitle(all);
    return all;
}

RaceRegistration PortalAccessService::staticRegistration(RaceType raceType)
{
    RaceRegistration r;
    r.id = QStringLiteral("static-") + raceType.value();
    r.email = QString();
    r.raceType = raceType;
    r.status = RegistrationStatus::Approved;
    r.emailVerified = true;
    r.participantData = QJsonObject();
    return r;
}

} // namespace verta::portals
