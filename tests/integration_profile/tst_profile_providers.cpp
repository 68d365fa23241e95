/*
 * Checks how profiles are read through the providers: the plain current profile, which passes a
 * failure on, and the cabinet profile, which saves a snapshot when online and falls back to it
 * when the back end fails or stays silent. Each test has its own provider container with a short
 * read bound, but that container shares the application's preference store, so a snapshot planted
 * by a helper is the one the provider finds. Providers keep their result, so a test that changes
 * the session, a fault or the snapshot after a read invalidates the provider before reading again.
 * The later tests look at the files on disk to see that identity-document fields do not stay
 * there.
 */
#include <QtTest>

#include "platform/state/app_container.h"
#include "await_task.h"
#include "core/cache/cache_folder.h"
#include "core/cache/profile_snapshot_cache.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/data/profile_snapshots.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "profile_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

using namespace verta;
using namespace verta::profile;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;
using testing::kAlexey;
using testing::kMaria;
using testing::kSergey;

namespace {
// Replaces the cabinet's read bound in the test container, and is also the basis of the lower time
// limit in cabinetProfileFallback.
constexpr auto kBound = 300ms;

// Returns whatever the task threw, or nullptr if it succeeded, for tests in which the type of the
// failure depends on the row. A TaskTimeout is passed on: it means the test's own waiting gave up,
// and taking it for the expected failure would let a provider that never ends pass.
std::exception_ptr failureOf(QCoro::Task<Profile> task)
{
    try {
        testing::await(std::move(task));
    } catch (const testing::TaskTimeout &) {
        throw;
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The snapshot keeps the row form: compare profiles by it (an unset permission map reads back as
// an empty one).
bool sameRow(const Profile &a, const Profile &b)
{
    return a.toJson() == b.toJson();
}

// The running application's preference store (the fixture's).
std::shared_ptr<prefs::PreferenceStore> preferences()
{
    return app::appContainer().read(prefs::preferenceStoreProvider);
}

// A new object on each call is enough, as what it saves and loads lives in the shared store.
ProfileSnapshots snapshots()
{
    return ProfileSnapshots(preferences());
}

// The row form of a profile without its identity-document fields.
QJsonObject withoutIdentityDocuments(const Profile &p)
{
    // Removes the keys themselves and not just their values, so a profile with documents and one
    // without compare equal if the other fields agree.
    QJsonObject row = p.toJson();
    for (const QString &key : cache::ProfileSnapshotCache::identityDocumentKeys())
        row.remove(key);
    return row;
}

// Tests for unset fields: one that holds an empty text still counts as present and makes this
// false.
bool holdsNoIdentityDocument(const Profile &p)
{
    return !p.passportSeries && !p.passportNumber && !p.passportDate && !p.licenseNumber && !p.licenseAsn
           && !p.driverLicense;
}

// The identity-document texts (values and keys) found in the preference file and in the file of
// the profile snapshot beside it.
QStringList identityTextsOnDisk(const QString &path, const QStringList &values)
{
    // Writes to both places can still be pending. Reading without these waits could see older
    // files and report a text that is about to go, or miss one that is about to arrive.
    cache::CacheFolder::waitForWrites();
    prefs::PreferenceStore::waitForWrites();
    QFile file(path);
    // A file that exists but cannot be opened gives a non-empty result, so a comparison with an
    // empty list fails instead of passing unread. A file that does not exist counts as holding
    // nothing.
    if (file.exists() && !file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable file")};
    QByteArray bytes = file.readAll();
    QFile snapshot(cache::CacheFolder::folderFor(path) + QStringLiteral("/profile_snapshot.json"));
    // The snapshot file may be absent, in which case the preference file alone is searched.
    if (snapshot.open(QIODevice::ReadOnly))
        bytes += snapshot.readAll();
    QStringList found;
    // Searches for the key names as well as the values, so a key left behind with a null value is
    // found too. A text counts once, even if it is in both files.
    for (const QString &text : values + cache::ProfileSnapshotCache::identityDocumentKeys())
        if (bytes.contains(text.toUtf8()))
            found << text;
    return found;
}

// A member's full profile as an earlier version saved it, identity documents included.
Profile fullProfile(const QString &id)
{
    // Fills the six identity-document fields beside ordinary ones, so a test can see that the
    // first are removed and the second stay.
    return Profile{.id = id,
                   .firstName = QStringLiteral("Мария"),
                   .lastName = QStringLiteral("Иванова"),
                   .phone = QStringLiteral("+7 701 000 0002"),
                   .nickname = QStringLiteral("maria (saved)"),
                   .gender = QStringLiteral("female"),
                   .passportSeries = QStringLiteral("ID"),
                   .passportNumber = QStringLiteral("998877665"),
                   .passportDate = QStringLiteral("2019-03-04"),
                   .licenseNumber = QStringLiteral("RACE-4242"),
                   .licenseAsn = QStringLiteral("ASN-9090"),
                   .sportsRank = QStringLiteral("КМС"),
                   .driverLicense = QStringLiteral("B, C, E"),
                   .country = QStringLiteral("Казахстан"),
                   .vehicleDefaults = {{QStringLiteral("vehicle_brand"), QStringLiteral("УАЗ")}}};
}
// The passport series "ID" is not in this list: a text that short could match unrelated bytes in
// the files. Its key is still searched for by identityTextsOnDisk.
const QStringList kFullProfileDocuments{QStringLiteral("998877665"), QStringLiteral("2019-03-04"),
                                        QStringLiteral("RACE-4242"), QStringLiteral("ASN-9090"),
                                        QStringLiteral("B, C, E")};
} // namespace

// The profile providers over the stand-in, the cabinet's offline fallback and its time bound.
class TstProfileProviders : public QObject {
    Q_OBJECT

    testing::ProfileStandin m_standin;
    // Rebuilt for each test and data row, so no provider result is carried over from one to the
    // next.
    std::unique_ptr<state::ProviderContainer> m_container;

    state::ProviderContainer &container() { return *m_container; }

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }
    void init()
    {
        m_standin.resetAll();
        // The reset comes first, then the container is built around the store the application uses
        // at that moment. Without the second override, snapshots() and the providers under test
        // could work on different stores.
        m_container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{cabinetProfileReadBoundProvider.overrideWithValue(kBound),
                                         prefs::preferenceStoreProvider.overrideWithValue(preferences())});
    }
    void cleanup()
    {
        // Hanging reads are ended while the container that started them still exists.
        m_standin.endHungReads();
        m_container.reset();
    }

    void preferenceStoreIsOpenedOnceAndShared()
    {
        const auto first = await(container().readFuture(prefs::sharedPreferencesProvider));
        QVERIFY(first);
        QCOMPARE(first->filePath(), m_standin.preferencesPath());
        const auto second = await(container().readFuture(prefs::sharedPreferencesProvider));
        // Compares the pointers, so an equal but separately opened store would fail.
        QCOMPARE(second.get(), first.get());
    }

    // Three states of one provider: signed out gives an empty value and no error, signed in gives
    // the row, and a failing read gives the error. The invalidations between them force a new
    // read; a kept result would hide the change.
    void currentUserProfile()
    {
        QCOMPARE(await(container().readFuture(currentUserProfileProvider)), std::optional<Profile>());

        m_standin.signIn(kMaria);
        container().invalidate(currentUserProfileProvider);
        const std::optional<Profile> maria = await(container().readFuture(currentUserProfileProvider));
        QVERIFY(maria);
        QCOMPARE(maria->nickname, QStringLiteral("maria_trail"));

        // No offline copy here: the read's failure is the error state.
        standin::Fault fault = testing::profilesFault("GET");
        fault.status = 503;
        m_standin.server().setFault(fault);
        container().invalidate(currentUserProfileProvider);
        QVERIFY(awaitFailure<BackendQueryError>(container().readFuture(currentUserProfileProvider)));
    }

    void cabinetProfileOnlineKeepsTheSnapshot()
    {
        m_standin.signIn(kMaria);
        QCOMPARE(await(container().readFuture(profileSnapshotSavedAtProvider)), std::optional<QDateTime>());
        // One second of slack at the lower end, so that rounding of the saved time cannot make the
        // range check fail.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        const Profile maria = await(container().readFuture(unifiedCabinetProfileProvider));
        QCOMPARE(maria.id, kMaria);
        QCOMPARE(maria.nickname, QStringLiteral("maria_trail"));
        const std::optional<Profile> kept = snapshots().loadForUser(kMaria);
        QVERIFY(kept);
        QVERIFY(sameRow(*kept, maria));

        // The provider was already read above, when there was no snapshot, and would go on giving
        // that empty result without the invalidation.
        container().invalidate(profileSnapshotSavedAtProvider);
        const std::optional<QDateTime> savedAt = await(container().readFuture(profileSnapshotSavedAtProvider));
        QVERIFY(savedAt);
        QVERIFY(*savedAt >= before && *savedAt <= QDateTime::currentDateTime());
    }

    void cabinetProfileCreatesTheMissingRow()
    {
        m_standin.signIn(kSergey);
        const Profile sergey = await(container().readFuture(unifiedCabinetProfileProvider));
        QCOMPARE(sergey.id, kSergey);
        QCOMPARE(sergey.firstName, QStringLiteral("sergey.volkov"));
        QCOMPARE(m_standin.row(kSergey).value("id").toString(), kSergey);
        QVERIFY(snapshots().loadForUser(kSergey));
    }

    void cabinetProfileWithoutSession()
    {
        // A snapshot is planted on purpose: without a session it must not be served, and the read
        // has to end in the StateError.
        snapshots().save(Profile{.id = kMaria});
        const auto error = awaitFailure<StateError>(container().readFuture(unifiedCabinetProfileProvider));
        QVERIFY(error);
        QCOMPARE(error->text(), QStringLiteral("unifiedCabinetProfileProvider без сессии"));
    }

    // A failing or silent back end: the snapshot of the same member is served, else the failure.
    void cabinetProfileFallback_data()
    {
        QTest::addColumn<QString>("fault");    // status, hang, malformed, refused
        QTest::addColumn<QString>("snapshot"); // own, other, none, corrupted, array
        QTest::addColumn<bool>("servesSnapshot");

        const QStringList faults{"status", "hang", "malformed"};
        // Three faults with three snapshot states each give nine rows; the two added below make
        // eleven.
        for (const QString &fault : faults) {
            QTest::addRow("%s, own snapshot", qPrintable(fault)) << fault << "own" << true;
            QTest::addRow("%s, another member's snapshot", qPrintable(fault)) << fault << "other" << false;
            QTest::addRow("%s, no snapshot", qPrintable(fault)) << fault << "none" << false;
        }
        // The two unusable snapshots differ: one is JSON cut off in the middle, the other is valid
        // JSON that is an array and not an object. Both must lead to the read's failure, not to a
        // parse error or an empty profile.
        QTest::newRow("status, corrupted snapshot") << "status"
                                                    << "corrupted" << false;
        QTest::newRow("hang, snapshot that is no object") << "hang"
                                                          << "array" << false;
    }
    void cabinetProfileFallback()
    {
        QFETCH(QString, fault);
        QFETCH(QString, snapshot);
        QFETCH(bool, servesSnapshot);
        m_standin.signIn(kMaria);
        const auto store = preferences();
        const Profile mariaOffline{.id = kMaria, .nickname = QStringLiteral("maria (saved)")};
        if (snapshot == "own")
            snapshots().save(mariaOffline);
        else if (snapshot == "other")
            snapshots().save(Profile{.id = kAlexey, .nickname = QStringLiteral("alexey (saved)")});
        else if (snapshot == "corrupted")
            store->setString(cache::ProfileSnapshotCache::kJsonKey, QStringLiteral("{\"id\": \"") + kMaria + "\", ");
        else if (snapshot == "array")
            store->setString(cache::ProfileSnapshotCache::kJsonKey, QStringLiteral("[1, 2]"));

        standin::Fault f = testing::profilesFault();
        if (fault == "status")
            f.status = 503;
        else if (fault == "hang")
            f.hang = true;
        else
            f.malformedJson = true;
        m_standin.server().setFault(f);

        testing::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        if (servesSnapshot) {
            const Profile served = await(container().readFuture(unifiedCabinetProfileProvider));
            QVERIFY(sameRow(served, mariaOffline));
        } else {
            // Only a hang has its error type checked, as a receive timeout. For the other faults
            // it is enough that the read fails.
            const std::exception_ptr error = failureOf(container().readFuture(unifiedCabinetProfileProvider));
            QVERIFY(error);
            if (fault == "hang") {
                try {
                    std::rethrow_exception(error);
                } catch (const TransportError &e) {
                    QCOMPARE(e.kind(), TransportError::Kind::ReceiveTimeout);
                    QVERIFY(e.text().contains(QStringLiteral("timed out")));
                } catch (...) {
                    QFAIL(qPrintable(errorText(error)));
                }
            }
        }
        // The failure is logged in both branches, so a served snapshot does not hide that the
        // network read failed.
        QVERIFY(log.contains(QStringLiteral("[supabase] cabinet profile: ")));
        // A hanging read gives way at the bound (a test bound here, 10 s in the application).
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // With a bound of 300 ms the read must last at least 250 ms. This shows that the hang was
        // really waited for, and the 50 ms allow for a timer that fires a little early.
        if (fault == "hang")
            QVERIFY(clock.elapsed() >= kBound.count() - 50);
    }

    // An unreadable snapshot never stands in the way of the network's profile, which replaces it.
    void corruptedSnapshotIsReplacedOnline()
    {
        m_standin.signIn(kMaria);
        preferences()->setString(cache::ProfileSnapshotCache::kJsonKey, QStringLiteral("not json"));
        const Profile maria = await(container().readFuture(unifiedCabinetProfileProvider));
        QCOMPARE(maria.nickname, QStringLiteral("maria_trail"));
        const std::optional<Profile> kept = snapshots().loadForUser(kMaria);
        QVERIFY(kept);
        QVERIFY(sameRow(*kept, maria));
    }

    // The creation of a missing row is bounded too.
    void creatingTheRowIsBounded()
    {
        m_standin.signIn(kSergey);
        standin::Fault f = testing::profilesFault("POST");
        f.hang = true;
        m_standin.server().setFault(f);
        QElapsedTimer clock;
        clock.start();
        const auto error = awaitFailure<TransportError>(container().readFuture(unifiedCabinetProfileProvider));
        QVERIFY(error);
        QCOMPARE(error->kind(), TransportError::Kind::ReceiveTimeout);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!snapshots().loadForUser(kSergey));
    }

    // A member whose row holds passport and licences: the cabinet shows them online, the
    // preference file never holds them, and the snapshot served offline has every other field.
    void snapshotKeepsNoIdentityDocument()
    {
        m_standin.signIn(kAlexey);
        const Profile online = await(container().readFuture(unifiedCabinetProfileProvider));
        QCOMPARE(online.passportNumber, std::optional<QString>(QStringLiteral("01234567")));
        QCOMPARE(online.licenseAsn, std::optional<QString>(QStringLiteral("ASN-17")));
        // An empty list means that neither the four values nor any of the document keys are in the
        // files, although the profile just returned does hold them.
        QCOMPARE(
            identityTextsOnDisk(m_standin.preferencesPath(), {QStringLiteral("01234567"), QStringLiteral("2015-06-01"),
                                                              QStringLiteral("KZ-0001"), QStringLiteral("ASN-17")}),
            QStringList());

        // The fault is set after the online read, which has saved the snapshot. The invalidated
        // provider then has to take the offline path and serve it.
        standin::Fault f = testing::profilesFault();
        f.status = 503;
        m_standin.server().setFault(f);
        container().invalidate(unifiedCabinetProfileProvider);
        const Profile offline = await(container().readFuture(unifiedCabinetProfileProvider));
        QVERIFY(holdsNoIdentityDocument(offline));
        QCOMPARE(withoutIdentityDocuments(offline), withoutIdentityDocuments(online));
        // Whether each was filled is kept, so the card of application data counts as online.
        QCOMPARE(offline.applicationProfileFilledCount(), online.applicationProfileFilledCount());
        QCOMPARE(offline.sportsRank, std::optional<QString>(QStringLiteral("КМС")));
        QCOMPARE(offline.middleName, std::optional<QString>(QStringLiteral("Сергеевич")));
    }

    // A snapshot an earlier version wrote with the identity documents loses them at its first
    // read, whoever reads it; its time of saving stays.
    void oldSnapshotIsCleanedOnFirstRead_data()
    {
        // The three rows cover the ways to the snapshot: served to its owner, read for its time
        // alone, and looked at for a member it does not belong to. The last must fail for the
        // caller but still clean the snapshot.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<bool>("own");
        QTest::newRow("the cabinet offline") << "cabinet" << true;
        QTest::newRow("the time of saving") << "savedAt" << true;
        QTest::newRow("another member signed in") << "cabinet" << false;
    }
    void oldSnapshotIsCleanedOnFirstRead()
    {
        QFETCH(QString, reader);
        QFETCH(bool, own);
        m_standin.signIn(own ? kMaria : kSergey);
        const auto store = preferences();
        const Profile old = fullProfile(kMaria);
        // Stores the raw JSON under the snapshot's key. Saving through snapshots() would not do,
        // since that way of saving leaves no identity documents on disk, as
        // snapshotKeepsNoIdentityDocument shows.
        store->setString(cache::ProfileSnapshotCache::kJsonKey,
                         QString::fromUtf8(QJsonDocument(old.toJson()).toJson(QJsonDocument::Compact)));
        // One day back (86400000 ms), so a cleaning that stamped the snapshot with the current
        // time would be noticed.
        const qint64 savedMs = QDateTime::currentMSecsSinceEpoch() - 86400000;
        store->setInt(cache::ProfileSnapshotCache::kAtMsKey, savedMs);
        // Makes sure the documents are on disk first: five values plus all the document keys.
        // Without this, the empty list expected later could come from a search that never finds
        // anything.
        QCOMPARE(identityTextsOnDisk(m_standin.preferencesPath(), kFullProfileDocuments).size(),
                 kFullProfileDocuments.size() + cache::ProfileSnapshotCache::identityDocumentKeys().size());

        testing::LogCapture logs;
        // The profile read must fail; otherwise the network's profile would replace the old
        // snapshot, and the cleaning on read would not be what is tested.
        standin::Fault f = testing::profilesFault();
        f.status = 503;
        m_standin.server().setFault(f);
        if (reader == "savedAt") {
            QCOMPARE(await(container().readFuture(profileSnapshotSavedAtProvider)),
                     std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(savedMs)));
        } else if (own) {
            const Profile served = await(container().readFuture(unifiedCabinetProfileProvider));
            QVERIFY(holdsNoIdentityDocument(served));
            QCOMPARE(withoutIdentityDocuments(served), withoutIdentityDocuments(old));
            QCOMPARE(served.vehicleDefaults.value("vehicle_brand").toString(), QStringLiteral("УАЗ"));
        } else {
            QVERIFY(failureOf(container().readFuture(unifiedCabinetProfileProvider)));
        }
        QCOMPARE(identityTextsOnDisk(m_standin.preferencesPath(), kFullProfileDocuments), QStringList());
        QVERIFY(logs.contains(QStringLiteral("[cache] identity-document fields removed from the profile snapshot")));
        // The time was set through the preference store but is looked up here through the cache
        // folder, and must be the same to the millisecond.
        QCOMPARE(cache::CacheFolder::of(*store)->profile().getInt(cache::ProfileSnapshotCache::kAtMsKey),
                 std::optional<qint64>(savedMs));
        // What stays is the same snapshot without them.
        const std::optional<Profile> kept = snapshots().loadForUser(kMaria);
        QVERIFY(kept);
        QCOMPARE(withoutIdentityDocuments(*kept), withoutIdentityDocuments(old));
    }

    // After the network is back, an invalidation reads it again.
    void readsAgainAfterInvalidation()
    {
        m_standin.signIn(kMaria);
        snapshots().save(Profile{.id = kMaria, .nickname = QStringLiteral("maria (saved)")});
        standin::Fault f = testing::profilesFault();
        f.status = 503;
        const QString faultId = m_standin.server().setFault(f);
        state::AsyncValue<Profile> latest;
        // Holding a subscription lets the test follow one listener from the saved profile to the
        // fresh one. The variable it writes to is declared first and so outlives it.
        const state::Subscription sub = container().listen(
            unifiedCabinetProfileProvider, [&latest](const state::AsyncValue<Profile> &v) { latest = v; },
            state::ListenMode::FireImmediately);
        QTRY_VERIFY(!latest.isLoading());
        QCOMPARE(latest.value().nickname, QStringLiteral("maria (saved)"));

        // Removing the fault does not by itself cause a new read here; the invalidation does.
        m_standin.server().removeFault(faultId);
        container().invalidate(unifiedCabinetProfileProvider);
        // Polls until the fresh nickname arrives. hasValue comes before value, so a passing error
        // state is polled again instead of being read as a profile.
        QTRY_VERIFY(!latest.isLoading() && latest.hasValue()
                    && latest.value().nickname == QStringLiteral("maria_trail"));
    }
};

VERTA_TEST_CLASS(TstProfileProviders)
#include "tst_profile_providers.moc"
