/*
 * Feeds one fully filled profile, altered a little per row, to the code that prefills application
 * forms and to the code that reports how complete the profile is. The tables hold small edit
 * functions instead of whole profiles, and each edit runs on a fresh copy, so a row names just the
 * fields it depends on and cannot affect another row. A value that is missing, blank or «Не
 * указано» is expected to count as unset, both in form values and in the completeness card.
 */
#include "features/profile/domain/application_profile_prefill.h"
#include "features/profile/ui/controllers/application_profile_status_card_state.h"
#include "test_registry.h"

#include <QtTest>
#include <functional>

using verta::profile::ApplicationProfilePrefill;
using verta::profile::ApplicationProfileStatus;
using verta::profile::Profile;

using Edit = std::function<void(Profile &)>;
// QTest carries table cells by meta-type, so the optional string and the edit function are
// declared here to serve as column types.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Edit)

namespace {

// A member with every application datum filled.
Profile fullProfile()
{
    Profile p;
    p.id = QStringLiteral("u1");
    p.email = QStringLiteral("rider@example.kz");
    // The blanks around this name and around the vehicle brand below are deliberate: rows that
    // expect «Серикова» and «УАЗ» prove that values are trimmed.
    p.lastName = QStringLiteral(" Серикова ");
    p.firstName = QStringLiteral("Айгуль");
    p.middleName = QStringLiteral("Маратовна");
    p.phone = QStringLiteral("+77010000001");
    p.birthDate = QStringLiteral("1994-03-08");
    p.city = QStringLiteral("Алматы");
    p.nickname = QStringLiteral("aigul");
    p.gender = QStringLiteral("female");
    p.passportSeries = QStringLiteral("4510");
    p.passportNumber = QStringLiteral("123456");
    p.licenseNumber = QStringLiteral("RAF-77");
    p.licenseAsn = QStringLiteral("KAZ");
    p.driverLicense = QStringLiteral("77 00 123456");
    p.sportsRank = QStringLiteral("КМС");
    p.country = QStringLiteral("Казахстан");
    p.region = QStringLiteral("Алматинская");
    p.emergencyContact = QStringLiteral("Марат");
    p.emergencyPhone = QStringLiteral("+77010000002");
    // The entries differ on purpose: padded text, plain text, a JSON number and an empty string,
    // which must count as no value.
    p.vehicleDefaults = QJsonObject{{QStringLiteral("vehicle_brand"), QStringLiteral(" УАЗ ")},
                                    {QStringLiteral("vehicle_model"), QStringLiteral("Патриот")},
                                    {QStringLiteral("vehicle_year"), 2019},
                                    {QStringLiteral("vehicle_color"), QStringLiteral("")}};
    return p;
}

Profile edited(const Edit &edit)
{
    Profile p = fullProfile();
    // Rows that need no change pass an empty Edit(), and calling an empty std::function would
    // throw.
    if (edit)
        edit(p);
    return p;
}

} // namespace

// The application prefill and the card of application data, over one profile at a time.
class TstApplicationPrefill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valueForFieldId_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("fieldId");
        QTest::addColumn<std::optional<QString>>("expected");
        // A cell must have exactly its column's type, so expected values are wrapped as optionals;
        // a bare literal would be stored as a QString and rejected.
        const auto none = std::optional<QString>();
        const auto v = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };

        QTest::newRow("full name") << Edit() << "applicant_name" << v("Серикова Айгуль Маратовна");
        // With no usable name part left, the nickname stands in for the full name. It keeps its
        // surrounding blanks, unlike the last name, which is trimmed.
        QTest::newRow("names unset: nickname as stored") << Edit([](Profile &p) {
            p.lastName = QString();
            p.firstName = QStringLiteral("Не указано");
            p.middleName.reset();
            p.nickname = QStringLiteral(" волк ");
        }) << "applicant_name" << v(" волк ");
        // Field ids are matched without regard to case or outer blanks, so "Pilot_Phone " finds
        // the same value as "pilot_phone".
        QTest::newRow("capitals and trailing blank") << Edit() << "Pilot_Phone " << v("+77010000001");
        QTest::newRow("trimmed last name") << Edit() << "rep_last_name" << v("Серикова");
        // Ids with a prefix for another crew member still draw on this same profile, here its
        // first name.
        QTest::newRow("second pilot's first name") << Edit() << "pilot_2_first_name" << v("Айгуль");
        QTest::newRow("co-pilot's last name") << Edit() << "pilot_co_last_name" << v("Серикова");
        QTest::newRow("gender Мужской") << Edit([](Profile &p) { p.gender = QStringLiteral("Мужской"); })
                                        << "pilot_gender" << v("male");
        QTest::newRow("gender f") << Edit([](Profile &p) { p.gender = QStringLiteral(" F "); }) << "pilot_gender"
                                  << v("female");
        // The lone letter is not translated to "male" as the full word is; it comes back merely
        // lower-cased.
        QTest::newRow("gender single letter М")
            << Edit([](Profile &p) { p.gender = QStringLiteral("М"); }) << "pilot_gender" << v("м");
        QTest::newRow("passport") << Edit() << "pilot_passport" << v("4510 123456");
        // A blank series must leave no leading space: the result is "123456", whereas both parts
        // together give "4510 123456".
        QTest::newRow("passport number only")
            << Edit([](Profile &p) { p.passportSeries = QStringLiteral(" "); }) << "pilot_passport" << v("123456");
        QTest::newRow("no passport") << Edit([](Profile &p) {
            p.passportSeries.reset();
            p.passportNumber.reset();
        }) << "pilot_passport" << none;
        QTest::newRow("asn") << Edit() << "license_asn" << v("KAZ");
        QTest::newRow("city Не указано") << Edit([](Profile &p) { p.city = QStringLiteral(" Не указано "); }) << "city"
                                         << none;
        // The stored year is the JSON number 2019, so reading it as a string alone would lose it;
        // the form needs the text "2019".
        QTest::newRow("vehicle number as text") << Edit() << "vehicle_year" << v("2019");
        QTest::newRow("vehicle trimmed") << Edit() << "vehicle_brand" << v("УАЗ");
        QTest::newRow("vehicle empty entry") << Edit() << "vehicle_color" << none;
        QTest::newRow("vehicle with empty map")
            << Edit([](Profile &p) { p.vehicleDefaults = {}; }) << "vehicle_brand" << none;
        QTest::newRow("unknown id") << Edit() << "favourite_colour" << none;
        QTest::newRow("empty id") << Edit() << "  " << none;
    }
    void valueForFieldId()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, fieldId);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(ApplicationProfilePrefill::valueForFieldId(edited(edit), fieldId), expected);
    }

    // The map keeps the given order and ids, and leaves out what has no value.
    void prefillMap()
    {
        // Names and nickname are all emptied so that applicant_name has no fallback and must drop
        // out of the map.
        Profile p = fullProfile();
        p.lastName = QString();
        p.firstName = QString();
        p.middleName.reset();
        p.nickname = QString();
        const auto map = ApplicationProfilePrefill::prefillMap(
            p, {QStringLiteral("Pilot_Phone "), QStringLiteral("applicant_name"), QStringLiteral("city"),
                QStringLiteral("nothing"), QStringLiteral("email")});
        // Five ids go in and three pairs come out: applicant_name has no value and "nothing" is
        // unknown. The first key keeps its capital letters and trailing blank, since a caller
        // looks values up by the id it passed. A list of pairs also makes the order count.
        const QList<QPair<QString, QString>> expected{{QStringLiteral("Pilot_Phone "), QStringLiteral("+77010000001")},
                                                      {QStringLiteral("city"), QStringLiteral("Алматы")},
                                                      {QStringLiteral("email"), QStringLiteral("rider@example.kz")}};
        QCOMPARE(map, expected);
    }

    void statusCard_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("action");
        QTest::newRow("complete") << Edit() << 12 << "Профиль для заявок заполнен"
                                  << "Изменить данные для заявок";
        // Together with the next row this pins the threshold: two of twelve fields unset still
        // gives the "filled" summary, and a third turns it into a count with a call to fill in the
        // data.
        QTest::newRow("ten of twelve") << Edit([](Profile &p) {
            p.country.reset();
            p.driverLicense = QStringLiteral("Не указано");
        }) << 10 << "Профиль для заявок заполнен"
                                       << "Изменить данные для заявок";
        QTest::newRow("nine of twelve") << Edit([](Profile &p) {
            p.country.reset();
            p.driverLicense.reset();
            p.licenseAsn = QStringLiteral(" ");
        }) << 9 << "Заполнено 9 из 12 ключевых полей"
                                        << "Заполнить данные для заявок";
        // The edit discards the full profile altogether, and an empty birth date must not count as
        // filled.
        QTest::newRow("empty profile") << Edit([](Profile &p) {
            p = Profile();
            p.birthDate = QString();
        }) << 0 << "Заполнено 0 из 12 ключевых полей"
                                       << "Заполнить данные для заявок";
    }
    void statusCard()
    {
        QFETCH(Edit, edit);
        QFETCH(int, count);
        QFETCH(QString, summary);
        QFETCH(QString, action);
        const ApplicationProfileStatus status(edited(edit));
        QCOMPARE(status.filledCount(), count);
        // The divisor is a floating-point 12.0 because integer division would turn 9 / 12 into 0.
        QCOMPARE(status.progress(), count / 12.0);
        QCOMPARE(status.summary(), summary);
        QCOMPARE(status.actionText(), action);
    }

    // The rows show names, passport and vehicle as one line each, unset ones in the interface
    // language, lower-cased.
    void statusRows()
    {
        // Each change targets a combined or unset row: the passport must shrink to its number, the
        // vehicle to its model, and the region must be shown as unset.
        Profile p = fullProfile();
        p.passportSeries.reset();
        p.region = QStringLiteral("Не указано");
        p.vehicleDefaults = QJsonObject{{QStringLiteral("vehicle_model"), QStringLiteral("Патриот")}};
        const QVariantList rows =
            verta::presentation::ApplicationProfileStatusCardState::rowsOf(p, QStringLiteral("en"));
        QStringList lines;
        for (const QVariant &row : rows) {
            const QVariantMap m = row.toMap();
            // Each row is flattened to "label: value", with a mark when its set flag is false, so
            // one list comparison covers text, flag, order and row count.
            lines.append(m.value(QStringLiteral("label")).toString() + QStringLiteral(": ")
                         + m.value(QStringLiteral("value")).toString()
                         + (m.value(QStringLiteral("set")).toBool() ? QString() : QStringLiteral(" (unset)")));
        }
        // The labels stay Russian although the language is "en"; just the placeholder for an unset
        // value follows the language, as the region row shows.
        const QStringList expected{QStringLiteral("ФИО: Серикова Айгуль Маратовна"),
                                   QStringLiteral("Телефон: +77010000001"),
                                   QStringLiteral("Дата рождения: 1994-03-08"),
                                   QStringLiteral("Город: Алматы"),
                                   QStringLiteral("Пол: female"),
                                   QStringLiteral("Паспорт (серия/номер): 123456"),
                                   QStringLiteral("Лицензия РАФ/МФР: RAF-77"),
                                   QStringLiteral("Федерация (ASN): KAZ"),
                                   QStringLiteral("Водительское удостоверение: 77 00 123456"),
                                   QStringLiteral("Страна: Казахстан"),
                                   QStringLiteral("Регион: not specified (unset)"),
                                   QStringLiteral("ТС (марка/модель): Патриот")};
        QCOMPARE(lines, expected);
        // An empty profile makes the first row unset, which is enough to check the Kazakh
        // placeholder.
        QCOMPARE(verta::presentation::ApplicationProfileStatusCardState::rowsOf(Profile(), QStringLiteral("kk"))
                     .first()
                     .toMap()
                     .value(QStringLiteral("value"))
                     .toString(),
                 QStringLiteral("көрсетілмеген"));
    }
};

VERTA_TEST_CLASS(TstApplicationPrefill)
#include "tst_application_prefill.moc"
