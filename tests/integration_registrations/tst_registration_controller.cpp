#include <QtTest>

#include "await_task.h"
#include "core/auth/auth_service.h"
#include "features/registrations/data/registration_providers.h"
#include "features/registrations/domain/registration_errors.h"
#include "features/registrations/application/registration_controller.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"
#include "registrations_fixture.h"
#include "test_registry.h"

#include <QJsonDocument>

using namespace verta;
using namespace verta::registrations;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;
using testing::draftFor;
using testing::kDmitryEmail;
using testing::kMaria;
using testing::kMariaEmail;
using testing::kSergey;

// Lets the data-driven test carry a race type in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(verta::registrations::RaceType)

namespace {

// Not one of the fixture's member addresses: the first code request creates the user, so its
// metadata comes from the test.
const QString kNewEmail = QStringLiteral("timur.akhmetov@example.com");

// Looked up on each call rather than kept, because every test gets a new application container.
std::shared_ptr<RegistrationController> controller()
{
    return app::appContainer().notifier(registrationControllerProvider);
}

std::optional<RegistrationDraft> pendingDraft()
{
    return app::appContainer().read(pendingRegistrationDraftProvider);
}

// Plants a draft without submitting it, so a test can begin already signed in with a registration
// still waiting.
void setPendingDraft(const RegistrationDraft &draft)
{
    app::appContainer().notifier(pendingRegistrationDraftProvider)->set(draft);
}

// The race type matters because a member may have several rows: kMaria starts with two
// registrations, neither of them "dravon", which is why the tests that need a successful insert
// for her use Dravon.
QList<QJsonObject> rowsFor(const testing::RegistrationsStandin &standin, const QString &email, const QString &raceType)
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : standin.registrationRowsOf(email))
        if (r.value("race_type").toString() == raceType)
            out.append(r);
    return out;
}

// With the default status of 0 the insert is only slowed down and still succeeds; a real status
// such as 503 makes it fail after the delay.
standin::Fault delayedInsert(std::chrono::milliseconds delay, int status = 0)
{
    standin::Fault f = testing::registrationsFault("POST", status);
    f.delay = delay;
    return f;
}

} // namespace

// Submitting the registration form and completing a registration begun while signed out.
class TstRegistrationController : public QObject {
    Q_OBJECT

    testing::RegistrationsStandin m_standin;

private Q_SLOTS:
    // Qt Test calls this once before all tests, and init() before each test and each data row. The
    // test object becomes the server's owner.
    void initTestCase() { m_standin.start(this); }
    void init() { m_standin.resetAll(); }

    // Signed out: the draft waits, and the one-time sign-in carries the form as sign-up metadata.
    void submitSignedOutKeepsTheDraftAndAsksForACode()
    {
        // Two different forms are sent from the same address, to tell what the later one replaces
        // from what stays as it was.
        const RegistrationDraft first = draftFor(kNewEmail, RaceType::Ulvenar, "ulvenar");
        await(controller()->submitRegistration(first));
        const RegistrationDraft draft =
            draftFor(kNewEmail, RaceType::Brakmoor, "brakmoor-cup", "Кубок Бракмора, 1 этап");
        await(controller()->submitRegistration(draft));

        QCOMPARE(pendingDraft(), std::optional<RegistrationDraft>(draft)); // the later one replaced the first
        QVERIFY(!controller()->state().isLoading() && !controller()->state().hasError());
        const auto otps = m_standin.server().requests("POST", QStringLiteral("/supabase/auth/v1/otp"));
        QCOMPARE(otps.size(), 2);
        const QJsonObject body = QJsonDocument::fromJson(otps.last().body).object();
        QCOMPARE(body.value("email").toString(), kNewEmail);
        // The second request carries the second form's metadata, even though the stored user keeps
        // that of the first.
        QCOMPARE(body.value("data").toObject(), auth::AuthService::mergeUserMetadata(draft.authMetadata()));
        const QJsonObject metadata = m_standin.auth().user(kNewEmail)->value("user_metadata").toObject();
        QCOMPARE(metadata.value("race_type").toString(), QStringLiteral("ulvenar")); // the user was made by the first
        QCOMPARE(metadata.value("registration_source").toString(), QStringLiteral("verta_app"));
        // The draft holds " 3 ", so the spaces are trimmed on the way to the metadata.
        QCOMPARE(metadata.value("directus_event_id").toString(), QStringLiteral("3"));
        QVERIFY(m_standin.auth().lastCodeFor(kNewEmail));
        // An empty method stands for any method: while signed out, the registrations table is
        // neither read nor written.
        QCOMPARE(m_standin.registrationRequests({}), 0);
    }

    // The draft has to outlive a failed code request, otherwise the member would need to fill in
    // the form again. The error reaches both the caller and the controller's state.
    void submitSignedOutKeepsTheDraftWhenTheCodeRequestFails()
    {
        standin::Fault fault;
        fault.method = "POST";
        fault.pathPrefix = QStringLiteral("/supabase/auth/v1/otp");
        fault.status = 500;
        fault.body = QByteArray("{\"code\":500,\"error_code\":\"unexpected_failure\",\"msg\":\"mailer down\"}");
        m_standin.server().setFault(fault);
        const RegistrationDraft draft = draftFor(kNewEmail, RaceType::Dravon, "dravon-race");
        const auto error = awaitFailure<AuthError>(controller()->submitRegistration(draft));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("mailer down"));
        QCOMPARE(pendingDraft(), std::optional<RegistrationDraft>(draft));
        QVERIFY(controller()->state().hasError());
        QCOMPARE(controller()->state().errorText(), error->text());
    }

    // Signed in, the account's address wins over the typed one: for the duplicate check too (the
    // typed address already has this registration).
    void submitSignedInRegistersUnderTheAccountsEmail()
    {
        m_standin.signIn(kMaria);
        // kDmitryEmail already has a Dravon registration and kMariaEmail has none, so a duplicate
        // check on the typed address would fail this submission.
        const RegistrationDraft draft = draftFor(kDmitryEmail, RaceType::Dravon, "dravon-race");
        await(controller()->submitRegistration(draft));

        const QList<QJsonObject> created = rowsFor(m_standin, kMariaEmail, "dravon");
        QCOMPARE(created.size(), 1);
        const QJsonObject row = created.first();
        QCOMPARE(row.value("auth_user_id").toString(), kMaria);
        QCOMPARE(row.value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(row.value("email_verified").toBool(), true);
        QCOMPARE(row.value("event_slug").toString(), QStringLiteral("dravon-race"));
        // The form's answers are stored together in one JSON column, next to the columns that
        // identify the member and the event.
        QCOMPARE(row.value("participant_data").toObject(), draft.participantData());
        QCOMPARE(rowsFor(m_standin, kDmitryEmail, "dravon").size(), 1); // only his own old one
        QVERIFY(!controller()->state().hasError() && !controller()->state().isLoading());
        QVERIFY(!pendingDraft());

        // The registration's profile went over Maria's row, keeping what she set herself.
        const QJsonObject profile = m_standin.profileRow(kMaria);
        // City and first name come from the draft, while the address, language and role below have
        // to survive the write.
        QCOMPARE(profile.value("city").toString(), QStringLiteral("Костанай"));
        QCOMPARE(profile.value("first_name").toString(), QStringLiteral("Тимур"));
        QCOMPARE(profile.value("email").toString(), kMariaEmail);
        QCOMPARE(profile.value("interface_locale").toString(), QStringLiteral("kk"));
        QCOMPARE(profile.value("role").toString(), QStringLiteral("user"));
    }

    void duplicateWritesNothing_data()
    {
        QTest::addColumn<RaceType>("raceType");
        QTest::addColumn<QString>("slug");
        QTest::newRow("the same event") << RaceType(RaceType::Brakmoor) << "brakmoor-cup";
        // With an empty slug there is no event to compare, so an existing registration for the
        // same race type is enough to count as a duplicate.
        QTest::newRow("no event: any of the portal") << RaceType(RaceType::Ulvenar) << "";
    }
    void duplicateWritesNothing()
    {
        QFETCH(RaceType, raceType);
        QFETCH(QString, slug);
        m_standin.signIn(kMaria);
        // The whole table is compared afterwards, which would also reveal a changed row that a
        // count would miss.
        const QList<QJsonObject> before = m_standin.registrationRows();
        const auto error = awaitFailure<RegistrationAlreadyExistsException>(
            controller()->submitRegistration(draftFor(kMariaEmail, raceType, slug)));
        QVERIFY(error);
        QCOMPARE(error->text(), QStringLiteral("Вы уже зарегистрированы на это событие"));
        // The duplicate has to be found before the insert is tried, not through an error from the
        // table, and before the profile is touched.
        QCOMPARE(m_standin.registrationRequests("POST"), 0);
        QCOMPARE(m_standin.profileWrites(), 0);
        QCOMPARE(m_standin.registrationRows(), before);
        QCOMPARE(controller()->state().errorText(), QStringLiteral("Вы уже зарегистрированы на это событие"));
    }

    // Completion without a session must be harmless: no request of any kind goes out, and the
    // draft stays for a later sign-in.
    void finalizeWhileSignedOutDoesNothing()
    {
        const RegistrationDraft draft = draftFor(kNewEmail, RaceType::Ulvenar, "ulvenar");
        setPendingDraft(draft);
        await(controller()->finalizePendingDraftAfterAuth());
        QVERIFY(m_standin.server().requests().isEmpty());
        QCOMPARE(pendingDraft(), std::optional<RegistrationDraft>(draft));
    }

    // Without a draft the member's profile row is made sure of, and only created when missing.
    void finalizeWithoutDraftEnsuresTheProfile()
    {
        m_standin.signIn(kSergey);
        QVERIFY(m_standin.profileRow(kSergey).isEmpty());
        await(controller()->finalizePendingDraftAfterAuth());
        QCOMPARE(m_standin.profileRow(kSergey).value("first_name").toString(), QStringLiteral("sergey.volkov"));
        QCOMPARE(m_standin.profileWrites(), 1);
        await(controller()->finalizePendingDraftAfterAuth());
        // The count runs on from the first call, so a total still at 1 means the second call found
        // the row and wrote nothing.
        QCOMPARE(m_standin.profileWrites(), 1);
        QCOMPARE(m_standin.registrationRequests({}), 0);
    }

    // The whole road: signed out form, code, completion; the draft is created once and cleared.
    void finalizeCompletesTheDraftOnce()
    {
        const RegistrationDraft draft =
            draftFor(kNewEmail, RaceType::Brakmoor, "brakmoor-cup", "Кубок Бракмора, 1 этап");
        await(controller()->submitRegistration(draft));
        // Signing in by code does not complete the draft here; that takes the explicit call below.
        const QString userId = m_standin.signInByCode(kNewEmail);
        QVERIFY(!userId.isEmpty());

        await(controller()->finalizePendingDraftAfterAuth());
        QVERIFY(!pendingDraft());
        const QList<QJsonObject> rows = m_standin.registrationRowsOf(kNewEmail);
        QCOMPARE(rows.size(), 1);
        // The row belongs to the account that verified the code, although the form was filled in
        // before anyone was signed in.
        QCOMPARE(rows.first().value("auth_user_id").toString(), userId);
        QCOMPARE(rows.first().value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(rows.first().value("email_verified").toBool(), true);
        QCOMPARE(rows.first().value("event_title").toString(), QStringLiteral("Кубок Бракмора, 1 этап"));
        QCOMPARE(rows.first().value("participant_data").toObject().value("directus_event_id").toString(),
                 QStringLiteral("3"));
        const QJsonObject profile = m_standin.profileRow(userId);
        QCOMPARE(profile.value("first_name").toString(), QStringLiteral("Тимур"));
        QCOMPARE(profile.value("email").toString(), kNewEmail);
        QCOMPARE(profile.value("agreed_to_rules").toBool(), true);
        QCOMPARE(profile.value("call_available").toBool(), true);

        // A later call has no draft left: nothing more is registered.
        m_standin.server().clearRequests();
        await(controller()->finalizePendingDraftAfterAuth());
        QCOMPARE(m_standin.registrationRequests({}), 0);
        QCOMPARE(m_standin.registrationRowsOf(kNewEmail).size(), 1);
    }

    void failedSaveKeepsTheDraft()
    {
        m_standin.signIn(kMaria);
        const RegistrationDraft draft = draftFor(kMariaEmail, RaceType::Dravon, "dravon-race");
        setPendingDraft(draft);
        standin::Fault fault = testing::registrationsFault("POST", 500);
        // Only the first insert fails, so the second completion can succeed with the same fault
        // still set.
        fault.times = 1;
        m_standin.server().setFault(fault);

        const auto error = awaitFailure<BackendQueryError>(controller()->finalizePendingDraftAfterAuth());
        QVERIFY(error);
        // The code comes from the error body built by registrationsFault(), which shows that the
        // back end's own answer reaches the caller.
        QCOMPARE(error->code(), QStringLiteral("XX000"));
        // The draft may be cleared only after the insert has succeeded; cleared any earlier, a
        // failed save would lose the form.
        QCOMPARE(pendingDraft(), std::optional<RegistrationDraft>(draft));
        QVERIFY(rowsFor(m_standin, kMariaEmail, "dravon").isEmpty());
        QVERIFY(!controller()->state().hasError()); // completion leaves the state alone

        // The next call tries again.
        await(controller()->finalizePendingDraftAfterAuth());
        QVERIFY(!pendingDraft());
        QCOMPARE(rowsFor(m_standin, kMariaEmail, "dravon").size(), 1);
    }

    // A pending draft that turns out a duplicate exists already: the failure says so once and the
    // draft goes, so the next completion neither writes nor fails.
    void duplicateDraftIsDropped()
    {
        m_standin.signIn(kMaria);
        setPendingDraft(draftFor(kMariaEmail, RaceType::Brakmoor, "brakmoor-cup"));
        // Taken before both completions, so the final comparison covers the failing call and the
        // quiet one after it.
        const int before = m_standin.registrationRows().size();
        const auto error =
            awaitFailure<RegistrationAlreadyExistsException>(controller()->finalizePendingDraftAfterAuth());
        QVERIFY(error);
        QCOMPARE(error->text(), QStringLiteral("Вы уже зарегистрированы на это событие"));
        QVERIFY(!pendingDraft());
        // Without a draft this call takes the profile-only path; had the duplicate been kept, it
        // would fail again at every completion.
        await(controller()->finalizePendingDraftAfterAuth());
        QCOMPARE(m_standin.registrationRequests("POST"), 0);
        QCOMPARE(m_standin.registrationRows().size(), before);
    }

    // The code screen and the home screen complete the same draft at once: one insert.
    void concurrentCompletionsShareOneInsert()
    {
        m_standin.signIn(kMaria);
        setPendingDraft(draftFor(kMariaEmail, RaceType::Dravon, "dravon-race"));
        // The delay holds the insert open long enough for the two calls to overlap.
        m_standin.server().setFault(delayedInsert(300ms));

        // Both calls are made before either is awaited; awaiting the first one here would turn
        // this into two runs in sequence.
        auto codeScreen = controller()->finalizePendingDraftAfterAuth();
        auto homeScreen = controller()->finalizePendingDraftAfterAuth();
        await(std::move(codeScreen));
        await(std::move(homeScreen));

        QCOMPARE(m_standin.registrationRequests("POST"), 1);
        QCOMPARE(rowsFor(m_standin, kMariaEmail, "dravon").size(), 1);
        QVERIFY(!pendingDraft());

        // Once it has ended, a new call runs on its own again.
        m_standin.server().clearRequests();
        await(controller()->finalizePendingDraftAfterAuth());
        // A run without a draft reads the profile once, so this single GET shows that the call did
        // its own work instead of handing back the finished result.
        QVERIFY(m_standin.server().requests("GET", QStringLiteral("/supabase/rest/v1/profiles")).size() == 1);
    }

    // Callers that share a run share its error as well: both see the 503, yet only one insert was
    // sent. The draft stays, so a later completion can try again.
    void concurrentCompletionsShareTheFailure()
    {
        m_standin.signIn(kMaria);
        const RegistrationDraft draft = draftFor(kMariaEmail, RaceType::Dravon, "dravon-race");
        setPendingDraft(draft);
        m_standin.server().setFault(delayedInsert(200ms, 503));

        auto codeScreen = controller()->finalizePendingDraftAfterAuth();
        auto homeScreen = controller()->finalizePendingDraftAfterAuth();
        const auto first = awaitFailure<BackendQueryError>(std::move(codeScreen));
        const auto second = awaitFailure<BackendQueryError>(std::move(homeScreen));
        QVERIFY(first && second);
        QCOMPARE(first->text(), second->text());
        QCOMPARE(first->status(), 503);
        QCOMPARE(m_standin.registrationRequests("POST"), 1);
        QCOMPARE(pendingDraft(), std::optional<RegistrationDraft>(draft));
    }

    // The sign-in's registration step (the application container's controller completing the
    // pending draft) writes the registration, and the member's list follows it.
    void codeScreenStepCompletesThroughTheController()
    {
        m_standin.signIn(kMaria);
        state::ProviderContainer &c = app::appContainer();
        // Minus one means that no list has arrived yet, which keeps it apart from an empty list.
        // Declared before the subscription, it outlives the listener that writes to it through a
        // reference.
        int lastCount = -1;
        const state::Subscription watching = c.listen(
            raceRegistrationsByCurrentUserProvider,
            [&lastCount](const state::AsyncValue<QList<RaceRegistration>> &v) {
                // Loading states are skipped, so the count changes only when a finished list
                // arrives.
                if (!v.isLoading() && v.hasValue())
                    lastCount = int(v.value().size());
            },
            state::ListenMode::FireImmediately);
        QCOMPARE(await(c.readFuture(raceRegistrationsByCurrentUserProvider)).size(), 2);
        // The listener may hear of the list later than the awaited future, so this waits with the
        // event loop running instead of comparing at once.
        QTRY_COMPARE(lastCount, 2);

        setPendingDraft(draftFor(kMariaEmail, RaceType::Dravon, "dravon-race"));
        await(c.notifier(registrationControllerProvider)->finalizePendingDraftAfterAuth());
        QVERIFY(!pendingDraft());
        QCOMPARE(rowsFor(m_standin, kMariaEmail, "dravon").size(), 1);
        // The test does not ask for the list again: the listener has to be told of the new
        // registration, taking the count from 2 to 3.
        QTRY_COMPARE(lastCount, 3);
    }
};

// The moc include after it is needed because a class with Q_OBJECT is defined in a .cpp file.
VERTA_TEST_CLASS(TstRegistrationController)
#include "tst_registration_controller.moc"
