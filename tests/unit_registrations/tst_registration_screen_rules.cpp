/*
 * Pins down the answers of three screen-state classes without showing a screen. The registration
 * form is built in a fresh container, given its route texts through setters and then read back,
 * both directly and through the draft it would send. The field checks, the registration rows, the
 * portal choice and the error hint are static functions, so those tests hand in values and compare
 * what comes back. The test functions share no state and can run in any order. Expected texts are
 * compared letter by letter, so a change of wording on the screens has to be made here too.
 */
#include <QtTest>

#include "screens/cabinet/controllers/cabinet_screen_state.h"
#include "screens/cabinet/controllers/event_registration_screen_state.h"
#include "screens/cabinet/controllers/my_registrations_screen_state.h"
#include "features/portals/domain/portal_access.h"
#include "platform/state/provider_container.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::presentation;
using registrations::RaceRegistration;
using registrations::RaceType;
using registrations::RegistrationStatus;

// The rules of the registration form (what the route's texts resolve to, the field checks), the
// order and lines of the member's registrations, and the cabinet's portal choice and error hint.
class TstRegistrationScreenRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first four columns are the texts a route may carry; the other five are what the form
    // must answer. The event id decides between two modes: without one the other texts are
    // ignored, with one they are used as far as they say something.
    void routeResolution_data()
    {
        QTest::addColumn<QString>("directusEventId");
        QTest::addColumn<QString>("eventTitle");
        QTest::addColumn<QString>("eventSlug");
        QTest::addColumn<QString>("raceType");
        QTest::addColumn<bool>("fromCatalog");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::newRow("no parameters") << ""
                                       << ""
                                       << ""
                                       << "" << false << "ulvenar"
                                       << "ulvenar"
                                       << "Ulvenar"
                                       << "Регистрация на Ulvenar";
        // A title, a slug and a race type are all given here, yet with no event id none of them
        // counts: "dravon" is passed and "ulvenar" is still chosen.
        QTest::newRow("race type without event") << ""
                                                 << "T"
                                                 << "s"
                                                 << "dravon" << false << "ulvenar"
                                                 << "ulvenar"
                                                 << "Ulvenar"
                                                 << "Регистрация на Ulvenar";
        // Three spaces are no id. Taking them for one would switch the form to catalogue mode with
        // nothing to look up.
        QTest::newRow("blank event id") << "   "
                                        << ""
                                        << ""
                                        << "dravon" << false << "ulvenar"
                                        << "ulvenar"
                                        << "Ulvenar"
                                        << "Регистрация на Ulvenar";
        // The id is trimmed before use, so " 12 " gives the slug "devent_12". An unknown race type
        // falls back to "brakmoor" in catalogue mode, not to the "ulvenar" of a form without an
        // event.
        QTest::newRow("catalogue, unknown race type") << " 12 "
                                                      << ""
                                                      << ""
                                                      << "rally" << true << "brakmoor"
                                                      << "devent_12"
                                                      << "Brakmoor"
                                                      << "Заявка на портал: Brakmoor";
        // Blank title and slug count as missing: the slug is then derived from the id, and the
        // title comes from the chosen portal.
        QTest::newRow("catalogue, no race type") << "12"
                                                 << "  "
                                                 << " "
                                                 << "" << true << "brakmoor"
                                                 << "devent_12"
                                                 << "Brakmoor"
                                                 << "Заявка на портал: Brakmoor";
        // Given texts win once trimmed: " cup-1 " replaces "devent_12" and " Кубок " becomes the
        // title. The heading still names the portal, not the event.
        QTest::newRow("catalogue, everything") << "12"
                                               << " Кубок "
                                               << " cup-1 "
                                               << "dravon" << true << "dravon"
                                               << "cup-1"
                                               << "Кубок"
                                               << "Заявка на портал: DravonRace";
    }
    void routeResolution()
    {
        QFETCH(QString, directusEventId);
        QFETCH(QString, eventTitle);
        QFETCH(QString, eventSlug);
        QFETCH(QString, raceType);
        QFETCH(bool, fromCatalog);
        QFETCH(QString, chosen);
        QFETCH(QString, slug);
        QFETCH(QString, title);
        QFETCH(QString, heading);
        state::ProviderContainer container;
        // The route's texts arrive one by one, the race type before the event id here.
        EventRegistrationScreenState form(container, [] { return true; });
        // A form that settled its portal in this call, with no event id known yet, would choose
        // "ulvenar" and fail the catalogue rows. The answer has to depend on the texts as they
        // stand when it is read.
        form.setRaceTypeParameter(raceType);
        form.setEventSlug(eventSlug);
        form.setEventTitle(eventTitle);
        form.setDirectusEventId(directusEventId);
        QCOMPARE(form.fromCatalog(), fromCatalog);
        QCOMPARE(form.raceType(), chosen);
        QCOMPARE(form.resolvedSlug(), slug);
        QCOMPARE(form.resolvedTitle(), title);
        QCOMPARE(form.heading(), heading);
        const registrations::RegistrationDraft draft = form.draft();
        QCOMPARE(draft.eventSlug, slug);
        // The draft carries an event id exactly when the form is in catalogue mode, so a blank id
        // must end up as no value, not as blank text.
        QCOMPARE(draft.directusEventId.has_value(), fromCatalog);
        QVERIFY(!draft.middleName);
    }

    // An empty error column means that the text is accepted.
    void checks_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("email empty") << "email"
                                     << "  "
                                     << "Введите email";
        QTest::newRow("email without dot") << "email"
                                           << "a@b"
                                           << "Введите корректный email";
        // The part after the last "@" has its dot, so a check for the dot alone would let this
        // text through.
        QTest::newRow("email two ats") << "email"
                                       << "a@b@c.d"
                                       << "Введите корректный email";
        QTest::newRow("email blank inside") << "email"
                                            << "a b@c.d"
                                            << "Введите корректный email";
        QTest::newRow("email trimmed") << "email"
                                       << " a@b.kz "
                                       << "";
        // Length is measured after trimming: " Я " has three characters but one letter, and two
        // are the least that passes, as the next row shows.
        QTest::newRow("one letter") << "required"
                                    << " Я "
                                    << "Заполните поле";
        QTest::newRow("two letters") << "required"
                                     << "Ян"
                                     << "";
        QTest::newRow("date empty") << "date"
                                    << ""
                                    << "Введите дату в формате ГГГГ-ММ-ДД";
        QTest::newRow("date one-digit month") << "date"
                                              << "1990-1-05"
                                              << "Введите дату в формате ГГГГ-ММ-ДД";
        // The date must be the whole text; a well-formed date at its start is not enough.
        QTest::newRow("date with time") << "date"
                                        << "1990-01-05T00"
                                        << "Введите дату в формате ГГГГ-ММ-ДД";
        // What counts is the shape of four, two and two digits. The values are not held against a
        // calendar, so month 13 and day 45 give no error.
        QTest::newRow("month 13, day 45") << "date"
                                          << "1990-13-45"
                                          << "";
    }
    void checks()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(QString, error);
        // Any rule name other than "email" and "required" ends in the birth date check, so a
        // mistyped name in a new row would test the wrong function without a warning.
        const QString got = rule == "email"      ? EventRegistrationScreenState::validateEmail(text)
                            : rule == "required" ? EventRegistrationScreenState::validateRequiredText(text)
                                                 : EventRegistrationScreenState::validateBirthDate(text);
        QCOMPARE(got, error);
    }

    // Newest first by the creation text, those without a time last; the lines and the tone.
    void registrationRows()
    {
        // Builds a registration with no event slug, title or participant data, so a row made from
        // it shows what stands in for missing values.
        const auto reg = [](const char *id, std::optional<QString> at, RegistrationStatus status) {
            RaceRegistration r;
            r.id = QString::fromLatin1(id);
            r.email = QStringLiteral("m@example.com");
            r.raceType = RaceType::Brakmoor;
            r.status = status;
            r.createdAt = std::move(at);
            return r;
        };
        RaceRegistration withEvent = reg("b", QStringLiteral("2026-05-01T10:00:00Z"), RegistrationStatus::Approved);
        withEvent.eventSlug = QStringLiteral("cup");
        withEvent.eventTitle = QStringLiteral("Кубок");
        // The id is padded with blanks on purpose: the row must offer "7" for opening the
        // catalogue event, not " 7 ".
        withEvent.participantData = QJsonObject{{"directus_event_id", " 7 "}};
        // The input order a, b, c, d differs from the expected one, so rows left unsorted would
        // fail.
        const QList<RegistrationRow> rows = MyRegistrationsScreenState::rowsOf(
            {reg("a", std::nullopt, RegistrationStatus::Pending), withEvent,
             reg("c", QStringLiteral("2026-06-01T10:00:00Z"), RegistrationStatus::Rejected),
             reg("d", QStringLiteral("2026-04-01T10:00:00Z"), RegistrationStatus::Unknown)});
        QStringList order;
        for (const RegistrationRow &r : rows)
            order.append(r.key);
        // June, May and April come down in turn, and "a", which has no time, goes last. Times
        // written in one ISO layout sort as text in the order of time.
        QCOMPARE(order, (QStringList{"c", "b", "d", "a"}));
        QCOMPARE(rows.at(1).title, QStringLiteral("Кубок"));
        QCOMPARE(rows.at(1).portalLine, QStringLiteral("Brakmoor · m@example.com"));
        QCOMPARE(rows.at(1).detailLine, QStringLiteral("cup · 2026-05-01T10:00:00Z"));
        QCOMPARE(rows.at(1).catalogEventId, QStringLiteral("7"));
        // Registration "a" has neither slug nor time, and a dash takes the place of each, so the
        // separator still stands between two parts.
        QCOMPARE(rows.at(3).detailLine, QStringLiteral("— · —"));
        QCOMPARE(rows.at(3).catalogEventId, QString());
        // In row order the statuses are Rejected, Approved, Unknown and Pending. The numbers are a
        // contract with whatever colours the rows, so renumbering the tones has to be matched
        // there.
        QCOMPARE(
            (QList<int>{rows.at(0).statusTone, rows.at(1).statusTone, rows.at(2).statusTone, rows.at(3).statusTone}),
            (QList<int>{3, 2, 0, 1}));
    }

    void portalResolution()
    {
        const auto portal = [](const char *key) {
            portals::PortalAccess p;
            p.key = QString::fromLatin1(key);
            p.title = p.key.toUpper();
            p.registrations = {portals::PortalAccessService::staticRegistration(RaceType::Dravon)};
            return p;
        };
        // The order of this list matters: "a" stands first and is therefore the one that fallbacks
        // must land on.
        const QList<portals::PortalAccess> list{portal("a"), portal("b")};
        QCOMPARE(CabinetScreenState::resolveSelected(list, QStringLiteral("b"))->key, QStringLiteral("b"));
        // A remembered key that is no longer in the list falls back to the first portal, just as
        // having no key does.
        QCOMPARE(CabinetScreenState::resolveSelected(list, QStringLiteral("zzz"))->key, QStringLiteral("a"));
        QCOMPARE(CabinetScreenState::resolveSelected(list, std::nullopt)->key, QStringLiteral("a"));
        // With no portals there is nothing to fall back to, so the result is empty and callers
        // must test it before reading through it.
        QVERIFY(!CabinetScreenState::resolveSelected({}, QStringLiteral("a")));
    }

    void profileErrorHint()
    {
        // Either sign is enough by itself: this text has the code without the message, the next
        // one the message without the code.
        QVERIFY(CabinetScreenState::profileErrorHint(QStringLiteral("PostgrestException(code: 42P17)"))
                    .startsWith(QStringLiteral("Профиль временно недоступен")));
        QVERIFY(
            !CabinetScreenState::profileErrorHint(QStringLiteral("infinite recursion detected in policy")).isEmpty());
        // Other failures give an empty hint, which tells the caller that there is nothing special
        // to say.
        QVERIFY(CabinetScreenState::profileErrorHint(QStringLiteral("timed out")).isEmpty());
    }
};

// Adds the class to the test registry. The include after it brings in the meta-object code, which
// a Q_OBJECT class defined in a .cpp file needs in order to link.
VERTA_TEST_CLASS(TstRegistrationScreenRules)
#include "tst_registration_screen_rules.moc"
