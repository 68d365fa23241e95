/*
 * Checks the rules behind the home screen by calling them directly with small values, without
 * building any widget. The tile order tests go through a real preference file: a store is filled,
 * HomeTileOrderPrefs loads or saves through it, and the store is then read again. The remaining
 * tests call plain functions and value types. The fixture shares one temporary directory and a
 * file counter, so that each store gets its own file and the tests can run in any order.
 */
#include <QtTest>

#include "features/home/data/home_tile_order_prefs.h"
#include "features/home/domain/home_module_tile.h"
#include "features/home/domain/home_tile_grid_layout.h"
#include "features/hub/domain/hub_notifications_state.h"
#include "features/profile/domain/profile.h"
#include "features/publishing/data/author_requests_repository.h"
#include "platform/prefs/preference_store.h"

#include "await_task.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::home;
using namespace verta::testing;

namespace {

// Serves both as the expected fallback order and as the input of the reorder test, so its order
// must match the default that load() uses.
const QStringList kDefault{"events", "news", "publish", "chat", "shop", "cabinet", "admin", "settings"};

} // namespace

// The rules of the home screen that need no window: the stored tile order and its repair, the
// order editor's move, the grid geometry, the hub badge sum and the author-request body.
class TstHomeRules : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Goes up with each store and is never reset, because one fixture object serves all tests and
    // rows. The first file is prefs1.json.
    int m_file = 0;

    // A new file name for each call keeps an order stored by one row from being read by the next.
    // The files lie in m_dir, which QTemporaryDir removes when the fixture is destroyed.
    std::shared_ptr<prefs::PreferenceStore> freshStore()
    {
        return std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs%1.json").arg(++m_file)));
    }

private Q_SLOTS:
    void loadRepairsTheStoredOrder_data()
    {
        QTest::addColumn<QJsonValue>("stored"); // undefined: nothing stored
        QTest::addColumn<QStringList>("expected");
        // A default QJsonValue is neither an array nor a string, so the test writes nothing and
        // load() meets a missing key.
        QTest::newRow("nothing stored") << QJsonValue() << kDefault;
        QTest::newRow("empty list") << QJsonValue(QJsonArray{}) << kDefault;
        // Repair keeps the first news, drops the unknown radio and the second news, then appends
        // the six ids that are missing. The result has each of the eight ids once.
        QTest::newRow("news, events, an unknown id, news again")
            << QJsonValue(QJsonArray{"news", "events", "radio", "news"})
            << QStringList{"news", "events", "publish", "chat", "shop", "cabinet", "admin", "settings"};
        QTest::newRow("all eight reversed")
            << QJsonValue(QJsonArray{"settings", "admin", "cabinet", "shop", "chat", "publish", "news", "events"})
            << QStringList{"settings", "admin", "cabinet", "shop", "chat", "publish", "news", "events"};
        QTest::newRow("missing ids follow in the default order")
            << QJsonValue(QJsonArray{"shop", "admin"})
            << QStringList{"shop", "admin", "events", "news", "publish", "chat", "cabinet", "settings"};
        // Ids are compared with case, so Events is as unknown as radio or the empty id. Nothing
        // valid remains and the whole default order is appended.
        QTest::newRow("only unknown ids") << QJsonValue(QJsonArray{"radio", "", "Events"}) << kDefault;
        // The value under the key has the wrong type here, which must lead to the default order
        // and not to a list made of that text.
        QTest::newRow("a text instead of a list") << QJsonValue(QStringLiteral("news")) << kDefault;
    }
    void loadRepairsTheStoredOrder()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QStringList, expected);
        const auto store = freshStore();
        if (stored.isArray()) {
            QStringList list;
            for (const QJsonValue &v : stored.toArray())
                list.append(v.toString());
            store->setStringList(HomeTileOrderPrefs::kKey, list);
        } else if (stored.isString()) {
            store->setString(HomeTileOrderPrefs::kKey, stored.toString());
        }
        // Loading and awaiting stay in one expression, since the temporary HomeTileOrderPrefs
        // lives until the end of it and so is still there while the task runs.
        const QStringList loaded = await(HomeTileOrderPrefs(store).load());
        QCOMPARE(loaded, expected);
        // Reading repairs, it never writes back.
        if (stored.isArray())
            QCOMPARE(store->getStringList(HomeTileOrderPrefs::kKey)->size(), stored.toArray().size());
    }

    // The whole list is written, under the key, and reads back as it was saved.
    void saveWritesTheWholeList()
    {
        const auto store = freshStore();
        const QStringList order{"cabinet", "events", "news", "publish", "chat", "shop", "admin", "settings"};
        await(HomeTileOrderPrefs(store).save(order));
        // The key is spelled out instead of using kKey, so renaming the constant's value fails
        // here. Such a change would leave orders already saved on devices unread.
        QCOMPARE(store->getStringList(QStringLiteral("home_module_tile_order_v1")), std::optional<QStringList>(order));
        // A second handle on the same file (another reader of the store) sees it too.
        const prefs::PreferenceStore again(store->filePath());
        QCOMPARE(again.getStringList(HomeTileOrderPrefs::kKey), std::optional<QStringList>(order));
        // A complete list without duplicates needs no repair and must come back in exactly the
        // saved order.
        QCOMPARE(await(HomeTileOrderPrefs(store).load()), order);
    }

    // The new index is a gap between rows, counted while the moved tile is still in place, so with
    // eight tiles it runs from 0 to 8 and the old index from 0 to 7.
    void reorder_data()
    {
        QTest::addColumn<int>("oldIndex");
        QTest::addColumn<int>("newIndex");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first row to the end (0 -> 8)")
            << 0 << 8 << QStringList{"news", "publish", "chat", "shop", "cabinet", "admin", "settings", "events"};
        QTest::newRow("last row to the top (7 -> 0)")
            << 7 << 0 << QStringList{"settings", "events", "news", "publish", "chat", "shop", "cabinet", "admin"};
        // Taking publish out of position 2 moves the later rows up by one, so gap 4 becomes
        // position 3, right after chat. Without that correction it would land behind shop.
        QTest::newRow("down by one (2 -> 4)")
            << 2 << 4 << QStringList{"events", "news", "chat", "publish", "shop", "cabinet", "admin", "settings"};
        // Moving up needs no correction, because the rows before the old position do not shift:
        // cabinet lands at index 3 itself.
        QTest::newRow("up by two (5 -> 3)")
            << 5 << 3 << QStringList{"events", "news", "publish", "cabinet", "chat", "shop", "admin", "settings"};
        QTest::newRow("dropped where it was (3 -> 3)") << 3 << 3 << kDefault;
        // Gaps 3 and 4 both touch the tile at index 3, so either one leaves the order as it was.
        QTest::newRow("dropped just below itself (3 -> 4)") << 3 << 4 << kDefault;
        // An index out of range returns the list unchanged. Old index 8 is already outside, while
        // for the new index 8 is still valid and 9 is the first one refused.
        QTest::newRow("old position outside") << 8 << 0 << kDefault;
        QTest::newRow("new position outside") << 0 << 9 << kDefault;
    }
    void reorder()
    {
        QFETCH(int, oldIndex);
        QFETCH(int, newIndex);
        QFETCH(QStringList, expected);
        QCOMPARE(reorderHomeTiles(kDefault, oldIndex, newIndex), expected);
    }

    // The column count depends on orientation and grid width, the cell ratio on grid width alone.
    // The ratio steps are 1.0 below 360, 1.05 from 360 and 1.12 from 400, each tested on both
    // sides of its limit.
    void gridGeometry_data()
    {
        QTest::addColumn<double>("windowWidth");
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<double>("gridWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("ratio");
        QTest::newRow("portrait, 380 wide") << 420.0 << 800.0 << 380.0 << 2 << 1.05;
        QTest::newRow("portrait, just below 360") << 400.0 << 800.0 << 359.5 << 2 << 1.0;
        QTest::newRow("portrait, 360") << 400.0 << 800.0 << 360.0 << 2 << 1.05;
        QTest::newRow("portrait, just below 400") << 440.0 << 800.0 << 399.9 << 2 << 1.05;
        QTest::newRow("portrait, 400") << 440.0 << 800.0 << 400.0 << 2 << 1.12;
        // Four columns only where each keeps 100 pixels: the drawer's 296 take two.
        QTest::newRow("landscape, the drawer's grid") << 1120.0 << 760.0 << 296.0 << 2 << 1.0;
        // The width limits fit 100 pixels per tile with 12 between neighbours: four tiles need 4 *
        // 100 + 3 * 12 = 436, so 435.9 leaves room for three.
        QTest::newRow("landscape, room for four") << 900.0 << 600.0 << 436.0 << 4 << 1.12;
        QTest::newRow("landscape, room for three") << 900.0 << 600.0 << 435.9 << 3 << 1.12;
        // Two tiles need 2 * 100 + 12 = 212, so 211.9 falls back to a single column.
        QTest::newRow("portrait, too narrow for two") << 300.0 << 600.0 << 211.9 << 1 << 1.0;
        QTest::newRow("landscape, wide grid") << 1280.0 << 720.0 << 1240.0 << 4 << 1.12;
        // Landscape needs a width strictly greater than the height. At 560 four columns would fit,
        // but portrait stops at two.
        QTest::newRow("square window is portrait") << 600.0 << 600.0 << 560.0 << 2 << 1.12;
    }
    void gridGeometry()
    {
        QFETCH(double, windowWidth);
        QFETCH(double, windowHeight);
        QFETCH(double, gridWidth);
        QFETCH(int, columns);
        QFETCH(double, ratio);
        const bool landscape = HomeTileGridLayout::isLandscape(windowWidth, windowHeight);
        QCOMPARE(HomeTileGridLayout::columns(landscape, gridWidth), columns);
        QCOMPARE(HomeTileGridLayout::cellAspectRatio(gridWidth), ratio);
    }

    // tap() picks the action by the enabled flag and returns whether one was run. The lambdas
    // record into ran, so the final comparison also shows that each action ran once and in this
    // order.
    void tileTapChoosesTheActionOfItsState()
    {
        QStringList ran;
        HomeModuleTile tile;
        tile.id = QStringLiteral("publish");
        tile.onTap = [&] { ran << "open"; };
        tile.onDisabledTap = [&] { ran << "locked"; };
        QVERIFY(tile.tap());
        tile.enabled = false;
        QVERIFY(tile.tap());
        tile.onDisabledTap = nullptr;
        QVERIFY(!tile.tap()); // locked without an action: nothing
        QCOMPARE(ran, (QStringList{"open", "locked"}));
        QCOMPARE(homeTileBadge(0), std::optional<int>());
        // Zero and negative counts both give no badge, so a caller can pass a count without
        // checking it first.
        QCOMPARE(homeTileBadge(-2), std::optional<int>());
        QCOMPARE(homeTileBadge(3), std::optional<int>(3));
    }

    void hubBadgeSum()
    {
        hub::HubNotificationsState s;
        QCOMPARE(s, hub::HubNotificationsState::empty());
        QCOMPARE(s.lirrelBadgeCount(), 0);
        s.ringingCallCount = 1;
        s.ringingCallId = QStringLiteral("call-1");
        s.meetingInvites = {{"b1", "Переговорная"}, {"b2", "Зал"}};
        s.chatMessageBadgeCount = 5;
        // One ringing call, two invites and five chat messages make 8. The call id adds nothing to
        // the sum.
        QCOMPARE(s.lirrelBadgeCount(), 8);
        QCOMPARE(s.meetingInviteCount(), 2);

        // An empty first argument means "keep the chat count", so the loading flag can change
        // without losing the 5.
        const hub::HubNotificationsState busy = s.copyWith(std::nullopt, true);
        QVERIFY(busy.loading);
        QCOMPARE(busy.chatMessageBadgeCount, 5);
        const hub::HubNotificationsState more = busy.copyWith(6, false);
        QCOMPARE(more.meetingInvites, s.meetingInvites);
        QCOMPARE(more.ringingCallId, s.ringingCallId);
        // Replacing the chat count with 6 while the call and both invites carry over gives 1 + 2 +
        // 6 = 9.
        QCOMPARE(more.lirrelBadgeCount(), 9);
        QVERIFY(!more.loading);
    }

    // A request needs both names to be non-blank after trimming. The nickname is optional.
    void authorRequestFromProfile_data()
    {
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QByteArray>("body"); // empty: no request
        QTest::newRow("no profile") << false << ""
                                    << ""
                                    << "" << QByteArray();
        QTest::newRow("first name only") << true << "Мария"
                                         << "  "
                                         << "" << QByteArray();
        QTest::newRow("last name only") << true << ""
                                        << "Иванова"
                                        << "" << QByteArray();
        // A blank nickname is sent as null rather than as an empty string, and the line break
        // after the last name is trimmed like a blank.
        QTest::newRow("names trimmed, blank nickname is null")
            << true << " Мария "
            << "Иванова\n"
            << "   "
            << QByteArray("{\"first_name\":\"Мария\",\"last_name\":\"Иванова\",\"pseudonym\":null,"
                          "\"writes_about_offroad\":true}");
        QTest::newRow("nickname trimmed, quotes escaped")
            << true << "Алексей"
            << "Смирнов"
            << " smirnov\"4x4 "
            << QByteArray("{\"first_name\":\"Алексей\",\"last_name\":\"Смирнов\",\"pseudonym\":\"smirnov\\\"4x4\","
                          "\"writes_about_offroad\":true}");
    }
    void authorRequestFromProfile()
    {
        QFETCH(bool, hasProfile);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, nickname);
        QFETCH(QByteArray, body);
        std::optional<profile::Profile> p;
        // Without a profile the optional stays empty, which is a separate case from a profile
        // whose names are blank.
        if (hasProfile)
            p = profile::Profile{
                .id = QStringLiteral("u1"), .firstName = first, .lastName = last, .nickname = nickname};
        const auto request = publishing::AuthorRoleRequest::fromProfile(p);
        if (body.isEmpty()) {
            QVERIFY(!request);
            return;
        }
        // QVERIFY leaves the function when it fails, so the next line never dereferences an empty
        // request.
        QVERIFY(request);
        // The bytes are compared exactly, so key order, spacing and escaping are all part of the
        // expected body.
        QCOMPARE(request->toJsonBody(), body);
        // Parses the expected text itself, to catch an escaping mistake made in the table.
        QVERIFY(QJsonDocument::fromJson(body).isObject());
    }
};

// As the class is declared in a .cpp file, its moc output must be included after it, or the
// meta-object code would be missing at link time.
VERTA_TEST_CLASS(TstHomeRules)
#include "tst_home_rules.moc"
