/*
 * Answers two questions about a profile: which text goes into a given application field, and how
 * far the application data is filled in. A field id is normalized, looked up in a table of reader
 * functions, then tried against the pilot name patterns and finally against the vehicle keys; the
 * first stage that recognizes it decides the result. The status part reuses the same name,
 * passport and vehicle helpers to build display rows, while its count comes from Profile itself.
 * The lookup tables are built on first use and do not change afterwards.
 */
#include "features/profile/domain/application_profile_prefill.h"

#include "platform/json/json_text.h"

#include <QHash>
#include <algorithm>
#include <functional>

namespace verta::profile {

namespace {

// Applies the shared rule for unset text and trims what remains, so the readers below return
// either none or text with visible content. "  Anna " gives "Anna"; a blank text or the
// placeholder gives none.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (Profile::isUnset(text))
        return std::nullopt;
    return text->trimmed();
}

std::optional<QString> nonEmpty(const QString &text)
{
    return nonEmpty(std::optional<QString>(text));
}

// Reads the default stored under the field id itself and converts it to text, so a year stored as
// the number 2015 is usable as well. A missing key or blank text gives none.
std::optional<QString> vehicleValue(const Profile &p, const QString &key)
{
    const QString text = utils::jsonValueText(p.vehicleDefaults.value(key)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

using Read = std::function<std::optional<QString>(const Profile &)>;

// The table is built once, on the first call, and initialization of a function-local static is
// thread-safe. Keys have to be lower-case because valueForFieldId() lower-cases the id before the
// lookup. The readers capture nothing and take the profile at call time, so one table serves every
// profile.
const QHash<QString, Read> &fieldRules()
{
    static const QHash<QString, Read> rules = [] {
        QHash<QString, Read> r;
        // Readers used under several ids are named once, so that "phone", "rep_phone" and
        // "pilot_phone" cannot drift apart.
        const Read lastName = [](const Profile &p) { return nonEmpty(p.lastName); };
        const Read firstName = [](const Profile &p) { return nonEmpty(p.firstName); };
        const Read middleName = [](const Profile &p) { return nonEmpty(p.middleName); };
        const Read phone = [](const Profile &p) { return nonEmpty(p.phone); };
        const Read email = [](const Profile &p) { return nonEmpty(p.email); };
        const Read city = [](const Profile &p) { return nonEmpty(p.city); };
        const Read license = [](const Profile &p) { return nonEmpty(p.licenseNumber); };
        const Read asn = [](const Profile &p) { return nonEmpty(p.licenseAsn); };
        // The full name wins, and the nickname stands in when no name part is set. The nickname is
        // returned even when empty, so a direct caller can receive an empty text here rather than
        // none; prefillMap() drops it.
        r.insert(QStringLiteral("applicant_name"), [](const Profile &p) -> std::optional<QString> {
            const QString name = ApplicationProfilePrefill::fio(p);
            return name.isEmpty() ? std::optional<QString>(p.nickname) : std::optional<QString>(name);
        });
        r.insert(QStringLiteral("applicant_license"), license);
        r.insert(QStringLiteral("applicant_city"), city);
        r.insert(QStringLiteral("rep_last_name"), lastName);
        r.insert(QStringLiteral("rep_first_name"), firstName);
        r.insert(QStringLiteral("rep_middle_name"), middleName);
        r.insert(QStringLiteral("rep_phone"), phone);
        r.insert(QStringLiteral("pilot_last_name"), lastName);
        r.insert(QStringLiteral("pilot_first_name"), firstName);
        r.insert(QStringLiteral("pilot_middle_name"), middleName);
        r.insert(QStringLiteral("pilot_birth_date"), [](const Profile &p) { return nonEmpty(p.birthDate); });
        r.insert(QStringLiteral("pilot_gender"),
                 [](const Profile &p) { return ApplicationProfilePrefill::genderLabel(p.gender); });
        r.insert(QStringLiteral("pilot_passport"),
                 [](const Profile &p) { return ApplicationProfilePrefill::passport(p); });
        r.insert(QStringLiteral("pilot_license"), license);
        r.insert(QStringLiteral("pilot_license_asn"), asn);
        r.insert(QStringLiteral("license_asn"), asn);
        r.insert(QStringLiteral("pilot_phone"), phone);
        r.insert(QStringLiteral("pilot_email"), email);
        r.insert(QStringLiteral("email"), email);
        r.insert(QStringLiteral("phone"), phone);
        r.insert(QStringLiteral("country"), [](const Profile &p) { return nonEmpty(p.country); });
        r.insert(QStringLiteral("region"), [](const Profile &p) { return nonEmpty(p.region); });
        r.insert(QStringLiteral("city"), city);
        r.insert(QStringLiteral("driver_license"), [](const Profile &p) { return nonEmpty(p.driverLicense); });
        r.insert(QStringLiteral("sports_rank"), [](const Profile &p) { return nonEmpty(p.sportsRank); });
        r.insert(QStringLiteral("emergency_contact"), [](const Profile &p) { return nonEmpty(p.emergencyContact); });
        r.insert(QStringLiteral("emergency_phone"), [](const Profile &p) { return nonEmpty(p.emergencyPhone); });
        return r;
    }();
    return rules;
}

// The ids accepted as vehicle fields. Each one is also the key read from vehicleDefaults, so the
// spelling must match the stored key exactly and be lower-case like the normalized id. A key in
// vehicleDefaults that is not listed here is not used for prefilling.
const QStringList &vehicleKeys()
{
    static const QStringList keys{
        QStringLiteral("vehicle_owner"),         QStringLiteral("vehicle_registration_number"),
        QStringLiteral("vehicle_brand"),         QStringLiteral("vehicle_model"),
        QStringLiteral("vehicle_year"),          QStringLiteral("vehicle_vin"),
        QStringLiteral("vehicle_engine_number"), QStringLiteral("vehicle_restrictor_number"),
        QStringLiteral("vehicle_engine_volume"), QStringLiteral("vehicle_stp_number"),
        QStringLiteral("vehicle_color"),         QStringLiteral("vehicle_registration_country")};
    return keys;
}

} // namespace

// Skips the unset parts before joining, so no double or trailing space appears: last name
// "Иванов", first name unset and middle name "Петрович" give "Иванов Петрович". The two plain
// strings are wrapped in optionals because the loop needs one element type.
QString ApplicationProfilePrefill::fio(const Profile &p)
{
    QStringList parts;
    for (const std::optional<QString> &name :
         {std::optional<QString>(p.lastName), std::optional<QString>(p.firstName), p.middleName}) {
        if (const auto v = nonEmpty(name))
            parts.append(*v);
    }
    return parts.join(QLatin1Char(' '));
}

// Either half alone is enough: series "1234" without a number gives "1234", and with number
// "567890" the result is "1234 567890".
std::optional<QString> ApplicationProfilePrefill::passport(const Profile &p)
{
    const auto series = nonEmpty(p.passportSeries);
    const auto number = nonEmpty(p.passportNumber);
    if (!series && !number)
        return std::nullopt;
    QStringList parts;
    if (series)
        parts.append(*series);
    if (number)
        parts.append(*number);
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> ApplicationProfilePrefill::genderLabel(const std::optional<QString> &gender)
{
    if (!gender)
        return std::nullopt;
    const QString text = gender->trimmed().toLower();
    if (text.isEmpty())
        return std::nullopt;
    // Both lists hold lower-case spellings because they are compared with text that is already
    // trimmed and lower-cased. " Муж " becomes "муж" and gives "male"; a spelling in neither list
    // is passed on in its lower-cased form.
    static const QStringList male{QStringLiteral("male"), QStringLiteral("m"), QStringLiteral("муж"),
                                  QStringLiteral("мужской")};
    static const QStringList female{QStringLiteral("female"), QStringLiteral("f"), QStringLiteral("жен"),
                                    QStringLiteral("женский")};
    if (male.contains(text))
        return QStringLiteral("male");
    if (female.contains(text))
        return QStringLiteral("female");
    return text;
}

std::optional<QString> ApplicationProfilePrefill::valueForFieldId(const Profile &profile, const QString &fieldId)
{
    const QString id = fieldId.trimmed().toLower();
    if (id.isEmpty())
        return std::nullopt;
    // An exact rule is final: when it finds nothing in the profile, the result is none and the
    // patterns below are not tried.
    const auto rule = fieldRules().constFind(id);
    if (rule != fieldRules().constEnd())
        return (*rule)(profile);
    // Covers pilot name ids with something between prefix and suffix, which the table cannot list
    // one by one: "pilot_2_last_name" takes the last name just as "pilot_last_name" does through
    // its rule. Only the three name parts are matched this way.
    if (id.startsWith(QLatin1String("pilot_"))) {
        if (id.endsWith(QLatin1String("_last_name")))
            return nonEmpty(profile.lastName);
        if (id.endsWith(QLatin1String("_first_name")))
            return nonEmpty(profile.firstName);
        if (id.endsWith(QLatin1String("_middle_name")))
            return nonEmpty(profile.middleName);
    }
    if (!profile.vehicleDefaults.isEmpty() && vehicleKeys().contains(id))
        return vehicleValue(profile, id);
    return std::nullopt;
}

QList<QPair<QString, QString>> ApplicationProfilePrefill::prefillMap(const Profile &profile,
                                                                     const QStringList &fieldIds)
{
    QList<QPair<QString, QString>> values;
    for (const QString &id : fieldIds) {
        const std::optional<QString> value = valueForFieldId(profile, id);
        // The second test matters for readers that can return an empty text, such as the nickname
        // fallback of "applicant_name". A repeated id in fieldIds yields a repeated pair, since
        // the result is a list and not a map.
        if (value && !value->isEmpty())
            values.append({id, *value});
    }
    return values;
}

double ApplicationProfileStatus::progress() const
{
    // The cast comes before the division; with integers, 9 / 12 would be 0 instead of 0.75.
    return std::clamp(double(filledCount()) / kCountedFields, 0.0, 1.0);
}

QString ApplicationProfileStatus::summary() const
{
    if (isComplete())
        return QStringLiteral("Профиль для заявок заполнен");
    return QStringLiteral("Заполнено ") + QString::number(filledCount()) + QStringLiteral(" из ")
           + QString::number(kCountedFields) + QStringLiteral(" ключевых полей");
}

QString ApplicationProfileStatus::actionText() const
{
    return isComplete() ? QStringLiteral("Изменить данные для заявок") : QStringLiteral("Заполнить данные для заявок");
}

// The rows do not match the counted fields one to one. The name row covers two counted fields and
// so does the passport row, while the region and vehicle rows show data that is not counted. A
// card can therefore be complete with some rows empty, and filled rows must not be counted to get
// the progress.
QList<ApplicationProfileStatus::Row> ApplicationProfileStatus::rows() const
{
    const Profile &p = m_profile;
    const QString name = ApplicationProfilePrefill::fio(p);
    // Brand and model are joined when both are set, and either one alone still fills the row; with
    // neither, the row stays without a value.
    std::optional<QString> vehicle;
    {
        QStringList parts;
        for (const QString &key : {QStringLiteral("vehicle_brand"), QStringLiteral("vehicle_model")}) {
            if (const auto v = vehicleValue(p, key))
                parts.append(*v);
        }
        if (!parts.isEmpty())
            vehicle = parts.join(QLatin1Char(' '));
    }
    // A value, else the withheld mark when one of the keys is filled but not held.
    const auto orWithheld = [&p](std::optional<QString> value, std::initializer_list<const char *> keys) {
        // A value that is held wins over the mark. For the passport one withheld key is enough, so
        // a filled series alone makes the row read as filled.
        if (value)
            return value;
        for (const char *key : keys) {
            if (p.withheldFilledKeys.contains(QLatin1String(key)))
                return std::optional<QString>(withheldValue());
        }
        return value;
    };
    // Only rows for identity documents go through orWithheld; the others show what the profile
    // holds or nothing.
    return {
        {QStringLiteral("ФИО"), name.isEmpty() ? std::nullopt : std::optional<QString>(name)},
        {QStringLiteral("Телефон"), nonEmpty(p.phone)},
        {QStringLiteral("Дата рождения"), nonEmpty(p.birthDate)},
        {QStringLiteral("Город"), nonEmpty(p.city)},
        {QStringLiteral("Пол"), nonEmpty(p.gender)},
        {QStringLiteral("Паспорт (серия/номер)"),
         orWithheld(ApplicationProfilePrefill::passport(p), {"passport_series", "passport_number"})},
        {QStringLiteral("Лицензия РАФ/МФР"), orWithheld(nonEmpty(p.licenseNumber), {"license_number"})},
        {QStringLiteral("Федерация (ASN)"), orWithheld(nonEmpty(p.licenseAsn), {"license_asn"})},
        {QStringLiteral("Водительское удостоверение"), orWithheld(nonEmpty(p.driverLicense), {"driver_license"})},
        {QStringLiteral("Страна"), nonEmpty(p.country)},
        {QStringLiteral("Регион"), nonEmpty(p.region)},
        {QStringLiteral("ТС (марка/модель)"), vehicle},
    };
}

} // namespace verta::profile
