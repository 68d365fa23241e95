#include <QtTest>

#include "app/app_services.h"
#include "app/launch.h"
#include "await_task.h"
#include "core/locale/app_locale_controller.h"
#include "core/locale/locale_onboarding_controller.h"
#include "features/profile/data/locale_profile_sync.h"
#include "features/profile/data/profile_providers.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/app_container.h"
#include "profile_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QElapsedTimer>

using namespace verta;
using namespace verta::profile;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;
using testing::kAlexey;
using testing::kMaria;

namespace {
// Marks a JSON null in the QString columns of the data tables, which keeps the null case apart
// from blank text.
const QString kNone = QStringLiteral("<none>");

// The inverse of storedLocale for the table values: kNone becomes null, and other text goes in
// unchanged, padding included.
QJsonValue columnValue(const QString &text)
{
    return text == kNone ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString storedLocale(const testing::ProfileStandin &standin, const QString &id)
{
    // A missing key, a null and a non-string value all come back as kNone, so a comparison with
    // kNone does not tell them apart.
    const QJsonValue v = standin.row(id).value(QStringLiteral("interface_locale"));
    return v.isString() ? v.toString() : kNone;
}

// Taken from the application's container, so a choice made through this reference is the one the
// reconciliation acts on. A separately built controller would not reach it.
locale::AppLocaleController &controller()
{
    return *app::appContainer().read(locale::appLocaleControllerProvider);
}

// Reads the member's row and reconciles the language with it, as the launch does.
void reconcile(const QString &memberId)
{
    // The read is finished before the reconciliation starts, so a backend fault on the read would
    // fail here and not inside the sync.
    const std::optional<Profile> profile = await(ProfileRepository().getByAuthUserId(memberId));
    await(syncInterfaceLocaleAtColdStart(profile));
}
} // namespace

// The language reconciliation between the device and the profile, and the writes of a chosen
// language, against the stand-in.
class TstLocaleProfileSync : public QObject {
    Q_OBJECT

    testing::ProfileStandin m_standin;

    // Counts writes to the profile as a whole, not just those of the language. The rows of
    // coldStart that expect no write still call updateRow first, so updateRow must stay outside
    // this count.
    int localeWrites() const { return m_standin.profileWrites(); }

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }
    // QtTest calls init and cleanup around each data row too, so a row of a table never starts
    // from the choice or the edited profile of the row before it.
    void init() { m_standin.resetAll(); }
    // A test with a hanging fault leaves its read open after its own assertions; this ends such
    // reads before the next test.
    void cleanup() { m_standin.endHungReads(); }

    // The device's choice wins once made here; a device that has not chosen adopts the profile's.
    void coldStart_data()
    {
        // The values streamed into a row must follow the order and types of these columns. Plain
        // literals such as "kk" are stored as QString, which matches the QFETCH(QString, ...)
        // calls below.
        QTest::addColumn<bool>("onboardingDone");
        QTest::addColumn<QString>("deviceCode");  // the chosen language when the onboarding is done
        QTest::addColumn<QString>("profileCode"); // the stored interface_locale
        QTest::addColumn<QString>("deviceAfter");
        QTest::addColumn<bool>("doneAfter");
        QTest::addColumn<QString>("profileAfter");
        QTest::addColumn<bool>("written");

        QTest::newRow("chosen kk, profile ru") << true << "kk"
                                               << "ru"
                                               << "kk" << true << "kk" << true;
        QTest::newRow("chosen kk, profile kk") << true << "kk"
                                               << "kk"
                                               << "kk" << true << "kk" << false;
        // Padding does not count as a difference: " en " matches the device's en, so nothing is
        // written and the row keeps its spaces.
        QTest::newRow("chosen en, profile padded en") << true << "en"
                                                      << " en "
                                                      << "en" << true << " en " << false;
        QTest::newRow("chosen en, profile none") << true << "en" << kNone << "en" << true << "en" << true;
        QTest::newRow("chosen ru, profile empty") << true << "ru"
                                                  << ""
                                                  << "ru" << true << "ru" << true;
        // A profile language the device would not adopt is still overwritten by the device's
        // choice.
        QTest::newRow("chosen ru, profile de") << true << "ru"
                                               << "de"
                                               << "ru" << true << "ru" << true;
        // The comparison is case-sensitive: RU differs from ru, so the row is rewritten in lower
        // case.
        QTest::newRow("chosen ru, profile RU") << true << "ru"
                                               << "RU"
                                               << "ru" << true << "ru" << true;
        QTest::newRow("not chosen, profile ru") << false << ""
                                                << "ru"
                                                << "ru" << true << "ru" << false;
        QTest::newRow("not chosen, profile kk") << false << ""
                                                << "kk"
                                                << "kk" << true << "kk" << false;
        // Adopting takes the trimmed code: the device ends with en while the row keeps " en ",
        // since adoption writes nothing back.
        QTest::newRow("not chosen, profile padded en") << false << ""
                                                       << " en "
                                                       << "en" << true << " en " << false;
        // A code that cannot be adopted leaves the device as it was: the language stays at ru, the
        // onboarding is still to be done and the row keeps de.
        QTest::newRow("not chosen, profile de") << false << ""
                                                << "de"
                                                << "ru" << false << "de" << false;
        QTest::newRow("not chosen, profile none") << false << "" << kNone << "ru" << false << kNone << false;
        QTest::newRow("not chosen, profile blank") << false << ""
                                                   << "  "
                                                   << "ru" << false << "  " << false;
    }
    void coldStart()
    {
        QFETCH(bool, onboardingDone);
        QFETCH(QString, deviceCode);
        QFETCH(QString, profileCode);
        QFETCH(QString, deviceAfter);
        QFETCH(bool, doneAfter);
        QFETCH(QString, profileAfter);
        QFETCH(bool, written);

        // Choosing comes before signIn. With a member signed in, the choice would be pushed to the
        // profile by itself, and the write check below could no longer tell who wrote.
        if (onboardingDone)
            controller().completeOnboardingWithLocale(deviceCode);
        m_standin.updateRow(kMaria, {{"interface_locale", columnValue(profileCode)}});
        m_standin.signIn(kMaria);

        reconcile(kMaria);
        QCOMPARE(controller().locale(), deviceAfter);
        QCOMPARE(controller().onboardingDone(), doneAfter);
        QCOMPARE(storedLocale(m_standin, kMaria), profileAfter);
        // Checks whether a write happened, not how many; concurrentStartsRunOnce checks the exact
        // count.
        QCOMPARE(localeWrites() > 0, written);
        // The adopted language is stored on the device too.
        if (doneAfter && !onboardingDone) {
            // A second controller over a new store on the same file stands for the next start of
            // the application. It shares no memory with the running controller, so it can know the
            // language only from what was saved.
            locale::AppLocaleController nextRun(std::make_shared<prefs::PreferenceStore>(m_standin.preferencesPath()));
            nextRun.initialize();
            QVERIFY(nextRun.onboardingDone());
            QCOMPARE(nextRun.locale(), deviceAfter);
        }
    }

    // At most once per member and process; sign-out (forgetLocaleSyncUser) or another member
    // makes it run again.
    void oncePerMemberAndRun()
    {
        controller().completeOnboardingWithLocale(QStringLiteral("kk"));
        m_standin.signIn(kMaria);
        m_standin.updateRow(kMaria, {{"interface_locale", "ru"}});
        reconcile(kMaria);
        QCOMPARE(storedLocale(m_standin, kMaria), QStringLiteral("kk"));

        // Setting the row back to ru makes a repeated run visible: the device holds kk, so a
        // second reconciliation would turn the row into kk again.
        m_standin.updateRow(kMaria, {{"interface_locale", "ru"}});
        reconcile(kMaria);
        // The cold-start and after-auth entry points share the memory of the member: a run through
        // one also holds back the other.
        await(syncInterfaceLocaleAfterAuth());
        QCOMPARE(storedLocale(m_standin, kMaria), QStringLiteral("ru"));

        // With the member forgotten, the same call that did nothing above now writes kk over ru.
        forgetLocaleSyncUser();
        await(syncInterfaceLocaleAfterAuth());
        QCOMPARE(storedLocale(m_standin, kMaria), QStringLiteral("kk"));

        // Another member runs without a sign-out in between.
        m_standin.signIn(kAlexey);
        reconcile(kAlexey);
        QCOMPARE(storedLocale(m_standin, kAlexey), QStringLiteral("kk"));
    }

    // Two reconciliations started together for the same member: only the first goes on.
    void concurrentStartsRunOnce()
    {
        // Chosen while signed out: the choice itself writes no profile.
        controller().completeOnboardingWithLocale(QStringLiteral("en"));
        m_standin.signIn(kMaria);
        const std::optional<Profile> profile = await(ProfileRepository().getByAuthUserId(kMaria));
        // Both calls are made before either is awaited. The device has en and the row kk, so each
        // would have a reason to write. A single write means that the first call claims the member
        // before its own write has finished; claiming it afterwards would let the second through.
        auto first = syncInterfaceLocaleAtColdStart(profile);
        auto second = syncInterfaceLocaleAtColdStart(profile);
        // The second is awaited first, so its early return is seen without waiting for the first
        // in the test.
        await(std::move(second));
        await(std::move(first));
        QCOMPARE(localeWrites(), 1);
        QCOMPARE(storedLocale(m_standin, kMaria), QStringLiteral("en"));
    }

    // Without a member or a profile nothing happens, and nobody is remembered.
    void nothingWithoutMemberOrProfile()
    {
        // A usable profile is passed while signed out, so the missing session alone must stop the
        // adoption of kk.
        await(syncInterfaceLocaleAtColdStart(Profile{.id = kMaria, .interfaceLocale = QStringLiteral("kk")}));
        m_standin.signIn(kMaria);
        await(syncInterfaceLocaleAtColdStart(std::nullopt));
        QVERIFY(!controller().onboardingDone());

        // Proves that neither call above used up the member's one run: had kMaria been remembered,
        // this reconciliation would be skipped and the onboarding would stay undone.
        reconcile(kMaria);
        QVERIFY(controller().onboardingDone());
        QCOMPARE(controller().locale(), QStringLiteral("kk"));
    }

    // The device has en and the row kk, so a write is due and meets the fault. An exception
    // leaving the sync would surface at the await; instead the device keeps en and the row keeps
    // kk.
    void failedWriteOfTheDeviceLanguageIsSwallowed()
    {
        controller().completeOnboardingWithLocale(QStringLiteral("en"));
        m_standin.signIn(kMaria);
        const std::optional<Profile> profile = await(ProfileRepository().getByAuthUserId(kMaria));
        standin::Fault f = testing::profilesFault("PATCH");
        f.status = 500;
        m_standin.server().setFault(f);
        await(syncInterfaceLocaleAtColdStart(profile));
        QCOMPARE(controller().locale(), QStringLiteral("en"));
        QCOMPARE(storedLocale(m_standin, kMaria), QStringLiteral("kk"));
    }

    // Goes from signed out to a failed read to a successful one in a single test, because the last
    // step relies on the failure before it: the failed attempt must not mark the member as done,
    // or the retry would adopt nothing.
    void afterAuth()
    {
        // Signed out: nothing is read.
        await(syncInterfaceLocaleAfterAuth());
        QCOMPARE(m_standin.server().requests("GET", QStringLiteral("/supabase/rest/v1/profiles")).size(), 0);

        // A failed read reaches the caller.
        m_standin.signIn(kMaria);
        standin::Fault f = testing::profilesFault("GET");
        f.status = 500;
        const QString faultId = m_standin.server().setFault(f);
        QVERIFY(awaitFailure<BackendQueryError>(syncInterfaceLocaleAfterAuth()));
        QVERIFY(!controller().onboardingDone());

        m_standin.server().removeFault(faultId);
        await(syncInterfaceLocaleAfterAuth());
        QVERIFY(controller().onboardingDone());
        QCOMPARE(controller().locale(), QStringLiteral("kk"));
    }

    // The row starts at kk, so "kk" in the stored column means that nothing was pushed. Unlike the
    // cold start, which accepts a padded profile value, a push refuses " en" instead of trimming
    // it.
    void pushIfSignedIn_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored");
        QTest::newRow("signed in, en") << true << "en"
                                       << "en";
        QTest::newRow("signed in, ru") << true << "ru"
                                       << "ru";
        QTest::newRow("signed in, de") << true << "de"
                                       << "kk";
        QTest::newRow("signed in, padded en") << true << " en"
                                              << "kk";
        QTest::newRow("signed in, empty") << true << ""
                                          << "kk";
        QTest::newRow("signed out, en") << false << "en"
                                        << "kk";
    }
    void pushIfSignedIn()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, code);
        QFETCH(QString, stored);
        if (signedIn)
            m_standin.signIn(kMaria);
        auto &container = app::appContainer();
        state::AsyncValue<std::optional<Profile>> current;
        // The listener writes into current, which is declared before sub and therefore outlives
        // it. Waiting for the first load to end matters: the check at the end is then about a new
        // read and not the first one arriving late.
        const state::Subscription sub = container.listen(
            currentUserProfileProvider, [&current](const auto &v) { current = v; }, state::ListenMode::FireImmediately);
        QTRY_VERIFY(!current.isLoading());

        const LocaleProfileSync sync = container.read(localeProfileSyncProvider);
        // An empty result means that no failure is reported. A refused code and a signed-out
        // caller give the same result as a successful push, so the stored row has to show which
        // one happened.
        QCOMPARE(await(sync.pushIfSignedIn(code)), std::optional<QString>());
        QCOMPARE(storedLocale(m_standin, kMaria), stored);
        QCOMPARE(localeWrites() > 0, stored != QLatin1String("kk"));
        // The new read runs on its own after the push returns, hence the polling. For refused
        // codes the value is already kk and the condition holds at once.
        if (signedIn) // the current profile is read again after a write
            QTRY_VERIFY(!current.isLoading() && current.value() && current.value()->interfaceLocale == stored);
    }

    // A failed push is returned as text and not thrown, and that text carries the server's
    // message. The fault's body therefore contains the words looked for below.
    void pushReportsAFailedWrite()
    {
        m_standin.signIn(kMaria);
        standin::Fault f = testing::profilesFault("PATCH");
        f.status = 500;
        f.body = QByteArray(R"({"code":"42501","message":"permission denied for table profiles"})");
        m_standin.server().setFault(f);
        const std::optional<QString> failure =
            await(app::appContainer().read(localeProfileSyncProvider).pushIfSignedIn(QStringLiteral("en")));
        QVERIFY(failure);
        QVERIFY2(failure->contains(QStringLiteral("permission denied")), qPrintable(*failure));
    }

    // The application's launch steps read the real profile, within their bound.
    void launchReadsTheProfile()
    {
        // Here the launch step fetches the profile by itself, while reconcile passes one in. The
        // adopted kk comes from the row as the fixture sets it up.
        m_standin.signIn(kMaria);
        app::LaunchSteps steps = app::applicationLaunchSteps(m_standin.services());
        await(app::syncLocaleFromProfileIfSignedIn(steps));
        QVERIFY(controller().onboardingDone());
        QCOMPARE(controller().locale(), QStringLiteral("kk"));
    }

    // A read that never answers must not hold up the launch. The bound is cut to 300 ms, and the
    // 5000 ms limit leaves room for a slow machine while still catching a wait that ignores the
    // bound. The step ends without an error, logs the timeout and leaves the language unchosen.
    void launchGivesWayToAHangingRead()
    {
        m_standin.signIn(kMaria);
        standin::Fault f = testing::profilesFault("GET");
        f.hang = true;
        m_standin.server().setFault(f);
        app::LaunchSteps steps = app::applicationLaunchSteps(m_standin.services());
        steps.profileSyncBound = 300ms;
        testing::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        await(app::syncLocaleFromProfileIfSignedIn(steps));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(log.contains(QStringLiteral("[supabase] profile locale sync timeout — продолжаем без сети")));
        QVERIFY(!controller().onboardingDone());
    }

    // The language onboarding's continue writes the choice into the profile (the composition
    // root's wiring of the locale controller's languageChosen).
    void onboardingPushesTheChoice()
    {
        // Signs in before choosing, the reverse of coldStart, because here the push caused by the
        // choice is what is tested.
        m_standin.signIn(kMaria);
        locale::LocaleOnboardingController onboarding(app::appContainer().read(locale::appLocaleControllerProvider));
        onboarding.select(QStringLiteral("en"));
        await(onboarding.submit());
        QCOMPARE(controller().locale(), QStringLiteral("en"));
        // Polled because the write to the row may finish after submit has returned.
        QTRY_COMPARE(storedLocale(m_standin, kMaria), QStringLiteral("en"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included at the end,
// after the class.
VERTA_TEST_CLASS(TstLocaleProfileSync)
#include "tst_locale_profile_sync.moc"
