#include "features/registrations/domain/race_type.h"

namespace verta::registrations {

const QList<RaceType> &RaceType::values()
{
    static const QList<RaceType> all{Ulvenar, Brakmoor, Dravon, Unknown};
    return all;
}

RaceType RaceType::fromValue(const std::optional<QString> &text)
{
    if (text) {
        for (const RaceType type : values()) {
            if (type.value() == *text)
                return type;
        }
    }
    return Unknown;
}

QString RaceType::value() const
{
    switch (m_member) {
    case Ulvenar:
        return QStringLiteral("ulvenar");
    case Brakmoor:
        return QStringLiteral("brakmoor");
    case Dravon:
        return QStringLiteral("dravon");
    case Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString RaceType::label() const
{
    switch (m_member) {
    case Ulvenar:
        return QStringLiteral("Ulvenar");
    case Brakmoor:
        return QStringLiteral("Brakmoor");
    case Dravon:
        return QStringLiteral("DravonRace");
    case Unknown:
        break;
    }
    return QStringLiteral("Неизвестный портал");
}

QString RaceType::defaultSlug() const
{
    switch (m_member) {
    case Ulvenar:
        return QStringLiteral("ulvenar");
    case Brakmoor:
        return QStringLiteral("brakmoor");
    case Dravon:
        return QStringLiteral("dravon-race");
    case Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

const QList<RegistrationStatus> &RegistrationStatus::values()
{
    static const QList<RegistrationStatus> all{Pending, Approved, Rejected, Cancelled, Unknown};
    return all;
}

RegistrationStatus RegistrationStatus::fromValue(const std::optional<QString> &text)
{
    if (text) {
        for (const RegistrationStatus status : values()) {
            if (status.value() == *text)
                return status;
        }
    }
    return Unknown;
}

QString RegistrationStatus::value() const
{
    switch (m_member) {
    case Pending:
        return QStringLiteral("pending");
    case Approved:
        return QStringLiteral("approved");
    case Rejected:
        return QStringLiteral("rejected");
    case Cancelled:
        return QStringLiteral("cancelled");
    case Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace verta::registrations
