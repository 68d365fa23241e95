/*
 * Checks how the interface language is normalised, chosen, stored and announced, from plain code
 * helpers up to the onboarding screen. Tests that need the controller build a LocaleFixture first,
 * which puts an empty preference file and a chosen system locale behind the one process-wide
 * controller. Values meant to be found as stored go into the fixture's store before initialize(),
 * and the action under test follows it. Outcomes are read from the controller and often also from
 * the file opened anew, so memory and disk are checked apart. The fixture's destructor resets the
 * shared controller, which keeps one case from leaking into the next.
 */
#include <QtTest>

#include "core/locale/app_locale_controller.h"
#include "core/locale/l10n_singleton.h"
#include "core/locale/locale_onboarding_controller.h"
#include "locale_fixture.h"
#include "platform/errors/errors.h"
#include "test_registry.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <stdexcept>

using namespace verta;
using verta::locale::AppLocaleController;
using verta::testing::LocaleFixture;

// Qt Test runs each slot that has a _data partner once per row. The fixture is a local of the
// slot, so every row starts from a new file and a reset controller.
class TstLocaleController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The canonical form is lower case without region or encoding: "en_US.UTF-8" gives "en".
    void canonicalCodes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("bare") << "kk"
                              << "kk";
        QTest::newRow("region") << "ru_RU"
                                << "ru";
        QTest::newRow("dash region") << "kk-KZ"
                                     << "kk";
        QTest::newRow("upper case") << "EN"
                                    << "en";
        QTest::newRow("encoding suffix") << "en_US.UTF-8"
                                         << "en";
        // Two steps meet here: the region goes and the withdrawn code is replaced by its current
        // one, so "iw_IL" ends as "he".
        QTest::newRow("deprecated Hebrew") << "iw_IL"
                                           << "he";
        QTest::newRow("deprecated Indonesian") << "in"
                                               << "id";
        // Normalising does not judge support. An unknown code passes through unchanged, and the
        // fall back to English belongs to resolveSupportedLanguage().
        QTest::newRow("unknown kept") << "xx"
                                      << "xx";
    }

    void canonicalCodes()
    {
        QFETCH(QString, input);
        QFETCH(QString, canonical);
        QCOMPARE(locale::canonicalLanguageCode(input), canonical);
    }

    // The root view's resolution: first supported language with the same code, else English.
    void resolution_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("ru") << "ru"
                            << "ru";
        QTest::newRow("kk") << "kk"
                            << "kk";
        QTest::newRow("ru with region") << "ru_RU"
                                        << "ru";
        QTest::newRow("German") << "de"
                                << "en";
        // "iw" stands for "he", which is not one of the supported en, ru and kk, so English is the
        // answer.
        QTest::newRow("deprecated Hebrew") << "iw"
                                           << "en";
        // An empty request must still give a usable language, not an empty code.
        QTest::newRow("empty") << ""
                               << "en";
    }

    void resolution()
    {
        QFETCH(QString, requested);
        QFETCH(QString, resolved);
        QCOMPARE(locale::resolveSupportedLanguage(requested), resolved);
    }

    // Each system locale is reduced to its language and then resolved: "en_GB" keeps "en", while
    // "de_DE" has no supported match and falls to "en".
    void systemRule_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("shown");
        QTest::newRow("German") << "de_DE"
                                << "en";
        QTest::newRow("Kazakh") << "kk_KZ"
                                << "kk";
        QTest::newRow("Russian") << "ru_RU"
                                 << "ru";
        QTest::newRow("British English") << "en_GB"
                                         << "en";
        QTest::newRow("deprecated Hebrew subtag") << "iw_IL"
                                                  << "en";
        // The C locale names no human language, so it takes the English fallback as well.
        QTest::newRow("C locale") << "C"
                                  << "en";
    }

    // Before the onboarding the system language counts.
    void systemRule()
    {
        QFETCH(QString, system);
        QFETCH(QString, shown);
        LocaleFixture fixture(system);
        auto &c = fixture.controller();
        // The fixture's store is empty at this point, so onboarding counts as not done and only
        // the system locale can decide the outcome.
        c.initialize();
        QCOMPARE(c.materialLocaleBeforeOnboardingComplete(), shown);
        QCOMPARE(c.shownLanguageCode(), shown);
        QCOMPARE(fixture.texts()->localeName(), shown);
    }

    // The systemRule row for "iw_IL" expects "en", which it would get for any unsupported code.
    // This test pins the step before the fallback, where the system code must already read "he".
    void deprecatedSubtagResolvesThroughCurrentOne()
    {
        LocaleFixture fixture(QStringLiteral("iw_IL"));
        QCOMPARE(fixture.controller().systemLanguageCode(), QStringLiteral("he"));
    }

    // locale and shown are separate values. locale is the stored code, or "ru" without a usable
    // one; shown follows the system until onboarding is done and equals locale afterwards. With
    // nothing stored on a German system, locale is "ru" while shown is "en".
    void initialize_data()
    {
        QTest::addColumn<QVariant>("storedFlag");
        QTest::addColumn<QVariant>("storedCode");
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("onboardingDone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        // An invalid QVariant means the key is absent: the test then writes nothing for it.
        const QVariant none;
        QTest::newRow("nothing stored, German system") << none << none << "de_DE" << false << "ru"
                                                       << "en";
        QTest::newRow("nothing stored, Kazakh system") << none << none << "kk_KZ" << false << "ru"
                                                       << "kk";
        QTest::newRow("stored kk, done") << QVariant(true) << QVariant("kk") << "en_US" << true << "kk"
                                         << "kk";
        // An unsupported stored code falls back to "ru", not to the English used for system
        // languages, and the done flag still holds.
        QTest::newRow("stored de, done") << QVariant(true) << QVariant("de") << "en_US" << true << "ru"
                                         << "ru";
        QTest::newRow("done, no code, English system") << QVariant(true) << none << "en_US" << true << "ru"
                                                       << "ru";
        // Stored codes are not trimmed, so " en " is unusable and "ru" is taken. The account path
        // differs: it accepts a code in blanks.
        QTest::newRow("code with blanks is not a code") << QVariant(true) << QVariant(" en ") << "en_US" << true << "ru"
                                                        << "ru";
        // The stored code is loaded into locale even before onboarding is done, but the Kazakh
        // system still decides what is shown.
        QTest::newRow("stored en, not done") << QVariant(false) << QVariant("en") << "kk_KZ" << false << "en"
                                             << "kk";
        // The text "true" is not a boolean, so onboarding counts as not done. The shown "en"
        // therefore comes from the German system's fallback, not from the stored code.
        QTest::newRow("flag of the wrong type") << QVariant("true") << QVariant("en") << "de_DE" << false << "en"
                                                << "en";
    }

    void initialize()
    {
        QFETCH(QVariant, storedFlag);
        QFETCH(QVariant, storedCode);
        QFETCH(QString, system);
        QFETCH(bool, onboardingDone);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        LocaleFixture fixture(system);
        // The variant's type is tested rather than its value: toBool() on the text "true" also
        // yields true and would hide the wrong-type case. A text flag has to reach the store as
        // text.
        if (storedFlag.typeId() == QMetaType::Bool)
            fixture.store->setBool(locale::kOnboardingDoneKey, storedFlag.toBool());
        else if (storedFlag.isValid())
            fixture.store->setString(locale::kOnboardingDoneKey, storedFlag.toString());
        if (storedCode.isValid())
            fixture.store->setString(locale::kLocaleCodeKey, storedCode.toString());

        auto &c = fixture.controller();
        QVERIFY(!c.isInitialized());
        // The spy is attached before initialize(), because that call itself must notify exactly
        // once.
        QSignalSpy changed(&c, &AppLocaleController::changed);
        c.initialize();
        QCOMPARE(changed.count(), 1);
        QVERIFY(c.isInitialized());
        QCOMPARE(c.onboardingDone(), onboardingDone);
        QCOMPARE(c.locale(), locale);
        QCOMPARE(c.shownLanguageCode(), shown);
    }

    void completeOnboardingStoresBothThenNotifies_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored");
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("kk") << "kk"
                            << "kk";
        QTest::newRow("ru with region") << "ru_RU"
                                        << "ru";
    }

    // The order matters to listeners: whoever reacts to changed must already find both the code
    // and the flag on disk.
    void completeOnboardingStoresBothThenNotifies()
    {
        QFETCH(QString, code);
        QFETCH(QString, stored);
        LocaleFixture fixture(QStringLiteral("de_DE"));
        auto &c = fixture.controller();
        c.initialize();
        QStringList seenAtNotification;
        connect(&c, &AppLocaleController::changed, this, [&] {
            const auto store = fixture.reopened();
            seenAtNotification << store.getString(locale::kLocaleCodeKey).value_or(QStringLiteral("<none>"))
                               << (store.getBool(locale::kOnboardingDoneKey).value_or(false) ? "done" : "not done");
        });
        c.completeOnboardingWithLocale(code);
        // The handler holds references to locals, while the controller and the test object both
        // outlive this function. Left connected, it would run on dead variables at a later
        // notification.
        disconnect(&c, nullptr, this, nullptr);
        // Comparing the whole list also proves a single notification, since a second one would
        // append two more entries.
        QCOMPARE(seenAtNotification, (QStringList{stored, QStringLiteral("done")}));
        QVERIFY(c.onboardingDone());
        QCOMPARE(c.locale(), stored);
        QCOMPARE(c.shownLanguageCode(), stored);

        // The next run reads the same.
        AppLocaleController nextRun(std::make_shared<prefs::PreferenceStore>(fixture.reopened().filePath()),
                                    [] { return QLocale(QStringLiteral("de_DE")); });
        // This is a separate controller over its own store on the same path, so what it reports
        // can only have come from the file.
        nextRun.initialize();
        QCOMPARE(nextRun.locale(), stored);
        QVERIFY(nextRun.onboardingDone());
    }

    void completeOnboardingRefusesOtherLanguages()
    {
        LocaleFixture fixture;
        auto &c = fixture.controller();
        c.initialize();
        QSignalSpy changed(&c, &AppLocaleController::changed);
        // An explicit choice of an unsupported language throws instead of quietly becoming
        // English.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, c.completeOnboardingWithLocale(QStringLiteral("de")));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!c.onboardingDone());
        // The key's absence from the file shows that the refusal comes before any write.
        QVERIFY(!fixture.reopened().containsKey(locale::kLocaleCodeKey));
    }

    // A store that cannot be written: the error reaches the caller, nothing changes or notifies.
    void failedWriteLeavesStateAsItWas()
    {
        // An English system makes shown "en" while locale stays at its default "ru". Both differ
        // from the attempted "kk", so a partial change to either would be noticed.
        LocaleFixture fixture(QStringLiteral("en_US"));
        auto &c = fixture.controller();
        c.initialize();
        // Writes are broken only after initialize(), so loading is not what fails.
        fixture.breakWrites();
        QSignalSpy changed(&c, &AppLocaleController::changed);
        QVERIFY_THROWS_EXCEPTION(AppException, c.completeOnboardingWithLocale(QStringLiteral("kk")));
        QVERIFY_THROWS_EXCEPTION(AppException, c.applyStoredLocaleFromAccount(QStringLiteral("kk")));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!c.onboardingDone());
        QCOMPARE(c.locale(), QStringLiteral("ru"));
        QCOMPARE(c.shownLanguageCode(), QStringLiteral("en"));
    }

    // The account's code is trimmed and must then match a supported code exactly. "KK" and "kk_KZ"
    // are refused here, although completeOnboardingWithLocale() accepts "ru_RU". A refusal is
    // silent: no exception and no signal.
    void applyFromAccount_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("locale");
        QTest::newRow("kk in blanks") << "  kk \t" << true << "kk";
        QTest::newRow("en") << "en" << true << "en";
        QTest::newRow("German") << "de" << false << "ru";
        QTest::newRow("empty") << "" << false << "ru";
        QTest::newRow("upper case") << "KK" << false << "ru";
        QTest::newRow("with region") << "kk_KZ" << false << "ru";
    }

    void applyFromAccount()
    {
        QFETCH(QString, code);
        QFETCH(bool, applied);
        QFETCH(QString, locale);
        LocaleFixture fixture(QStringLiteral("de_DE"));
        auto &c = fixture.controller();
        c.initialize();
        QSignalSpy changed(&c, &AppLocaleController::changed);
        c.applyStoredLocaleFromAccount(code);
        QCOMPARE(changed.count(), applied ? 1 : 0);
        QCOMPARE(c.onboardingDone(), applied);
        QCOMPARE(c.locale(), locale);
        const auto store = fixture.reopened();
        // Both keys are written or neither is. A refused code must not leave the flag behind, as
        // that would end onboarding without a language.
        QCOMPARE(store.containsKey(locale::kLocaleCodeKey), applied);
        QCOMPARE(store.containsKey(locale::kOnboardingDoneKey), applied);
        if (applied) {
            QCOMPARE(store.getString(locale::kLocaleCodeKey).value(), locale);
            QCOMPARE(store.getBool(locale::kOnboardingDoneKey).value(), true);
        }
    }

    // After the choice the stored language counts, whatever the system says.
    void shownLanguageAfterChoiceIgnoresSystem()
    {
        LocaleFixture fixture(QStringLiteral("kk_KZ"));
        auto &c = fixture.controller();
        c.initialize();
        QCOMPARE(c.shownLanguageCode(), QStringLiteral("kk"));
        c.completeOnboardingWithLocale(QStringLiteral("en"));
        // Russian differs from both the first system language and the chosen one, so following the
        // system by mistake could not pass unseen.
        fixture.setSystemLocale(QStringLiteral("ru_RU"));
        c.notifySystemLocaleChanged();
        QCOMPARE(c.shownLanguageCode(), QStringLiteral("en"));
    }

    // The QML texts switch when the shown language changes, and only then.
    void textsFollowShownLanguage()
    {
        LocaleFixture fixture(QStringLiteral("de_DE"));
        auto &c = fixture.controller();
        c.initialize();
        auto *texts = fixture.texts();
        QCOMPARE(texts->property("localeOnboardingContinue").toString(), QStringLiteral("Continue"));
        QSignalSpy changed(texts, &l10n::L10n::changed);

        fixture.setSystemLocale(QStringLiteral("kk_KZ"));
        c.notifySystemLocaleChanged();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(texts->property("localeOnboardingContinue").toString(), QStringLiteral("Жалғастыру"));

        c.completeOnboardingWithLocale(QStringLiteral("kk")); // same language shown: no switch
        QCOMPARE(changed.count(), 1);
        c.completeOnboardingWithLocale(QStringLiteral("ru"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(texts->property("homeTitle").toString(), QStringLiteral("Главная"));
    }

    void onboardingStartsAtSystemLanguage_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("title");
        QTest::newRow("German") << "de_DE"
                                << "en"
                                << "Choose interface language";
        QTest::newRow("Kazakh") << "kk_KZ"
                                << "kk"
                                << "Интерфейс тілін таңдаңыз";
        QTest::newRow("Russian") << "ru_RU"
                                 << "ru"
                                 << "Выберите язык интерфейса";
    }

    void onboardingStartsAtSystemLanguage()
    {
        QFETCH(QString, system);
        QFETCH(QString, marked);
        QFETCH(QString, title);
        LocaleFixture fixture(system);
        fixture.controller().initialize();
        locale::LocaleOnboardingController screen;
        QCOMPARE(screen.selectedCode(), marked);
        QCOMPARE(screen.title(), title);
        QVariantList codes;
        // The options keep one fixed order, whichever of them is marked.
        for (const QVariant &option : screen.options())
            codes << option.toMap().value(QStringLiteral("code"));
        QCOMPARE(codes, (QVariantList{"en", "ru", "kk"}));
    }

    // Marking another option does not change the screen's texts; other codes are ignored.
    void markingKeepsTexts()
    {
        LocaleFixture fixture(QStringLiteral("de_DE"));
        fixture.controller().initialize();
        locale::LocaleOnboardingController screen;
        QSignalSpy texts(&screen, &locale::LocaleOnboardingController::textsChanged);
        screen.select(QStringLiteral("kk"));
        QCOMPARE(screen.selectedCode(), QStringLiteral("kk"));
        // An unsupported code leaves the mark on "kk"; it does not reset it to the system's "en".
        screen.select(QStringLiteral("de"));
        QCOMPARE(screen.selectedCode(), QStringLiteral("kk"));
        QCOMPARE(texts.count(), 0);
        QCOMPARE(screen.continueLabel(), QStringLiteral("Continue"));
        QCOMPARE(screen.hint(), QStringLiteral("You can change this later in Settings."));
    }

    // Continue stores the marked language, then tells the choice (languageChosen), once.
    void continueStoresThenTellsTheChoice()
    {
        LocaleFixture fixture(QStringLiteral("de_DE"));
        fixture.controller().initialize();
        QStringList chosen;
        QObject::connect(&fixture.controller(), &locale::AppLocaleController::languageChosen, &fixture.controller(),
                         [&](const QString &code) {
                             // Each entry joins the announced code with the one on disk. "kk/kk"
                             // means the write came first; "kk/" would mean the signal did.
                             chosen << code + QLatin1Char('/')
                                           + fixture.reopened().getString(locale::kLocaleCodeKey).value_or("");
                         });
        locale::LocaleOnboardingController screen;
        QSignalSpy completed(&screen, &locale::LocaleOnboardingController::completed);
        QSignalSpy failed(&screen, &locale::LocaleOnboardingController::failed);
        screen.select(QStringLiteral("kk"));
        // Waits for the coroutine to finish, so the counts below are final.
        QCoro::waitFor(screen.submit());

        QCOMPARE(chosen, QStringList{QStringLiteral("kk/kk")});
        QCOMPARE(completed.count(), 1);
        QCOMPARE(failed.count(), 0);
        QVERIFY(fixture.controller().onboardingDone());
        QCOMPARE(fixture.controller().locale(), QStringLiteral("kk"));
        // The screen's texts stay in the system language.
        QCOMPARE(screen.title(), QStringLiteral("Choose interface language"));
        // A language taken over from the profile is no choice made here.
        fixture.controller().applyStoredLocaleFromAccount(QStringLiteral("en"));
        // applyStoredLocaleFromAccount() changes the language without emitting languageChosen, so
        // the list still has its one entry.
        QCOMPARE(chosen.size(), 1);
    }

    // A German system with nothing stored: Continue with the preselected option stores "en".
    void continueWithPreselectedEnglish()
    {
        LocaleFixture fixture(QStringLiteral("de_DE"));
        fixture.controller().initialize();
        locale::LocaleOnboardingController screen;
        QCoro::waitFor(screen.submit());
        const auto store = fixture.reopened();
        // The marked option has to be stored, not the controller's default locale, which is "ru"
        // at this point.
        QCOMPARE(store.getString(locale::kLocaleCodeKey).value_or(QString()), QStringLiteral("en"));
        QCOMPARE(store.getBool(locale::kOnboardingDoneKey).value_or(false), true);
    }

    void continueFailureLeavesScreenAsItWas()
    {
        LocaleFixture fixture(QStringLiteral("ru_RU"));
        fixture.controller().initialize();
        fixture.breakWrites();
        QSignalSpy chosen(&fixture.controller(), &locale::AppLocaleController::languageChosen);
        testing::LogCapture log;
        locale::LocaleOnboardingController screen;
        QSignalSpy failed(&screen, &locale::LocaleOnboardingController::failed);
        QSignalSpy completed(&screen, &locale::LocaleOnboardingController::completed);
        screen.select(QStringLiteral("en"));
        // Nothing waits after this call, so the failure has to be reported by the time it returns.
        screen.continueOnboarding();

        QCOMPARE(failed.count(), 1);
        // The message is in Russian, the system language, although English is marked: marking does
        // not switch the screen's texts.
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Не удалось сохранить настройки"));
        QCOMPARE(completed.count(), 0);
        QCOMPARE(chosen.count(), 0);
        QVERIFY(!fixture.controller().onboardingDone());
        // The mark survives the failure, so the user can try again without choosing anew.
        QCOMPARE(screen.selectedCode(), QStringLiteral("en"));
        QVERIFY(log.contains(QStringLiteral("[locale] language choice not stored: ")));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file,
// not in a header.
VERTA_TEST_CLASS(TstLocaleController)
#include "tst_locale_controller.moc"
