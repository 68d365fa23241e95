#include <QtTest>

#include "app/app_services.h"
#include "auth_module.h"
#include "core/network/connectivity_source.h"
#include "features/publishing/data/publishing_providers.h"
#include "platform/router/navigation_router.h"
#include "rest_module.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "await_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace std::chrono_literals;
using testing::AppWindowFixture;

namespace {
const QString kMaria = QStringLiteral("maria.ivanova@example.com");
const QString kDmitry = QStringLiteral("dmitry.kuznetsov@example.com");
const QString kNewcomer = QStringLiteral("new.rider@example.com");
const QString kAlexey = QStringLiteral("alexey.smirnov@example.com");
// The ids are used only as text that unreadable() must not find in a message. An id that did not
// belong to the signed-in member would make that part of the check pass without testing anything.
const QString kMariaId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kDmitryId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");
const QString kSergeyId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000005");
} // namespace

// The portal registration form, the member's registrations and the cabinet in the running window
// against the stand-in, driven by mouse and keys: the checks, a registration signed in (and the
// same one again), one signed out through the e-mailed code, a refusing back end; the cabinet
// online with each portal, from the offline copy, and for a member without one.
class TstCabinetScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    // Asked from the fixture on every call and not kept, so the helpers hold no pointer of their
    // own to a server that one test stops.
    standin::StandinServer *server() const { return m_app.server(); }
    standin::RestModule *rest() const { return standin::RestModule::of(server()); }
    // In its usual form QVERIFY2 returns from the function it stands in, so a failed click is
    // recorded here while the calling test goes on to its next line. The fixture's error text says
    // what went wrong. The same holds for type, settled and choose.
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void type(const QString &field, const QString &text)
    {
        QVERIFY2(m_app.type(field, text), qPrintable(m_app.error()));
    }
    void settled(const QString &name) { QVERIFY2(m_app.settledScreen(name), qPrintable(m_app.error())); }
    // True only for an item that exists and is visible. The negated form therefore passes for a
    // hidden item and for an absent one alike, so a misspelt name in a !shown(...) check would go
    // unnoticed.
    bool shown(const QString &name) const
    {
        QQuickItem *i = m_app.item(name);
        return i && i->isVisible();
    }
    // A field that is not found gives a "<no field ...>" text, so a check that expects no error
    // fails for a missing field instead of passing on an empty string.
    QString fieldError(const QString &key) const
    {
        QQuickItem *f = m_app.item(QStringLiteral("registrationField_") + key);
        return f ? f->property("errorText").toString() : QStringLiteral("<no field %1>").arg(key);
    }
    // Opens a drop-down with the mouse and presses one of its options.
    void choose(const QString &dropDown, const QString &option)
    {
        // The option must be visible before it can be pressed, and the helper returns only once it
        // is gone, so the caller's next click is not made while the list is still open.
        click(dropDown);
        QTRY_VERIFY_WITH_TIMEOUT(shown(option), 3000);
        click(option);
        QTRY_VERIFY(!shown(option));
    }
    // Compares the address exactly, case included, and returns a copy of the rows as they stand
    // now. Call it again after each step that may write.
    QList<QJsonObject> registrationsOf(const QString &email) const
    {
        QList<QJsonObject> rows;
        for (const QJsonValue &r : rest()->rows(QStringLiteral("portal_registrations"))) {
            if (r.toObject().value("email").toString() == email)
                rows.append(r.toObject());
        }
        return rows;
    }
    // Opens the form afresh: the detour over /about leaves the current page first, so a location
    // that is already open is still entered anew. Old snack bars are cleared because the tests
    // poll for a message, and one left from an earlier submit with the same text would satisfy the
    // wait at once.
    void openForm(const QString &location)
    {
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/about"));
        settled(QStringLiteral("routerPage"));
        m_app.router()->go(location);
        settled(QStringLiteral("eventRegistrationScreen"));
    }
    // Every field typed, the experience chosen, the agreements ticked as given.
    void fill(const QString &email, bool agree = true)
    {
        // The middle name is left out on purpose of the optional field: formChecks expects no
        // error for it, and signedInThenDuplicateThenRefused expects its key to be absent from the
        // stored data.
        type(QStringLiteral("registrationField_email"), email);
        type(QStringLiteral("registrationField_firstName"), QStringLiteral("Арман"));
        type(QStringLiteral("registrationField_lastName"), QStringLiteral("Садыков"));
        type(QStringLiteral("registrationField_phone"), QStringLiteral("+7 701 555 0101"));
        type(QStringLiteral("registrationField_birthDate"), QStringLiteral("1991-05-17"));
        type(QStringLiteral("registrationField_city"), QStringLiteral("Алматы"));
        type(QStringLiteral("registrationField_nickname"), QStringLiteral("arman4x4"));
        choose(QStringLiteral("registrationExperience"), QStringLiteral("experienceOption_experienced"));
        type(QStringLiteral("registrationField_emergencyContact"), QStringLiteral("Айгуль Садыкова"));
        type(QStringLiteral("registrationField_emergencyPhone"), QStringLiteral("+7 701 555 0202"));
        // With agree = false the three boxes are left untouched, which lets formChecks reach the
        // refusal for missing agreements with the other fields filled.
        if (agree) {
            click(QStringLiteral("registrationAgreeTerms"));
            click(QStringLiteral("registrationAgreeSafety"));
            click(QStringLiteral("registrationAgreePhoto"));
        }
    }
    // Why a failure does not read as it should for the member (a sentence of bounded length,
    // without the address asked or the member's id), or nothing.
    static QString unreadable(const QString &text, const QString &memberId)
    {
        // A text of 300 characters still passes and one of 301 does not. The report is cut at 400,
        // so a runaway text shows that it is too long without flooding the log.
        if (text.trimmed().isEmpty() || text.size() > 300)
            return QStringLiteral("empty or unbounded: ") + text.left(400);
        // The member's id must not be empty: an empty string is contained in every text, and each
        // message would then be reported.
        for (const QString &part : {QStringLiteral("://"), QStringLiteral("127.0.0.1"), QStringLiteral("/rest/v1"),
                                    QStringLiteral("/supabase"), memberId}) {
            // The two-argument form of arg fills both places in one pass, so a percent sequence
            // inside the text, such as %20 from an address, is not taken for a place marker.
            if (text.contains(part, Qt::CaseInsensitive))
                return QStringLiteral("names «%1»: %2").arg(part, text);
        }
        // Callers compare the result with an empty QString instead of testing a flag, so a failing
        // comparison prints the offending text itself.
        return {};
    }
    // Takes the same detour as openForm so that the cabinet is built anew.
    // cabinetOnlineWithEachPortal depends on this: after each call it presses the portals header
    // once, which opens the section only if it starts closed.
    void openCabinet(const QString &location = QStringLiteral("/cabinet"))
    {
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/about"));
        settled(QStringLiteral("routerPage"));
        m_app.router()->go(location);
        settled(QStringLiteral("cabinetScreen"));
    }

private Q_SLOTS:
    // The expected texts in this class are Russian, so the window has to start in that language.
    void initTestCase() { QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error())); }
    void cleanupTestCase() { m_app.stop(); }
    void init()
    {
        // Repeats the clean-up that some tests do themselves, because a failed check returns at
        // once and skips the rest of its test. Without it a fault set by one test would still be
        // answering in the next.
        server()->reset();
        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        // signedOutThroughTheCode shortens the lifetime to one second; a failure there must not
        // leave later codes expiring early.
        m_app.auth()->setOtpTtl(300s);
    }

    // The checks run when sent: each field's text under it, a single letter refused, the
    // agreements asked for last; nothing is written.
    void formChecks()
    {
        QVERIFY(m_app.signIn(kMaria));
        // No event is named in the route, so there is no event card, and the heading speaks of
        // Ulvenar even though raceType asks for dravon.
        openForm(QStringLiteral("/registration?raceType=dravon"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Регистрация в VERTA"));
        QCOMPARE(m_app.textOf(QStringLiteral("registrationHeading")), QStringLiteral("Регистрация на Ulvenar"));
        QVERIFY(!shown(QStringLiteral("registrationEventCard")));
        const qsizetype before = rest()->rows(QStringLiteral("portal_registrations")).size();

        // The first submit sends an untouched form, so every required field has to show its own
        // text at the same time.
        click(QStringLiteral("registrationSubmit"));
        QTRY_COMPARE(fieldError(QStringLiteral("email")), QStringLiteral("Введите email"));
        QCOMPARE(fieldError(QStringLiteral("firstName")), QStringLiteral("Заполните поле"));
        QCOMPARE(fieldError(QStringLiteral("middleName")), QString());
        QCOMPARE(fieldError(QStringLiteral("birthDate")), QStringLiteral("Введите дату в формате ГГГГ-ММ-ДД"));
        QCOMPARE(fieldError(QStringLiteral("emergencyPhone")), QStringLiteral("Заполните поле"));
        QVERIFY(m_app.checkLayout(QStringLiteral("eventRegistrationScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("registration_checks")).isEmpty());

        // Each value is wrong in one way: the address has no dot in its domain, the name typed
        // next is one letter long, and the month in the date has one digit instead of two. The
        // city is valid and must stay without an error beside them.
        fill(QStringLiteral("rider@example"), false);
        type(QStringLiteral("registrationField_firstName"), QStringLiteral("А"));
        type(QStringLiteral("registrationField_birthDate"), QStringLiteral("1991-5-17"));
        click(QStringLiteral("registrationSubmit"));
        QTRY_COMPARE(fieldError(QStringLiteral("email")), QStringLiteral("Введите корректный email"));
        QCOMPARE(fieldError(QStringLiteral("firstName")), QStringLiteral("Заполните поле"));
        QCOMPARE(fieldError(QStringLiteral("birthDate")), QStringLiteral("Введите дату в формате ГГГГ-ММ-ДД"));
        QCOMPARE(fieldError(QStringLiteral("city")), QString());

        // The retyped values are expected to replace the earlier ones. Were they appended, the
        // date field would hold 1991-5-171991-13-45, which does not fit the format.
        type(QStringLiteral("registrationField_email"), QStringLiteral("rider@example.com"));
        type(QStringLiteral("registrationField_firstName"), QStringLiteral("Арман"));
        // Month 13 and day 45 pass because the check looks at the shape of four, two and two
        // digits, not at the calendar.
        type(QStringLiteral("registrationField_birthDate"), QStringLiteral("1991-13-45")); // the form only
        click(QStringLiteral("registrationSubmit"));
        // With the fields accepted, the agreements are what is left to refuse the form, and that
        // is told in a snack bar instead of under a field.
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Подтвердите обязательные согласия"));
        QCOMPARE(fieldError(QStringLiteral("birthDate")), QString());
        QCOMPARE(rest()->rows(QStringLiteral("portal_registrations")).size(), before);
        m_app.signOut();
    }

    // Signed in, for a catalogue event: the card and the portal follow the route and the choice;
    // the registration is stored pending under the account's e-mail and the screen goes home.
    // The same again is refused as a duplicate; a refusing back end gives its text; both keep the
    // texts. The member's list shows it with its status.
    void signedInThenDuplicateThenRefused()
    {
        QVERIFY(m_app.signIn(kMaria));
        // The id arrives as " 1 " once decoded and must be trimmed to "1", as the card and the
        // stored row show below. The portal "nope" is unknown, so the form starts on Brakmoor.
        openForm(QStringLiteral("/registration?directusEventId=%201%20&eventTitle=Степной%20марафон&raceType=nope"));
        QTRY_VERIFY(shown(QStringLiteral("registrationEventCard")));
        QCOMPARE(m_app.textOf(QStringLiteral("registrationEventTitle")), QStringLiteral("Степной марафон"));
        QCOMPARE(m_app.textOf(QStringLiteral("registrationEventId")), QStringLiteral("ID Directus: 1"));
        QCOMPARE(m_app.textOf(QStringLiteral("registrationHeading")), QStringLiteral("Заявка на портал: Brakmoor"));
        choose(QStringLiteral("registrationRaceType"), QStringLiteral("raceTypeOption_dravon"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("registrationHeading")),
                     QStringLiteral("Заявка на портал: DravonRace"));
        // Another address, padded with spaces, is typed to show that it does not decide whom the
        // row belongs to: the lookups below find the row under kMaria and none under the typed
        // address.
        fill(QStringLiteral("  someone.else@example.com "));
        QVERIFY(m_app.checkLayout(QStringLiteral("eventRegistrationScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("registration_form")).isEmpty());
        click(QStringLiteral("registrationSubmit"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Заявка создана и ожидает проверки."));
        // The snack bar and the location are polled separately, as the message and the move home
        // need not come in the same moment.
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/home"));
        // Picks this member's rows for the catalogue event. The slug is built from the event's id,
        // devent_1 for id 1, and the filter keeps out the member's other rows, such as the ulvenar
        // one used further down. It reads the server on each call, so it can be asked again after
        // the next submit.
        const auto mine = [this] {
            QList<QJsonObject> rows;
            for (const QJsonObject &r : registrationsOf(kMaria)) {
                if (r.value("event_slug").toString() == QStringLiteral("Степной марафон") // never the title
                    || r.value("event_slug").toString() == QStringLiteral("devent_1"))
                    rows.append(r);
            }
            return rows;
        };
        QCOMPARE(mine().size(), 1);
        const QJsonObject row = mine().first();
        // The portal comes from the choice made in the drop-down, not from the route's unknown
        // value.
        QCOMPARE(row.value("race_type").toString(), QStringLiteral("dravon"));
        QCOMPARE(row.value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(row.value("event_title").toString(), QStringLiteral("Степной марафон"));
        const QJsonObject data = row.value("participant_data").toObject();
        QCOMPARE(data.value("directus_event_id").toString(), QStringLiteral("1"));
        QCOMPARE(data.value("experience").toString(), QStringLiteral("experienced"));
        // A field left empty is not stored at all, rather than stored as an empty string.
        QVERIFY(!data.contains("middle_name"));
        QVERIFY(registrationsOf(QStringLiteral("someone.else@example.com")).isEmpty());

        // The same member, event and portal as the stored row. The portal has to be chosen again
        // because this is a new form and the route does not name one.
        openForm(QStringLiteral("/registration?directusEventId=1&eventTitle=Степной%20марафон"));
        choose(QStringLiteral("registrationRaceType"), QStringLiteral("raceTypeOption_dravon"));
        fill(kMaria);
        click(QStringLiteral("registrationSubmit"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Вы уже зарегистрированы на это событие"));
        QCOMPARE(mine().size(), 1);
        // Drops the query before comparing: /registration?directusEventId=1&... becomes
        // /registration. Staying on this page is part of the check, as a successful submit would
        // have gone to /home.
        QCOMPARE(m_app.router()->location().section('?', 0, 0), QStringLiteral("/registration"));
        QCOMPARE(m_app.item(QStringLiteral("registrationField_nickname"))->property("text").toString(),
                 QStringLiteral("arman4x4"));
        // The button must be usable again after a refusal; the next part relies on that and sends
        // the same form without refilling it.
        QVERIFY(m_app.item(QStringLiteral("registrationSubmit"))->isEnabled());

        standin::Fault refused;
        // Limited to POST, so the fault refuses the write while reads of the same table are not
        // its target. The JSON body has the shape of a database error, and part of its message is
        // looked for in the snack bar below.
        refused.method = "POST";
        refused.pathPrefix = QStringLiteral("/supabase/rest/v1/portal_registrations");
        refused.status = 403;
        refused.body = QByteArray(R"({"code":"42501","message":"new row violates row-level security policy"})");
        server()->setFault(refused);
        m_app.clearSnackBars();
        // A portal not yet used for this event, so the refusal comes from the fault and cannot be
        // another duplicate.
        choose(QStringLiteral("registrationRaceType"), QStringLiteral("raceTypeOption_ulvenar"));
        click(QStringLiteral("registrationSubmit"));
        QTRY_VERIFY2(m_app.snackBar().startsWith(QStringLiteral("Не удалось отправить заявку: ")),
                     qPrintable(m_app.snackBar()));
        QVERIFY2(m_app.snackBar().contains(QStringLiteral("row-level security")), qPrintable(m_app.snackBar()));
        QCOMPARE(m_app.item(QStringLiteral("registrationField_city"))->property("text").toString(),
                 QStringLiteral("Алматы"));
        server()->clearFaults();

        // The member's list: newest first, the pending card and the way to the catalogue event.
        m_app.router()->go(QStringLiteral("/my-registrations"));
        settled(QStringLiteral("myRegistrationsScreen"));
        QTRY_VERIFY(shown(QStringLiteral("registrationTile_0")));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Заявки на портал VERTA"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("my_registrations")).isEmpty());
        // The two are the registration made above and the stored ulvenar one, which is approved
        // next and brings the count to 1.
        QCOMPARE(m_app.textOf(QStringLiteral("myRegistrationsPendingCount")), QStringLiteral("Ожидают проверки: 2"));
        // An administrator approves one meanwhile: the refresh reads it.
        QJsonArray rows = rest()->rows(QStringLiteral("portal_registrations"));
        // toObject() returns a copy, so the changed object has to be assigned back through the
        // reference. The array is itself a copy too, and the server sees the change only after
        // setRows.
        for (QJsonValueRef r : rows) {
            QJsonObject o = r.toObject();
            if (o.value("event_slug").toString() == QStringLiteral("ulvenar") && o.value("email").toString() == kMaria)
                o.insert("status", QStringLiteral("approved"));
            r = o;
        }
        rest()->setRows(QStringLiteral("portal_registrations"), rows);
        // The rows were changed behind the application's back, so the new count can appear only if
        // the button reads the list again.
        click(QStringLiteral("myRegistrationsRefresh"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("myRegistrationsPendingCount")),
                     QStringLiteral("Ожидают проверки: 1"));
        // Looked up after the refresh, since a reloaded list may have replaced its tiles and a
        // pointer taken earlier could be stale.
        QQuickItem *newest = m_app.item(QStringLiteral("registrationTile_0"));
        // The names inside a tile repeat in every tile, so the search is confined to this one.
        QCOMPARE(m_app.findVisible(newest, QStringLiteral("registrationTitle"))->property("text").toString(),
                 QStringLiteral("Степной марафон"));
        QCOMPARE(m_app.findVisible(newest, QStringLiteral("registrationPortalLine"))->property("text").toString(),
                 QStringLiteral("DravonRace · ") + kMaria);
        QCOMPARE(m_app.findVisible(newest, QStringLiteral("registrationStatus"))->property("text").toString(),
                 QStringLiteral("pending"));
        QQuickItem *oldest = m_app.item(QStringLiteral("registrationTile_2"));
        // The third tile has to exist before anything is looked for inside it.
        QVERIFY(oldest);
        QCOMPARE(m_app.findVisible(oldest, QStringLiteral("registrationStatus"))->property("text").toString(),
                 QStringLiteral("approved"));
        QVERIFY(m_app.checkLayout(QStringLiteral("myRegistrationsScreen")));
        // Clicks the item found inside the newest tile, because the name alone would not say which
        // tile's button is meant.
        QVERIFY2(m_app.clickItem(m_app.findVisible(newest, QStringLiteral("registrationToEvent")),
                                 QStringLiteral("registrationToEvent")),
                 qPrintable(m_app.error()));
        // The target is made from the id kept with the registration, here "1".
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/events/1"));
        m_app.signOut();
    }

    // Signed out: the form waits for the sign-in and the screen goes to the check-email page with
    // the address; an expired code and a wrong code sign nobody in and write nothing; the right
    // code signs in and creates the registration exactly once.
    void signedOutThroughTheCode()
    {
        // The submit must find no session, or the registration would be stored directly and no
        // code would be asked for.
        m_app.signOut();
        // Set before the submit, so that the code issued by it already has the short life.
        m_app.auth()->setOtpTtl(1s);
        openForm(QStringLiteral("/registration"));
        fill(kNewcomer);
        click(QStringLiteral("registrationSubmit"));
        QTRY_COMPARE(m_app.snackBar(),
                     QStringLiteral("Проверьте email: откройте ссылку в письме или введите код, если он есть."));
        // The address travels in the query, where its @ is written as %40.
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/auth/check-email?email=new.rider%40example.com"));
        settled(QStringLiteral("emailLinkPendingScreen"));
        const auto expired = m_app.auth()->lastCodeFor(kNewcomer);
        QVERIFY(expired);
        click(QStringLiteral("haveCodeButton"));
        settled(QStringLiteral("otpScreen"));
        QTest::qWait(1500); // the code's second of life lapses on purpose
        m_app.clearSnackBars();
        type(QStringLiteral("codeField"), *expired);
        click(QStringLiteral("verifyButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.snackBar().startsWith(QStringLiteral("Не удалось подтвердить код: ")), 10000);
        // The member stays on the code page after the refusal and can try again there.
        QCOMPARE(m_app.router()->location().section('?', 0, 0), QStringLiteral("/otp"));
        QVERIFY(registrationsOf(kNewcomer).isEmpty());

        // A second try: the form again, a wrong code, then the right one.
        m_app.auth()->setOtpTtl(300s);
        openForm(QStringLiteral("/registration"));
        fill(kNewcomer);
        click(QStringLiteral("registrationSubmit"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/auth/check-email?email=new.rider%40example.com"));
        settled(QStringLiteral("emailLinkPendingScreen"));
        click(QStringLiteral("haveCodeButton"));
        settled(QStringLiteral("otpScreen"));
        const auto code = m_app.auth()->lastCodeFor(kNewcomer);
        QVERIFY(code);
        // Makes sure the second round works with a new code. If the lapsed one came back, the
        // success below would say nothing about expiry.
        QVERIFY(*code != *expired);
        // Needed for the wait below: the expired code left a message with the same beginning, and
        // the check would accept it before the wrong code had been answered.
        m_app.clearSnackBars();
        // Picks a code that is certainly wrong: 000000, unless that happens to be the right one,
        // in which case 111111.
        type(QStringLiteral("codeField"),
             *code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
        click(QStringLiteral("verifyButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.snackBar().startsWith(QStringLiteral("Не удалось подтвердить код: ")), 10000);
        QVERIFY(registrationsOf(kNewcomer).isEmpty());
        // The right code is entered on the same page after the wrong one, so a failed attempt must
        // not use the code up.
        type(QStringLiteral("codeField"), *code);
        click(QStringLiteral("verifyButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.router()->location(), QStringLiteral("/home"), 10000);
        // Polled on its own, because the move to /home does not prove that the row is already
        // written.
        QTRY_COMPARE_WITH_TIMEOUT(registrationsOf(kNewcomer).size(), 1, 10000);
        QTest::qWait(1500); // a while in which the home screen's own completion finds nothing left to do
        // The poll above ends as soon as one row is there; counting again after the pause would
        // catch a second one written late.
        QCOMPARE(registrationsOf(kNewcomer).size(), 1);
        const QJsonObject row = registrationsOf(kNewcomer).first();
        // The route named neither event nor portal, so both the portal and the slug fall back to
        // ulvenar.
        QCOMPARE(row.value("race_type").toString(), QStringLiteral("ulvenar"));
        QCOMPARE(row.value("event_slug").toString(), QStringLiteral("ulvenar"));
        QCOMPARE(row.value("status").toString(), QStringLiteral("pending"));
        m_app.signOut();
    }

    // A member without registrations sees the empty state and its two ways on; a failed read
    // shows its text.
    void myRegistrationsEmptyAndFailed()
    {
        // The account that kSergeyId belongs to; it has no registrations at the start.
        QVERIFY(m_app.signIn(QStringLiteral("sergey.volkov@example.com")));
        m_app.router()->go(QStringLiteral("/my-registrations"));
        settled(QStringLiteral("myRegistrationsScreen"));
        QTRY_VERIFY(shown(QStringLiteral("myRegistrationsEmpty")));
        QCOMPARE(m_app.textOf(QStringLiteral("myRegistrationsEmptyTitle")), QStringLiteral("Заявок пока нет"));
        QVERIFY(m_app.textOf(QStringLiteral("myRegistrationsEmptyText"))
                    .startsWith(QStringLiteral("Здесь — заявки на доступ к порталам экосистемы")));
        // The empty state takes the place of the pending summary instead of standing beside a
        // count of zero.
        QVERIFY(!shown(QStringLiteral("myRegistrationsPending")));
        QVERIFY(m_app.checkLayout(QStringLiteral("myRegistrationsScreen")));
        click(QStringLiteral("myRegistrationsToApplication"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/applications/pick-event"));
        // Going back must land on the list, so the button has to open its page above it and not
        // replace it.
        m_app.router()->pop();
        settled(QStringLiteral("myRegistrationsScreen"));
        click(QStringLiteral("myRegistrationsToCatalogue"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/events"));

        standin::Fault down;
        // Covers the registrations table alone, so the sign-in and the rest of the back end go on
        // answering.
        down.pathPrefix = QStringLiteral("/supabase/rest/v1/portal_registrations");
        down.status = 500;
        server()->setFault(down);
        // Leaving for another page and returning makes the list read again, this time against the
        // fault.
        m_app.router()->go(QStringLiteral("/about"));
        settled(QStringLiteral("routerPage"));
        m_app.router()->go(QStringLiteral("/my-registrations"));
        settled(QStringLiteral("myRegistrationsScreen"));
        QTRY_VERIFY(shown(QStringLiteral("myRegistrationsError")));
        QVERIFY2(m_app.textOf(QStringLiteral("myRegistrationsError")).startsWith(QStringLiteral("Ошибка: ")),
                 qPrintable(m_app.textOf(QStringLiteral("myRegistrationsError"))));
        QCOMPARE(unreadable(m_app.textOf(QStringLiteral("myRegistrationsError")), kSergeyId), QString());
        QVERIFY(m_app.checkLayout(QStringLiteral("myRegistrationsScreen")));
        // The fault is still set here; init clears it before the next test.
        m_app.signOut();
    }

    // Beside the confirmed portals the cabinet leads to the portal registration form and to the
    // member's registrations, by the mouse and back.
    void registrationScreensFromTheCabinet()
    {
        QVERIFY(m_app.signIn(kMaria));
        openCabinet();
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalsHeader")));
        // The entries belong to the foldable portals section and stay hidden until its header is
        // pressed.
        QVERIFY(!shown(QStringLiteral("cabinetPortalsRegistration")));
        click(QStringLiteral("cabinetPortalsHeader"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalCard")));
        QQuickItem *cabinetList = m_app.item(QStringLiteral("cabinetList"));
        // Scrolls in steps until the list reports its end, waiting after each for the movement to
        // stop so that the next reading is settled. The limit of 30 turns keeps a list that never
        // reaches its end from hanging the test; the wait's own result is dropped because the loop
        // condition asks again.
        for (int i = 0; i < 30 && !cabinetList->property("atYEnd").toBool(); ++i) {
            m_app.wheel(cabinetList, 3);
            (void)QTest::qWaitFor([cabinetList] { return !cabinetList->property("moving").toBool(); }, 3000);
        }
        QVERIFY(m_app.checkLayout(QStringLiteral("cabinetScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("cabinet_registration_entries")).isEmpty());
        click(QStringLiteral("cabinetPortalsRegistration"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/registration"));
        settled(QStringLiteral("eventRegistrationScreen"));
        QVERIFY(shown(QStringLiteral("registrationForm")));
        // Returning must restore the cabinet with its section still open: the next entry is
        // expected without pressing the header again.
        m_app.router()->pop();
        settled(QStringLiteral("cabinetScreen"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalsMyRegistrations")));
        click(QStringLiteral("cabinetPortalsMyRegistrations"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/my-registrations"));
        settled(QStringLiteral("myRegistrationsScreen"));
        m_app.signOut();
    }

    // Online: the menu, the application-data card, the profile card and the portals; each portal
    // chosen in turn; a route's portal wins over the choice and an unknown one shows the first.
    void cabinetOnlineWithEachPortal()
    {
        QVERIFY(m_app.signIn(kMaria));
        openCabinet();
        QTRY_VERIFY(shown(QStringLiteral("cabinetProfileCard")));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetHeading")), QStringLiteral("Личный кабинет"));
        QVERIFY(shown(QStringLiteral("cabinetMenu_editProfile")));
        QVERIFY(shown(QStringLiteral("cabinetMenu_apply")));
        // Stricter than !shown: with the publishing entries switched off the item must not exist
        // at all.
        QVERIFY(!m_app.item(QStringLiteral("cabinetMenu_myNews")));
        QVERIFY(!shown(QStringLiteral("cabinetOfflineBanner")));
        // Polled apart from the profile card, since the two need not appear together.
        QTRY_VERIFY(shown(QStringLiteral("applicationProfileStatusCard")));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetNickname")), QStringLiteral("maria_trail"));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetFullName")), QStringLiteral("Иванова Мария"));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetEmail")), kMaria);
        QVERIFY(shown(QStringLiteral("cabinetPhoneChip")));
        QVERIFY(shown(QStringLiteral("cabinetCityChip")));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetCoordinates")), QStringLiteral("Координаты: 51.16940, 71.44910"));

        QTRY_VERIFY(shown(QStringLiteral("cabinetPortals")));
        // The number in the subtitle matches the four portals gone through below.
        QCOMPARE(m_app.item(QStringLiteral("cabinetPortalsHeader"))->property("subtitle").toString(),
                 QStringLiteral("4 направлений — календарь и карточка портала"));
        QVERIFY(!shown(QStringLiteral("cabinetPortalsContent")));
        click(QStringLiteral("cabinetPortalsHeader"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalCard")));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetPortalTitle")), QStringLiteral("Brakmoor"));
        // The wheel scrolls the cabinet down to the end of the portal's card.
        QQuickItem *cabinetList = m_app.item(QStringLiteral("cabinetList"));
        // Makes sure there is something to scroll, more than 100 units below the visible part.
        // With a height of 700 at position 0 the content has to exceed 800. A list that fitted
        // would already be at its end, and the wheel would go untested.
        QTRY_VERIFY(cabinetList->property("contentHeight").toReal()
                    > cabinetList->property("contentY").toReal() + cabinetList->height() + 100);
        for (int i = 0; i < 30 && !cabinetList->property("atYEnd").toBool(); ++i) {
            m_app.wheel(cabinetList, 3);
            (void)QTest::qWaitFor([cabinetList] { return !cabinetList->property("moving").toBool(); }, 3000);
        }
        // The loop may also stop at its limit, so the end has to be confirmed here.
        QTRY_VERIFY(cabinetList->property("atYEnd").toBool());

        struct Portal {
            QString key, title, race;
        };
        // Brakmoor is what the cabinet shows first, so it stands last here: that way every press
        // in the loop changes the title and the wait for it proves something. The cup has a title
        // of its own but runs on the Brakmoor portal, hence the separate race column.
        const QList<Portal> portals{
            {QStringLiteral("brakmoor-cup"), QStringLiteral("Кубок Бракмора, 1 этап"), QStringLiteral("Brakmoor")},
            {QStringLiteral("dravon"), QStringLiteral("DravonRace"), QStringLiteral("DravonRace")},
            {QStringLiteral("ulvenar"), QStringLiteral("Ulvenar"), QStringLiteral("Ulvenar")},
            {QStringLiteral("brakmoor"), QStringLiteral("Brakmoor"), QStringLiteral("Brakmoor")},
        };
        for (const Portal &p : portals) {
            click(QStringLiteral("cabinetPortalChip_") + p.key);
            // Waiting for the title lets the card catch up with the press; the lines after it then
            // read the same card without polling.
            QTRY_COMPARE(m_app.textOf(QStringLiteral("cabinetPortalTitle")), p.title);
            QVERIFY(m_app.item(QStringLiteral("cabinetPortalChip_") + p.key)->property("checked").toBool());
            QCOMPARE(m_app.textOf(QStringLiteral("cabinetPortalRace")), QStringLiteral("Портал: ") + p.race);
            QCOMPARE(m_app.textOf(QStringLiteral("cabinetPortalStatus")), QStringLiteral("Статус заявки: approved"));
            QCOMPARE(m_app.textOf(QStringLiteral("cabinetPortalEmail")), QStringLiteral("Email подтверждён: да"));
            // The layout is checked once, on the entry whose title differs from its portal's name.
            if (p.key == QStringLiteral("brakmoor-cup")) {
                QVERIFY(m_app.checkLayout(QStringLiteral("cabinetScreen")));
                QVERIFY(!m_app.saveScreenshot(QStringLiteral("cabinet_online")).isEmpty());
                // The profile's texts stand beside the avatar, above the chips, not over them.
                const auto sceneRect = [this](const char *name) {
                    // The items have different parents, so their rectangles are brought to scene
                    // coordinates before they are compared. Touching edges are allowed by the <=
                    // and >= below.
                    QQuickItem *it = m_app.item(QLatin1String(name));
                    return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
                };
                QVERIFY(sceneRect("cabinetEmail").bottom() <= sceneRect("cabinetPhoneChip").top());
                QVERIFY(sceneRect("cabinetNickname").top() >= sceneRect("cabinetAvatar").top());
            }
        }
        click(QStringLiteral("cabinetPortalChip_dravon")); // the choice lasts

        // The stored choice is now dravon, so seeing Ulvenar shows that the route is what decides.
        openCabinet(QStringLiteral("/cabinet/ulvenar"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalsHeader")));
        click(QStringLiteral("cabinetPortalsHeader"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("cabinetPortalTitle")), QStringLiteral("Ulvenar"));
        click(QStringLiteral("cabinetPortalChip_brakmoor-cup")); // stored, the route still wins
        QTest::qWait(300);                                       // a while in which the shown portal may not change
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetPortalTitle")), QStringLiteral("Ulvenar"));
        // The stored choice is the cup by now. Brakmoor therefore shows that an unknown portal in
        // the route leads to the first portal and not back to the choice.
        openCabinet(QStringLiteral("/cabinet/no-such-portal"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalsHeader")));
        click(QStringLiteral("cabinetPortalsHeader"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("cabinetPortalTitle")), QStringLiteral("Brakmoor"));
        // With no portal in the route the stored choice is used again, which also proves that the
        // press made under /cabinet/ulvenar was kept.
        openCabinet();
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalsHeader")));
        click(QStringLiteral("cabinetPortalsHeader"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("cabinetPortalTitle")), QStringLiteral("Кубок Бракмора, 1 этап"));

        // With the publishing menu items switched on: five entries; the menu leads on.
        const auto prefs = m_app.services()->container().notifier(publishing::publishingPrefsControllerProvider);
        // await returns once the setting is stored; the menu follows the controller, so the
        // entries are polled for.
        testing::await(prefs->setShowPublishingMenuItems(true));
        QTRY_VERIFY(shown(QStringLiteral("cabinetMenu_publishing")));
        QVERIFY(shown(QStringLiteral("cabinetMenu_myNews")));
        QVERIFY(shown(QStringLiteral("cabinetMenu_myEvents")));
        click(QStringLiteral("cabinetMenu_apply"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/applications/pick-event"));
        // Switched off again because init does not touch this preference, and the check that there
        // is no cabinetMenu_myNews item counts on it being off.
        testing::await(prefs->setShowPublishingMenuItems(false));
    }

    // Offline, the application-data card of the offline copy reads the identity documents as
    // filled, as its count does, though the copy keeps none of their values.
    void cabinetOfflineKeepsTheFilledDocuments()
    {
        // An account whose application data is complete, so a document that lost its mark offline
        // would change the summary as well.
        QVERIFY(m_app.signIn(kAlexey));
        openCabinet();
        QTRY_VERIFY(shown(QStringLiteral("applicationProfileStatusCard"))); // saves the offline copy
        QCOMPARE(m_app.textOf(QStringLiteral("applicationProfileSummary")),
                 QStringLiteral("Профиль для заявок заполнен"));
        // Joins a row's text and its mark into one string, so a single comparison covers both. A
        // row that is not marked as filled gets " (red)" at its end, and a row that cannot be
        // found gives its own text in place of a null access.
        const auto row = [this](int i) {
            QQuickItem *r = m_app.item(QStringLiteral("applicationProfileRow_%1").arg(i));
            QQuickItem *text = r ? m_app.findVisible(r, QStringLiteral("applicationProfileRowText")) : nullptr;
            QQuickItem *mark = r ? m_app.findVisible(r, QStringLiteral("applicationProfileRowMark")) : nullptr;
            return text && mark ? text->property("text").toString()
                                      + (mark->property("filled").toBool() ? QString() : QStringLiteral(" (red)"))
                                : QStringLiteral("<no row %1>").arg(i);
        };
        // Online the row shows the number itself; offline the same row has to read "заполнено".
        QCOMPARE(row(5), QStringLiteral("Паспорт (серия/номер): N 01234567"));

        standin::Fault down;
        // The prefix takes in every REST table but not the sign-in paths, so the session itself is
        // not what fails.
        down.pathPrefix = QStringLiteral("/supabase/rest");
        down.status = 503;
        server()->setFault(down);
        // Both halves are needed for this case: the report says there is no network, and the fault
        // makes sure that a read tried all the same gets no data.
        m_app.connectivity().setReport({network::ConnectionKind::None});
        openCabinet();
        // The wait is long because the reads have to fail before the cabinet turns to its copy.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cabinetOfflineBanner")), 15000);
        QTRY_VERIFY(shown(QStringLiteral("applicationProfileStatusCard")));
        QCOMPARE(m_app.textOf(QStringLiteral("applicationProfileSummary")),
                 QStringLiteral("Профиль для заявок заполнен"));
        const QStringList documents{
            QStringLiteral("Паспорт (серия/номер): заполнено"), QStringLiteral("Лицензия РАФ/МФР: заполнено"),
            QStringLiteral("Федерация (ASN): заполнено"), QStringLiteral("Водительское удостоверение: заполнено")};
        // Rows 5 to 8 in the order listed: i = 0 is the passport in row 5 and i = 3 the driving
        // licence in row 8. An unfilled mark would add " (red)" and fail here.
        for (int i = 0; i < documents.size(); ++i)
            QCOMPARE(row(5 + i), documents.at(i));
        // Unlike the documents, the city keeps its value in the copy.
        QCOMPARE(row(3), QStringLiteral("Город: Алматы"));
        QVERIFY(m_app.checkLayout(QStringLiteral("cabinetScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("cabinet_offline_documents")).isEmpty());
        // Service is restored before the sign-out, so that leaving the session does not run into
        // the fault.
        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        m_app.signOut();
    }

    // Offline with the back end failing: the offline copy with its banner and save time; for
    // another member, who has no copy, the profile's failure and nothing of the first member.
    void cabinetOffline()
    {
        QVERIFY(m_app.signIn(kMaria));
        openCabinet();
        QTRY_VERIFY(shown(QStringLiteral("cabinetProfileCard"))); // saves the offline copy

        // Kept in a variable because the same fault is set a second time for the other member
        // below.
        standin::Fault down;
        down.pathPrefix = QStringLiteral("/supabase/rest");
        down.status = 503;
        server()->setFault(down);
        m_app.connectivity().setReport({network::ConnectionKind::None});
        openCabinet();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cabinetOfflineBanner")), 15000);
        const QString banner = m_app.textOf(QStringLiteral("cabinetOfflineText"));
        // The save time differs from run to run, so the shape is matched instead of a fixed text:
        // "(07.03 09:41)" fits. The anchors at both ends forbid anything before or after the
        // sentence.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^Нет сети: показан сохранённый профиль \\(\\d\\d\\.\\d\\d \\d\\d:\\d\\d\\)\\.$"))
                     .match(banner)
                     .hasMatch(),
                 qPrintable(banner));
        QTRY_VERIFY(shown(QStringLiteral("cabinetProfileCard")));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetNickname")), QStringLiteral("maria_trail"));
        // The portals show an error rather than saved data, even while the profile beside them
        // comes from the copy.
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalsError")));
        QCOMPARE(unreadable(m_app.textOf(QStringLiteral("cabinetPortalsErrorText")), kMariaId), QString());
        QVERIFY(m_app.checkLayout(QStringLiteral("cabinetScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("cabinet_offline")).isEmpty());
        // The registration entries stay reachable while the portals cannot be read.
        click(QStringLiteral("cabinetPortalsMyRegistrations"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/my-registrations"));
        settled(QStringLiteral("myRegistrationsScreen"));
        // The section shows its error again after the return, so the second entry can be pressed
        // without reopening anything.
        m_app.router()->pop();
        settled(QStringLiteral("cabinetScreen"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortalsError")));
        click(QStringLiteral("cabinetPortalsRegistration"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/registration"));
        settled(QStringLiteral("eventRegistrationScreen"));
        m_app.router()->pop();
        settled(QStringLiteral("cabinetScreen"));

        // The back end answers again: "Повторить" reads everything anew.
        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        // The button belongs to the portals, yet the banner must go as well, which shows that the
        // profile is read again too.
        click(QStringLiteral("cabinetPortalsRetry"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetPortals")));
        QTRY_VERIFY(!shown(QStringLiteral("cabinetOfflineBanner")));

        // Another member on this device, offline: Maria's copy is not theirs.
        m_app.signOut();
        // Signing in has to come before the fault and the network report, while the back end still
        // answers. No earlier test opens the cabinet as kDmitry; one that did so online could
        // leave a copy on the device, and the profile error expected below would not appear.
        QVERIFY(m_app.signIn(kDmitry));
        server()->setFault(down);
        m_app.connectivity().setReport({network::ConnectionKind::None});
        openCabinet();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cabinetProfileError")), 15000);
        QCOMPARE(unreadable(m_app.textOf(QStringLiteral("cabinetProfileErrorText")), kDmitryId), QString());
        // Read after the error is on screen, when the cabinet has settled on its answer; asked
        // earlier, these checks would pass merely because nothing was loaded yet.
        QVERIFY(!shown(QStringLiteral("cabinetOfflineBanner")));
        QVERIFY(!shown(QStringLiteral("cabinetProfileCard")));
        QVERIFY(!shown(QStringLiteral("applicationProfileStatusCard")));
        QVERIFY(m_app.textOf(QStringLiteral("cabinetNickname")) != QStringLiteral("maria_trail"));
        QVERIFY(m_app.checkLayout(QStringLiteral("cabinetScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("cabinet_offline_other_member")).isEmpty());
        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        // The retry must bring this member's own profile. It has neither phone nor coordinates, so
        // those two parts stay hidden instead of showing empty values.
        click(QStringLiteral("cabinetProfileRetry"));
        QTRY_VERIFY(shown(QStringLiteral("cabinetProfileCard")));
        QCOMPARE(m_app.textOf(QStringLiteral("cabinetFullName")), QStringLiteral("Кузнецов Дмитрий"));
        QVERIFY(!shown(QStringLiteral("cabinetPhoneChip")));
        QVERIFY(!shown(QStringLiteral("cabinetCoordinates")));
        m_app.signOut();
    }

    // Last, as it stops the stand-in: with the back end unreachable every failure reads as a
    // sentence for people (never the transport's text with the address and the member's id),
    // and the registration entries stay reachable beside the failed portals.
    void failuresWithoutTheServer()
    {
        // The sign-in needs the server, so it has to come before the stop.
        QVERIFY(m_app.signIn(QStringLiteral("sergey.volkov@example.com")));
        // Differs from the faults above, which still answer with a status: here no reply comes at
        // all, so the error starts in the transport, whose own text may carry the address that
        // unreadable() looks for.
        m_app.stopServer();
        m_app.connectivity().setReport({network::ConnectionKind::None});
        openCabinet();
        // The profile and the portals are separate failures and each gets its own wait, longer
        // than in the tests where the server still answers.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cabinetProfileError")), 20000);
        QCOMPARE(unreadable(m_app.textOf(QStringLiteral("cabinetProfileErrorText")), kSergeyId), QString());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("cabinetPortalsError")), 20000);
        QCOMPARE(unreadable(m_app.textOf(QStringLiteral("cabinetPortalsErrorText")), kSergeyId), QString());
        QVERIFY2(m_app.checkLayout(QStringLiteral("cabinetScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("cabinet_without_server")).isEmpty());
        click(QStringLiteral("cabinetPortalsMyRegistrations"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/my-registrations"));
        settled(QStringLiteral("myRegistrationsScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("myRegistrationsError")), 20000);
        // Read once, so that the text checked and the text printed on failure are the same.
        const QString failed = m_app.textOf(QStringLiteral("myRegistrationsError"));
        QVERIFY2(failed.startsWith(QStringLiteral("Ошибка: ")), qPrintable(failed));
        QCOMPARE(unreadable(failed, kSergeyId), QString());
        QVERIFY2(m_app.checkLayout(QStringLiteral("myRegistrationsScreen")), qPrintable(m_app.error()));
    }
};

// The .moc include after this line brings in the meta-object code that a Q_OBJECT class defined in
// a .cpp file needs; without it the test would not link.
VERTA_TEST_CLASS(TstCabinetScreens)
#include "tst_cabinet_screens.moc"
