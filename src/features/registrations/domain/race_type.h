#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace verta::registrations {

// The direction portal a registration is for. Stored in `race_type` as value(); label() is what
// the member sees; defaultSlug() is the event slug of a registration not tied to a catalogue event.
class RaceType {
public:
    enum Member { Ulvenar, Brakmoor, Dravon, Unknown };

    constexpr RaceType(Member member = Unknown) : m_member(member) {}

    // Every member, in their fixed order.
    static const QList<RaceType> &values();
    // The member whose value() equals `text` exactly (case and blanks count); Unknown otherwise,
    // none included.
    static RaceType fromValue(const std::optional<QString> &text);

    Member member() const { return m_member; }
    QString value() const;
    QString label() const;
    QString defaultSlug() const;

    friend bool operator==(RaceType a, RaceType b) { return a.m_member == b.m_member; }

private:
    Member m_member;
};

// The state of a registration: pending until the administration approves or rejects it;
// "cancelled" and unknown texts are only ever read.
class RegistrationStatus {
public:
    enum Member { Pending, Approved, Rejected, Cancelled, Unknown };

    constexpr RegistrationStatus(Member member = Unknown) : m_member(member) {}

    static const QList<RegistrationStatus> &values();
    // The member whose value() equals `text` exactly; Unknown otherwise.
    static RegistrationStatus fromValue(const std::optional<QString> &text);

    Member member() const { return m_member; }
    QString value() const;

    friend bool operator==(RegistrationStatus a, RegistrationStatus b) { return a.m_member == b.m_member; }

private:
    Member m_member;
};

} // namespace verta::registrations
