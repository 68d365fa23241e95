/*
 * Checks the favourites on two levels: a UserFavoritesApiClient built straight on the server's
 * address, and the providers read through the app container. Both reach the same server, because
 * init() overrides the site API address with the server's own. A test signs a member in, takes the
 * token from the client's last auth state, and steers the answers with faults. Results are then
 * compared with the returned ids, the server's stored favourites or its log of requests.
 */
#include "profile_fixture.h"

#include "await_task.h"
#include "backend_client.h"
#include "core/network/network_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "site_api_module.h"
#include "test_registry.h"

#include <QtTest>

using namespace verta;
using favorites::UserFavoritesApiClient;
using testing::await;
using testing::awaitFailure;

// Lets QTest carry the type as a data column and QFETCH read it back.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {
QSet<QString> ids(std::initializer_list<const char *> list)
{
    QSet<QString> out;
    for (const char *s : list)
        out.insert(QString::fromLatin1(s));
    return out;
}
} // namespace

// The member's favourite events against the stand-in's site API: the client's answers and
// refusals, and the providers across a change of member.
class TstFavorites : public QObject {
    Q_OBJECT

    testing::ProfileStandin m_standin;

    standin::SiteApiModule &site() const
    {
        // The cast is unchecked and relies on a SiteApiModule being mounted at this path.
        return *static_cast<standin::SiteApiModule *>(m_standin.server().moduleAt(QStringLiteral("/api")));
    }
    UserFavoritesApiClient client() const { return UserFavoritesApiClient(m_standin.server().baseUrl()); }
    // Needs a signed-in member, since the session is dereferenced. It is read afresh on each call,
    // so after a change of member the new token is used.
    static QString token() { return testing::backendClient().lastAuthState().session->accessToken; }
    // The provider's value once it holds one (the read finished), or fails the test.
    static QSet<QString> favouritesNow(state::Subscription &keep)
    {
        // The subscription goes into the caller's variable so that the provider keeps a listener
        // after this returns. The new one is made before the old one is replaced, so repeated
        // calls leave no gap between them.
        state::ProviderContainer &c = app::appContainer();
        keep = c.listen(
            favorites::eventFavoriteIdsProvider, [](const state::AsyncValue<QSet<QString>> &) {},
            state::ListenMode::FireImmediately);
        // Both conditions are needed: a value reported while a read is still loading is not
        // accepted.
        const auto settled = [&c] {
            const auto v = c.read(favorites::eventFavoriteIdsProvider);
            return !v.isLoading() && v.hasValue();
        };
        // The marker matches no expected set. An empty set would not do, because it is the right
        // answer when signed out and a timeout would pass for it.
        if (!QTest::qWaitFor(settled, 10000))
            return {QStringLiteral("<no value>")};
        return c.read(favorites::eventFavoriteIdsProvider).value();
    }

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }
    void init()
    {
        // Runs before each test function and each data row. The address is known only once
        // initTestCase() has started the server.
        m_standin.resetAll({network::siteApiBaseUrlProvider.overrideWithValue(m_standin.server().baseUrl())});
    }

    // Added, removed and read again; a change of member reads the new member's favourites and
    // turns the favourites filter off, without anybody invalidating.
    void acrossMembers()
    {
        state::ProviderContainer &c = app::appContainer();
        state::Subscription keep;
        QCOMPARE(favouritesNow(keep), QSet<QString>()); // signed out: no request
        QVERIFY(m_standin.server().requests("GET", QStringLiteral("/api/me/favorites")).isEmpty());

        m_standin.signIn(testing::kMaria);
        // Retried, because right after the sign-in the provider may still show the settled value
        // from before it.
        QTRY_COMPARE(favouritesNow(keep), ids({"1"}));
        // Switched on so that the change of member below has something to turn off.
        c.notifier(favorites::showOnlyMyFavoriteEventsProvider)->set(true);

        const auto api = c.read(favorites::userFavoritesApiClientProvider);
        // Maria starts with {1}; adding 5 twice and removing 1 leaves {5} on the server. Each call
        // is awaited, so the order is fixed.
        await(api->add(token(), QStringLiteral("event"), QStringLiteral("5")));
        await(api->add(token(), QStringLiteral("event"), QStringLiteral("5"))); // already one: still fine
        await(api->remove(token(), QStringLiteral("event"), QStringLiteral("1")));
        QCOMPARE(favouritesNow(keep), ids({"1"})); // kept until invalidated
        c.invalidate(favorites::eventFavoriteIdsProvider);
        QTRY_COMPARE(favouritesNow(keep), ids({"5"}));

        // Goes from one member directly to another, with no sign-out between; the signed-out case
        // follows separately.
        m_standin.signIn(testing::kAlexey);
        QTRY_COMPARE(favouritesNow(keep), ids({"2", "3"}));
        QCOMPARE(c.read(favorites::showOnlyMyFavoriteEventsProvider), false);

        c.notifier(favorites::showOnlyMyFavoriteEventsProvider)->set(true);
        m_standin.signOut();
        QTRY_COMPARE(favouritesNow(keep), QSet<QString>());
        QCOMPARE(c.read(favorites::showOnlyMyFavoriteEventsProvider), false);

        m_standin.signIn(testing::kMaria);
        QTRY_COMPARE(favouritesNow(keep), ids({"5"})); // the server kept Maria's changes
    }

    // A read that is not 200 with a list gives no favourites; bad elements are dropped.
    void readAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<std::optional<QByteArray>>("body");
        QTest::addColumn<QSet<QString>>("expected");
        // An empty optional leaves the fault without a body of its own, so these rows differ from
        // the others by status alone.
        QTest::newRow("404") << 404 << std::optional<QByteArray>() << QSet<QString>();
        QTest::newRow("500") << 500 << std::optional<QByteArray>() << QSet<QString>();
        QTest::newRow("200, not JSON") << 200 << std::optional<QByteArray>("<html>oops</html>") << QSet<QString>();
        QTest::newRow("200, favorites not a list")
            << 200 << std::optional<QByteArray>(R"({"favorites": {"entity_id": "1"}})") << QSet<QString>();
        // Traced in order: "7" is kept, the object without an id and the bare string "8" are
        // dropped, the number 9 becomes "9", the second "7" merges into the set and the empty id
        // is dropped. That leaves {7, 9}.
        QTest::newRow("200, mixed elements")
            << 200
            << std::optional<QByteArray>(
                   R"({"favorites": [{"entity_id": "7"}, {"entity_type": "event"}, "8", {"entity_id": 9}, {"entity_id": "7"}, {"entity_id": ""}]})")
            << ids({"7", "9"});
    }
    void readAnswers()
    {
        QFETCH(int, status);
        QFETCH(std::optional<QByteArray>, body);
        QFETCH(QSet<QString>, expected);
        m_standin.signIn(testing::kMaria);
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/api/me/favorites");
        f.status = status;
        f.body = body;
        m_standin.server().setFault(f);
        // A bad answer to a read ends as an empty set and not as an exception, unlike the refused
        // writes in refusals().
        QCOMPARE(await(client().loadFavoriteIds(token())), expected);
        const auto sent = m_standin.server().requests("GET", QStringLiteral("/api/me/favorites"));
        // Exactly one request also shows that a failed read is not repeated. The sign-in cleared
        // the log before it.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().queryValue(QStringLiteral("entity_type")), QStringLiteral("event"));
    }

    void refusals()
    {
        m_standin.signIn(testing::kMaria);
        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/api/me/favorites");
        f.status = 500;
        m_standin.server().setFault(f);
        // Maria does not have 4, and she does have 1, which is removed below, so either write
        // would be visible on the server if it took effect.
        auto added = awaitFailure<AppException>(client().add(token(), QStringLiteral("event"), QStringLiteral("4")));
        QVERIFY(added);
        QCOMPARE(added->message(), QStringLiteral("Не удалось добавить в избранное (500)."));
        f.method = "DELETE";
        f.status = 403;
        m_standin.server().setFault(f);
        auto removed =
            awaitFailure<AppException>(client().remove(token(), QStringLiteral("event"), QStringLiteral("1")));
        QVERIFY(removed);
        QCOMPARE(removed->message(), QStringLiteral("Не удалось убрать из избранного (403)."));
        // Read from the module directly, past the faults. An add that got through would give 2, a
        // remove 0.
        QCOMPARE(site().favorites(testing::kMaria).size(), 1); // nothing changed on the server

        // Without a token nothing is sent.
        m_standin.server().clearRequests();
        // Two spaces, so a token of nothing but whitespace counts as missing. Here the read does
        // throw, because it fails before there is any answer to interpret.
        auto blank = awaitFailure<AppException>(client().loadFavoriteIds(QStringLiteral("  ")));
        QVERIFY(blank);
        QCOMPARE(blank->message(), QStringLiteral("Войдите в приложение."));
        // The refused POST and DELETE used this same path, which is why the log was emptied first.
        QVERIFY(m_standin.server().requests({}, QStringLiteral("/api/me/favorites")).isEmpty());
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
VERTA_TEST_CLASS(TstFavorites)
#include "tst_favorites.moc"
