#pragma once

#include "features/profile/domain/profile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace verta::profile {

// Fills the fields of an electronic application from the member's profile. Stateless.
// A profile text counts as unset when Profile::isUnset holds for it (none, blank, "Не указано").
class ApplicationProfilePrefill {
public:
    ApplicationProfilePrefill() = delete;

    // The value for one field id (trimmed and lower-cased before it is looked up): names,
    // contacts, documents, licences, and the vehicle_ keys of vehicleDefaults; none when the
    // profile has nothing for it or no rule knows the id.
    static std::optional<QString> valueForFieldId(const Profile &profile, const QString &fieldId);

    // The values found for `fieldIds`, in their order and under the ids exactly as given; ids
    // without a value are left out.
    static QList<QPair<QString, QString>> prefillMap(const Profile &profile, const QStringList &fieldIds);

    // "Фамилия Имя Отчество" of the names that are set; empty when none is.
    static QString fio(const Profile &profile);
    // Series and number, those set, joined by a space; none when neither is.
    static std::optional<QString> passport(const Profile &profile);
    // "male" or "female" for the known spellings; any other text trimmed and lower-cased; none
    // when empty.
    static std::optional<QString> genderLabel(const std::optional<QString> &gender);
};

// What the card of application data shows for one profile: the share of the twelve counted fields
// that are filled, whether that counts as complete, and one row per datum. Stateless.
class ApplicationProfileStatus {
public:
    struct Row {
        QString label;
        std::optional<QString> value; // none: not specified
        bool operator==(const Row &) const = default;
    };
    // The value of a row whose datum is filled though the profile does not hold it (an identity
    // document in the offline copy, which keeps only that it was filled).
    static QString withheldValue() { return QStringLiteral("заполнено"); }

    static constexpr int kCountedFields = 12;

    explicit ApplicationProfileStatus(Profile profile) : m_profile(std::move(profile)) {}

    int filledCount() const { return m_profile.applicationProfileFilledCount(); }
    // filledCount / 12, kept within 0 and 1.
    double progress() const;
    // At least 10 of the 12 fields are filled.
    bool isComplete() const { return filledCount() >= 10; }
    // "Профиль для заявок заполнен", or "Заполнено <n> из 12 ключевых полей".
    QString summary() const;
    // "Изменить данные для заявок" when complete, else "Заполнить данные для заявок".
    QString actionText() const;
    // The twelve rows, from "ФИО" to "ТС (марка/модель)". An identity document that is filled but
    // withheld (Profile::withheldFilledKeys) reads withheldValue(), as the count takes it.
    QList<Row> rows() const;

private:
    Profile m_profile;
};

} // namespace verta::profile
