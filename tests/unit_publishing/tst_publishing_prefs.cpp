/*
 * Drives the publishing switches and the flags derived from them through a state container over a
 * preference file in a temporary folder. The real profile read is replaced by a coroutine that
 * follows a script held in another provider, so a test picks a loading, failed or settled profile
 * and can change it midway. init() makes the folder and store, a test then builds its container on
 * top, and cleanup() releases waiting reads before the container, store and folder go in that
 * order. A pointer at file scope links the coroutine to the gate owned by the fixture.
 */
#include <QtTest>

#include "features/profile/data/profile_providers.h"
#include "features/publishing/data/publishing_providers.h"
#include "features/publishing/data/publishing_rights.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"

#include "await_task.h"
#include "test_registry.h"

#include <QCoroSignal>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::publishing;
using profile::Profile;
using testing::await;

namespace {

// Stands in for a profile read that has not answered yet: the read waits until the gate opens.
class Gate : public QObject {
    Q_OBJECT
public:
    // Resumes the reads waiting at this moment. The gate does not remember being opened, so a read
    // that starts waiting later needs another call.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// What the profile provider does in a test: still loading, failed, or a value (none = no profile).
struct ProfileScript {
    // Loading is the default, so a script nobody has set leaves the profile unanswered.
    enum Kind { Loading, Failed, Data } kind = Loading;
    // A Loading read returns this too once the gate opens; only Failed ignores it.
    std::optional<Profile> row;
    bool operator==(const ProfileScript &) const = default;
};

// scriptedProfile() watches this provider, so setting another script makes the profile provider
// read again.
const state::StateProvider<ProfileScript> profileScriptProvider{QStringLiteral("profileScriptProvider"),
                                                                ProfileScript{}};

// scriptedProfile() is a free function without access to the fixture, so it finds the gate here.
// init() sets the pointer and cleanup() clears it.
Gate *g_gate = nullptr;

// Takes the place of the real profile read: throws for Failed, suspends on the gate for Loading,
// and completes with the row at once for Data.
QCoro::Task<std::optional<Profile>> scriptedProfile(state::Ref ref)
{
    // A copy taken before any suspension, so a resumed read goes on with the script it started
    // with, even if setProfile() has replaced it since.
    const ProfileScript script = ref.watch(profileScriptProvider);
    if (script.kind == ProfileScript::Failed)
        throw AppException(QStringLiteral("Профиль не загрузился"));
    if (script.kind == ProfileScript::Loading) {
        Gate *gate = g_gate;
        auto waiting = qCoro(gate, &Gate::opened);
        // The signal carries no value, so this is only a pause; the row is returned afterwards.
        co_await std::move(waiting);
    }
    co_return script.row;
}

// The id is the same for each member, so two profiles differ only in role and author flag.
Profile member(const QString &role, bool author)
{
    return Profile{.id = QStringLiteral("5e0c1a00-0000-4000-8000-00000000000a"), .role = role, .isAuthor = author};
}

// Turns a table's "who" into a script. Four words are special and any other text becomes the role
// of a non-author: "moderator" gives Data with that role and isAuthor false. A misspelt special
// word therefore raises no error here, it just becomes a role.
ProfileScript scriptFor(const QString &who)
{
    if (who == QLatin1String("loading"))
        return {ProfileScript::Loading, std::nullopt};
    if (who == QLatin1String("failed"))
        return {ProfileScript::Failed, std::nullopt};
    if (who == QLatin1String("signed out"))
        return {ProfileScript::Data, std::nullopt};
    // The author has the ordinary "user" role, so whatever rights this member gets come from the
    // author flag alone.
    if (who == QLatin1String("author"))
        return {ProfileScript::Data, member(QStringLiteral("user"), true)};
    return {ProfileScript::Data, member(who, false)}; // a role: "user", "admin", "super_admin", ...
}

} // namespace

// The publishing preferences over a real preference file, and the flags derived from them for
// every kind of member.
class TstPublishingPrefs : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Handed to the container by makeContainer(). A test that needs another store, for a new
    // launch or an unwritable path, replaces it before that call.
    std::shared_ptr<prefs::PreferenceStore> m_store;
    // Empty until a test calls makeContainer(); the helpers below dereference it without a check.
    std::unique_ptr<state::ProviderContainer> m_container;
    Gate m_gate;

    QString prefsPath() const { return m_dir->filePath(QStringLiteral("prefs.json")); }

    // Builds a container with three overrides: the scripted read, its starting script and the
    // preference store. Without storeState the current m_store is supplied; with it, the given
    // loading or error state stands in the store's place.
    state::ProviderContainer &
    makeContainer(ProfileScript script,
                  std::optional<state::AsyncValue<std::shared_ptr<prefs::PreferenceStore>>> storeState = std::nullopt)
    {
        std::vector<state::Override> overrides{profile::currentUserProfileProvider.overrideWith(&scriptedProfile),
                                               profileScriptProvider.overrideWithValue(script),
                                               storeState
                                                   ? prefs::sharedPreferencesProvider.overrideWithValue(*storeState)
                                                   : prefs::sharedPreferencesProvider.overrideWithValue(m_store)};
        // A former container is destroyed by this assignment, so a reference returned by an
        // earlier call must not be used after it.
        m_container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        return *m_container;
    }

    // The notifier is looked up on each call, so it belongs to the current container even after a
    // second makeContainer().
    std::shared_ptr<PublishingPrefsController> controller()
    {
        return m_container->notifier(publishingPrefsControllerProvider);
    }

    // Waits until the controller has loaded. Some tests drop the result and call this only to have
    // settled preferences before they go on.
    PublishingPrefs loadedPrefs() { return await(m_container->readFuture(publishingPrefsControllerProvider)); }

    // The new read finishes later than this call, so tests poll for its effects.
    void setProfile(ProfileScript script) { m_container->notifier(profileScriptProvider)->set(std::move(script)); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no two rows share a
    // preference file.
    void init()
    {
        g_gate = &m_gate;
        m_dir = std::make_unique<QTemporaryDir>();
        // When this check fails Qt Test does not run the test function, so no test works without
        // its folder.
        QVERIFY(m_dir->isValid());
        m_store = std::make_shared<prefs::PreferenceStore>(prefsPath());
    }

    void cleanup()
    {
        // Profile reads still waiting finish now (the signal resumes them through a queued call),
        // before their container goes; their results are dropped.
        m_gate.open();
        QCoreApplication::sendPostedEvents();
        // The container goes before the store it uses, and the store before the folder that holds
        // its file.
        m_container.reset();
        m_store.reset();
        m_dir.reset();
        g_gate = nullptr;
    }

    // A device that never stored anything: menu items off, banner on, sound on, no signature.
    void freshInstallationDefaults()
    {
        const PublishingPrefsRepository repo(m_store);
        // The braces list menu items, reminder banner and notification sound, in that order.
        QCOMPARE(repo.load(), (PublishingPrefs{false, true, true}));
        QCOMPARE(repo.loadNewsFeedLastSeenSignature(), std::optional<QString>());

        makeContainer(scriptFor(QStringLiteral("user")));
        QCOMPARE(loadedPrefs(), (PublishingPrefs{false, true, true}));
        QVERIFY(!m_container->read(showPublishingEntryPointsProvider));
        QVERIFY(!QFile::exists(prefsPath())); // reading wrote nothing
    }

    // Each setter writes its own key, publishes all three at once, and survives a new launch.
    void settersWriteTheirKeysAndPublish()
    {
        makeContainer(scriptFor(QStringLiteral("user")));
        // The result is dropped; the call makes sure the first setter starts from loaded
        // preferences.
        loadedPrefs();
        await(controller()->setNewsNotificationSoundEnabled(false));
        // From {false, true, true}, turning the sound off changes the third field only. The state
        // is read without waiting, so it has to be published by the time the setter's task ends.
        QCOMPARE(m_container->read(publishingPrefsControllerProvider).value(), (PublishingPrefs{false, true, false}));
        await(controller()->setNewsReminderBannerEnabled(false));
        await(controller()->setShowPublishingMenuItems(true));
        QCOMPARE(m_container->read(publishingPrefsControllerProvider).value(), (PublishingPrefs{true, false, false}));

        // A second store over the same file sees what reached the disk, not what m_store holds in
        // memory.
        const prefs::PreferenceStore reopened(prefsPath());
        // The key names are written out because saved files depend on them: under a renamed key a
        // member's earlier choice would no longer be found.
        QCOMPARE(reopened.getBool(QStringLiteral("publishing_show_menu_items_v1")), std::optional<bool>(true));
        QCOMPARE(reopened.getBool(QStringLiteral("news_reminder_banner_v1")), std::optional<bool>(false));
        QCOMPARE(reopened.getBool(QStringLiteral("news_notification_sound_v1")), std::optional<bool>(false));

        // A new store and a new container over the same file stand for the next launch.
        m_store = std::make_shared<prefs::PreferenceStore>(prefsPath());
        makeContainer(scriptFor(QStringLiteral("user")));
        QCOMPARE(loadedPrefs(), (PublishingPrefs{true, false, false}));
    }

    // The last seen signature is kept trimmed; a blank one counts as none.
    void lastSeenSignature_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<std::optional<QString>>("loaded");
        QTest::newRow("plain") << QStringLiteral("1,2,3") << std::optional<QString>(QStringLiteral("1,2,3"));
        // Tabs and line breaks are trimmed like spaces.
        QTest::newRow("surrounding blanks")
            << QStringLiteral("  \t7,8 \n") << std::optional<QString>(QStringLiteral("7,8"));
        QTest::newRow("blank") << QStringLiteral("   ") << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
    }
    void lastSeenSignature()
    {
        QFETCH(QString, saved);
        QFETCH(std::optional<QString>, loaded);
        const PublishingPrefsRepository repo(m_store);
        await(repo.saveNewsFeedLastSeenSignature(saved));
        // The raw key holds the trimmed text even for a blank one: three spaces are stored as an
        // empty text, and it is loading that turns this into none.
        QCOMPARE(prefs::PreferenceStore(prefsPath()).getString(QStringLiteral("news_feed_last_seen_sig_v1")),
                 std::optional<QString>(saved.trimmed()));
        QCOMPARE(repo.loadNewsFeedLastSeenSignature(), loaded);

        // Written untrimmed by somebody else, it still loads trimmed (or as none).
        m_store->setString(QStringLiteral("news_feed_last_seen_sig_v1"),
                           QStringLiteral(" ") + saved + QStringLiteral(" "));
        // In the "plain" row the store now holds " 1,2,3 ", which loads as "1,2,3"; in the "blank"
        // and "empty" rows it holds only spaces, which load as none.
        QCOMPARE(repo.loadNewsFeedLastSeenSignature(), loaded);
    }

    // Who sees the entry points, who may change the switch, and who may edit an item.
    void flagsByMember_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("entryPoints");
        QTest::addColumn<bool>("toggleable");
        QTest::addColumn<bool>("canManage");

        // Authors, admins and super_admins see the entry points whatever the switch says, may
        // edit, and are not offered the switch. For the others the entry points follow the switch,
        // which they may change: "user" with the switch on gives true, true, false.
        QTest::newRow("member, switch off") << "user" << false << false << true << false;
        QTest::newRow("member, switch on") << "user" << true << true << true << false;
        QTest::newRow("author, switch off") << "author" << false << true << false << true;
        QTest::newRow("author, switch on") << "author" << true << true << false << true;
        QTest::newRow("admin, switch off") << "admin" << false << true << false << true;
        QTest::newRow("super_admin, switch off") << "super_admin" << false << true << false << true;
        // A role other than admin and super_admin brings no rights, even one that sounds
        // privileged.
        QTest::newRow("other role, switch off") << "moderator" << false << false << true << false;
        QTest::newRow("signed out, switch off") << "signed out" << false << false << true << false;
        QTest::newRow("signed out, switch on") << "signed out" << true << true << true << false;
        // A profile that is still loading or has failed gives the same flags as being signed out.
        QTest::newRow("profile loading, switch off") << "loading" << false << false << true << false;
        QTest::newRow("profile loading, switch on") << "loading" << true << true << true << false;
        QTest::newRow("profile failed, switch off") << "failed" << false << false << true << false;
        QTest::newRow("profile failed, switch on") << "failed" << true << true << true << false;
    }
    void flagsByMember()
    {
        QFETCH(QString, who);
        QFETCH(bool, switchOn);
        QFETCH(bool, entryPoints);
        QFETCH(bool, toggleable);
        QFETCH(bool, canManage);

        // Written before the container exists, so the controller's first load already finds the
        // switch in place.
        m_store->setBool(QStringLiteral("publishing_show_menu_items_v1"), switchOn);
        makeContainer(scriptFor(who));
        // The screens' store, taken before anything has loaded, comes to the same flags.
        const std::shared_ptr<PublishingRights> rights = m_container->read(publishingRightsProvider);
        loadedPrefs();
        m_container->read(showPublishingEntryPointsProvider); // keeps the profile alive
        const ProfileScript script = scriptFor(who);
        // A loading profile does not settle until cleanup() opens the gate, so waiting for it here
        // would run into the timeout.
        if (script.kind != ProfileScript::Loading) {
            // Let the profile settle (a failure is its settled state).
            state::AsyncValue<std::optional<Profile>> profile;
            // The comma expression reads the provider again at each poll; with the read outside
            // the macro, the same old value would be tested until the timeout.
            QTRY_VERIFY((profile = m_container->read(profile::currentUserProfileProvider), !profile.isLoading()));
        }

        QCOMPARE(m_container->read(showPublishingEntryPointsProvider), entryPoints);
        QCOMPARE(m_container->read(publishingMenuItemsUserToggleableProvider), toggleable);
        // The providers above must be right at once, while this object, created before the
        // preferences loaded, is given time to catch up.
        QTRY_COMPARE(rights->entryPointsShown(), entryPoints);
        QTRY_COMPARE(rights->menuItemsToggleable(), toggleable);
        // The same object has to come back: whoever took it early must see its flags change in
        // place, not hold a replaced copy.
        QCOMPARE(m_container->read(publishingRightsProvider), rights);
        // In the loading rows this completes with false while the profile is still held at the
        // gate, so the permission does not wait for the profile.
        QCOMPARE(await(m_container->readFuture(canManageNewsProvider(QStringLiteral("42")))), canManage);
        QCOMPARE(await(m_container->readFuture(canManageEventProvider(QStringLiteral("e-7")))), canManage);
    }

    // Without the preferences (still opening, or the store failed) only the role counts.
    void entryPointsWithoutPreferences_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("entryPoints");
        QTest::newRow("store opening, member") << false << "user" << false;
        QTest::newRow("store failed, member") << true << "user" << false;
        QTest::newRow("store failed, author") << true << "author" << true;
        QTest::newRow("store opening, admin") << false << "admin" << true;
    }
    void entryPointsWithoutPreferences()
    {
        QFETCH(bool, storeFails);
        QFETCH(QString, who);
        QFETCH(bool, entryPoints);
        using StoreState = state::AsyncValue<std::shared_ptr<prefs::PreferenceStore>>;
        // The state is handed to the container directly, so m_store plays no part in this test.
        const StoreState storeState = storeFails ? StoreState::error(std::make_exception_ptr(
                                          AppException(QStringLiteral("Хранилище настроек недоступно"))))
                                                 : StoreState::loading();
        makeContainer(scriptFor(who), storeState);
        QTest::qWait(0); // one turn of the event loop: what the container posted at once has run
        const auto prefsState = m_container->read(publishingPrefsControllerProvider);
        // A store error arrives in the controller's state as an error; a store still opening
        // leaves neither error nor value.
        QCOMPARE(prefsState.hasError(), storeFails);
        QVERIFY(!prefsState.hasValue());
        QCOMPARE(m_container->read(showPublishingEntryPointsProvider), entryPoints);
        // With the switch out of play, seeing the entry points and being allowed to edit come down
        // to the same right, so one column serves both checks.
        QCOMPARE(await(m_container->readFuture(canManageNewsProvider(QStringLiteral("1")))), entryPoints);
    }

    // Turning the switch on for an ordinary member shows the entry points as soon as the setter
    // finishes: its new state is data at once, never a reload.
    void switchingOnShowsEntryPointsAtOnce()
    {
        makeContainer(scriptFor(QStringLiteral("user")));
        const std::shared_ptr<PublishingRights> rights = m_container->read(publishingRightsProvider);
        // Attached before the preferences load, so a signal sent during loading would spoil the
        // count of 1 below.
        QSignalSpy rightsChanged(rights.get(), &PublishingRights::changed);
        // Declared before the subscription and so destroyed after it: the callback refers to this
        // list.
        QList<bool> seen;
        // FireImmediately reports the current value on registration, which gives the first false
        // in the sequence checked at the end.
        const state::Subscription sub = m_container->listen(
            showPublishingEntryPointsProvider, [&seen](bool shown) { seen.append(shown); },
            state::ListenMode::FireImmediately);
        loadedPrefs();
        // The profile settles before the switch moves, so the later changes in the list come from
        // the switch alone.
        QTRY_VERIFY(!m_container->read(profile::currentUserProfileProvider).isLoading());

        await(controller()->setShowPublishingMenuItems(true));
        const auto state = m_container->read(publishingPrefsControllerProvider);
        // Read straight after the await, without polling, so a reload started by the setter would
        // show here as loading.
        QVERIFY(!state.isLoading());
        QVERIFY(state.value().showPublishingMenuItems);
        QCOMPARE(seen.last(), true);
        QVERIFY(m_container->read(showPublishingEntryPointsProvider));
        QVERIFY(m_container->read(publishingMenuItemsUserToggleableProvider));

        QVERIFY(rights->entryPointsShown());
        // One signal for each visible change: switching on makes 1, switching off makes 2. A
        // signal without a changed flag would break the count.
        QCOMPARE(rightsChanged.size(), 1);

        await(controller()->setShowPublishingMenuItems(false));
        QCOMPARE(seen, (QList<bool>{false, true, false})); // no flicker in between
        QVERIFY(!rights->entryPointsShown());
        QCOMPARE(rightsChanged.size(), 2);
    }

    // A write that cannot reach the disk fails the setter and leaves the state as it was.
    void failingWriteKeepsTheState()
    {
        // A plain file takes the name that the preference path below uses as a folder, so nothing
        // can be created under it.
        QFile blocker(m_dir->filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_store = std::make_shared<prefs::PreferenceStore>(m_dir->filePath(QStringLiteral("not-a-folder/prefs.json")));
        makeContainer(scriptFor(QStringLiteral("user")));
        // Reading from such a path still works and gives the defaults; it is writing that fails.
        QCOMPARE(loadedPrefs(), (PublishingPrefs{false, true, true}));

        const auto failure = testing::awaitFailure<AppException>(controller()->setShowPublishingMenuItems(true));
        QVERIFY(failure.has_value());
        const auto state = m_container->read(publishingPrefsControllerProvider);
        QVERIFY(!state.isLoading());
        QVERIFY(!state.hasError());
        // The rejected true must not stay in the state, or the switch would look on now and be off
        // at the next launch.
        QCOMPARE(state.value(), (PublishingPrefs{false, true, true}));
        QVERIFY(!m_container->read(showPublishingEntryPointsProvider));

        // The repository's own save reports a failed write in the same way, with no controller in
        // between.
        const auto saving = testing::awaitFailure<AppException>(
            PublishingPrefsRepository(m_store).saveNewsFeedLastSeenSignature(QStringLiteral("1,2")));
        QVERIFY(saving.has_value());
    }

    // An author whose profile has not arrived yet gets no edit action; it appears with the
    // profile, and goes again when the member turns out to be no author after a new read.
    void editPermissionFollowsTheProfile()
    {
        makeContainer(scriptFor(QStringLiteral("loading")));
        loadedPrefs();
        const auto canManage = canManageNewsProvider(QStringLiteral("42"));
        QList<bool> seen;
        const state::Subscription sub = m_container->listen(
            canManage,
            [&seen](const state::AsyncValue<bool> &v) {
                // Loading states are skipped, including those that still carry the previous value
                // during a new read, so the list holds settled answers only.
                if (v.hasValue() && !v.isLoading())
                    seen.append(v.value());
            },
            state::ListenMode::FireImmediately);
        // The profile is still waiting at the gate, yet the permission settles on false, and does
        // so once.
        QTRY_COMPARE(seen, QList<bool>{false});
        QVERIFY(m_container->read(publishingMenuItemsUserToggleableProvider));

        setProfile(scriptFor(QStringLiteral("author")));
        // The list already has an entry, so last() is valid while the new read is still on its
        // way.
        QTRY_COMPARE(seen.last(), true);
        // The switch is still off, so it is the author flag that shows the entry points and
        // withdraws the switch.
        QVERIFY(m_container->read(showPublishingEntryPointsProvider));
        QVERIFY(!m_container->read(publishingMenuItemsUserToggleableProvider));

        // The id stays the same and only the author flag goes, so the loss of rights cannot come
        // from a change of member.
        setProfile(scriptFor(QStringLiteral("user")));
        QTRY_COMPARE(seen.last(), false);
        QVERIFY(!m_container->read(showPublishingEntryPointsProvider));
        QVERIFY(m_container->read(publishingMenuItemsUserToggleableProvider));
    }
};

// The .moc include that follows is needed because Q_OBJECT classes are declared in this source
// file; without it their meta-object code would be missing at link time.
VERTA_TEST_CLASS(TstPublishingPrefs)
#include "tst_publishing_prefs.moc"
