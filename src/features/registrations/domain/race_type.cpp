/*
 * Translates enumeration members to their texts through tables indexed by the member's number, and
 * back through a linear search over values(). The order and length of each table have to match its
 * enumeration: a member added or moved in one place alone would yield the wrong text or read past
 * the end of the table.
 */
#include "features/registrations/domain/race_type.h"

namespace verta::registrations {

namespace {

// The texts of each member, in the order of the enumerations.
struct RaceTypeTexts {
    const char *value;
    const char *label;
    const char *defaultSlug;
};
constexpr RaceTypeTexts kRaceTypes[] = {
    {"ulvenar", "Ulvenar", "ulvenar"},
    {"brakmoor", "Brakmoor", "brakmoor"},
    {"dravon", "DravonRace", "dravon-race"},
    {"unknown", "Неизвестный портал", "unknown"},
};
constexpr const char *kStatusValues[] = {"pending", "approved", "rejected", "cancelled", "unknown"};

// The first member whose stored text equals `text` exactly; `fallback` otherwise.
template<typename T>
T memberWithValue(const QList<T> &members, const std::optional<QString> &text, T fallback)
{
    // An absent text skips the search. "dravon" gives Dravon, while "Dravon" or "dravon " matches
    // no member and gives the fallback.
    if (text) {
        for (const T member : members) {
            if (member.value() == *text)
                return member;
        }
    }
    return fallback;
}

} // namespace

const QList<RaceType> &RaceType::values()
{
    // Built once on first use, so the returned reference does not dangle after the call.
    static const QList<RaceType> all{Ulvenar, Brakmoor, Dravon, Unknown};
    return all;
}

RaceType RaceType::fromValue(const std::optional<QString> &text)
{
    return memberWithValue(values(), text, RaceType(Unknown));
}

QString RaceType::value() const
{
    // Dravon is 2 and selects the third row: its value is "dravon", its label "DravonRace" and its
    // slug "dravon-race", so the three texts are not interchangeable.
    return QString::fromUtf8(kRaceTypes[m_member].value);
}
QString RaceType::label() const
{
    // The label of Unknown is Cyrillic, so decoding as Latin-1 would garble it.
    return QString::fromUtf8(kRaceTypes[m_member].label);
}
QString RaceType::defaultSlug() const
{
    return QString::fromUtf8(kRaceTypes[m_member].defaultSlug);
}

const QList<RegistrationStatus> &RegistrationStatus::values()
{
    static const QList<RegistrationStatus> all{Pending, Approved, Rejected, Cancelled, Unknown};
    return all;
}

RegistrationStatus RegistrationStatus::fromValue(const std::optional<QString> &text)
{
    return memberWithValue(values(), text, RegistrationStatus(Unknown));
}

QString RegistrationStatus::value() const
{
    return QString::fromUtf8(kStatusValues[m_member]);
}

} // namespace verta::registrations
