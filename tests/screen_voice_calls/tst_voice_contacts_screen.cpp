#include <QtTest>

#include "app_window_fixture.h"
#include "await_task.h"
#include "calls_module.h"
#include "core/network/network_providers.h"
#include "fake_media_room.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "screens/voice_contacts/controllers/voice_contacts_screen_state.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "screens/voice_calls/controllers/voice_call_screen_state.h"
#include "platform/mediaroom/media_room_provider.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>

using namespace verta;
using namespace verta::voice_calls;
using testing::AppWindowFixture;
using testing::await;
using testing::FakeMediaRoomFactory;

namespace {
// These ids must match the seeded profile rows. The list leaves out the signed-in kMaria, so rows
// 0 to 4 are kAlexey, kDmitry, kEkaterina, kOlga and kIgor; the row numbers used in the tests
// follow from that.
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");
const QString kEkaterina = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004");
const QString kOlga = QStringLiteral("5e0c1a00-0000-4000-8000-000000000006");
const QString kIgor = QStringLiteral("5e0c1a00-0000-4000-8000-000000000007");
const QString kUsers = QStringLiteral("/api/meetings/v1/users");
} // namespace

// The member list, its call settings sheet and the call picker in the running window, signed in
// as Мария against the stand-in (its user search marks who she may call by each member's call
// settings) and a fake media room: searching by typing and Enter, placing a call and joining one
// that already rings, opening a direct chat, a failed and a hanging search, members who may not
// be called, and the settings sheet's save, which changes only the four call columns.
class TstVoiceContactsScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // Shared with the application: initTestCase hands this same factory to the provider, so last()
    // shows the tests the room that the application opened.
    std::shared_ptr<FakeMediaRoomFactory> m_rooms = std::make_shared<FakeMediaRoomFactory>();

    // Looked up from the server on every use, so there is no module pointer to fill in or keep
    // valid.
    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    standin::CallsModule *calls() const { return standin::CallsModule::of(m_app.server()); }

    // Reads the state object from the screen item's "contacts" property. Gives nullptr when the
    // screen is not shown or the property holds another type, so callers check the result first; a
    // caller that keeps it over a page change should hold it in a QPointer, as placesACall does.
    VoiceContactsScreenState *contacts() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("voiceContactsScreen"));
        return screen ? qobject_cast<VoiceContactsScreenState *>(screen->property("contacts").value<QObject *>())
                      : nullptr;
    }

    // Scans the server's stored rows, not what the application has loaded. An unknown id gives an
    // empty object, whose values read as empty strings and so fail a comparison with an expected
    // text.
    QJsonObject profile(const QString &id) const
    {
        for (const QJsonValue &row : rest()->rows(QStringLiteral("profiles")))
            if (row.toObject().value(QStringLiteral("id")).toString() == id)
                return row.toObject();
        return {};
    }

    // Changes the table directly, behind the application's back: a list that was already read
    // keeps its old values. The tests rely on columns not named in values staying as they are; the
    // settings test, for one, sets the allow-list and still expects the seeded visibility.
    void setProfile(const QString &id, const QJsonObject &values)
    {
        rest()->updateRows(
            QStringLiteral("profiles"),
            [id](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == id; }, values);
    }

    // The titles of the listed rows, in order.
    QStringList titles() const
    {
        QStringList out;
        // The loop has no upper bound and ends at the first missing index, so it needs rows
        // numbered without gaps. With five members it reads rows 0 to 4 and returns when row 5 is
        // not found; with no rows it returns an empty list at once.
        for (int i = 0;; ++i) {
            QQuickItem *row = m_app.item(QStringLiteral("voiceContactRow_%1").arg(i));
            if (!row)
                return out;
            out.append(row->property("title").toString());
        }
    }

    // Counts the searches since the log was last cleared. The one made by opening the screen is
    // among them, so compare with an earlier count, not with zero.
    int searches() const { return int(m_app.server()->requests("GET", kUsers).size()); }

    // Waits for the first row as well as for the screen, since the rows come only with the answer
    // to the opening search. It therefore returns false for a list that stays empty for 10 s, and
    // init fails with it.
    bool openContacts()
    {
        m_app.router()->go(QStringLiteral("/voice/contacts"));
        if (!m_app.settledScreen(QStringLiteral("voiceContactsScreen")))
            return false;
        return QTest::qWaitFor([this] { return m_app.item(QStringLiteral("voiceContactRow_0")) != nullptr; }, 10000);
    }

    QString shot(const QString &name) { return m_app.saveScreenshot(QStringLiteral("voice_contacts_") + name); }

private Q_SLOTS:
    void initTestCase()
    {
        // A search that hangs gives up after 1.5 s here (45 s in the application).
        auto shortTimeouts =
            voiceCallsApiClientProvider.overrideWith([](state::Ref ref) -> std::shared_ptr<const VoiceCallsApiClient> {
                const QString base = ref.watch(network::siteApiBaseUrlProvider);
                // Without a site address there is no client to build, and the provider's value is
                // null.
                if (base.trimmed().isEmpty())
                    return nullptr;
                return std::make_shared<const VoiceCallsApiClient>(
                    base,
                    VoiceCallsApiClient::Timeouts{std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)});
            });
        // The overrides go in with start, so the application is built on them from the beginning.
        // The factory is cast to its interface type because overrideWithValue gets the pointer
        // type from its argument. start reports failure by its result and leaves the reason in
        // error().
        QVERIFY2(m_app.start(QStringLiteral("ru"), {mediaroom::mediaRoomFactoryProvider.overrideWithValue(
                                                        std::static_pointer_cast<mediaroom::MediaRoomFactory>(m_rooms)),
                                                    std::move(shortTimeouts)}),
                 qPrintable(m_app.error()));
        // Set once for the whole run, not in init, so it has to outlast the table reset before
        // each test; placesACall checks that the room is opened at exactly this address.
        standin::MediaRoomSettings media;
        media.url = QStringLiteral("ws://media.test");
        calls()->setMediaRoom(media);
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
    }

    void cleanupTestCase() { m_app.stop(); }

    // The order matters. Faults go first because opening the screen sends a search that a leftover
    // fault would break, and the tables are reset before that search reads them. The log is
    // cleared before opening, so it already holds the opening search when the test begins.
    void init()
    {
        m_app.server()->clearFaults();
        rest()->reset(); // the demo tables as seeded
        m_app.server()->clearRequests();
        m_app.clearSnackBars();
        QVERIFY(openContacts());
    }

    // Qt Test runs this after a failed test too, so a fault or an open contacts screen is not
    // handed on. Going to another page also makes the next init navigate to the contacts afresh.
    void cleanup()
    {
        m_app.server()->clearFaults();
        m_app.router()->go(QStringLiteral("/home"));
    }

    // Everybody but Мария herself, in the server's order; typing alone does not search, Enter and
    // the search button do.
    void searchesByTypingAndEnter()
    {
        QCOMPARE(m_app.textOf(QStringLiteral("voiceContactsTitle")), QStringLiteral("Записная книжка"));
        QCOMPARE(titles(), (QStringList{QStringLiteral("Смирнов Алексей"), QStringLiteral("Кузнецов Дмитрий"),
                                        QStringLiteral("Попова Екатерина"), QStringLiteral("Морозова Ольга"),
                                        QStringLiteral("Лебедев Игорь")}));
        QVERIFY(m_app.checkLayout(QStringLiteral("voiceContactsScreen")));
        shot(QStringLiteral("list"));

        // The opening search is already in the log, so the check is against this count.
        const int before = searches();
        QVERIFY2(m_app.type(QStringLiteral("voiceContactsSearch"), QStringLiteral("ольга")), qPrintable(m_app.error()));
        // Gives a search started by typing, even one delayed a little, time to reach the server.
        // Comparing at once would pass without proving anything.
        QTest::qWait(200);
        QCOMPARE(searches(), before);
        m_app.keyClick(Qt::Key_Return);
        QTRY_COMPARE(titles(), QStringList{QStringLiteral("Морозова Ольга")});
        QCOMPARE(m_app.server()->requests("GET", kUsers).last().queryValue(QStringLiteral("q")),
                 QStringLiteral("ольга"));
        shot(QStringLiteral("found"));

        // The spaces around the word check trimming: "  никого  " is typed and "никого" must be
        // sent. It also shows that type replaces what the field held, or the query would still
        // contain "ольга".
        QVERIFY2(m_app.type(QStringLiteral("voiceContactsSearch"), QStringLiteral("  никого  ")),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.click(QStringLiteral("voiceContactsSearchButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceUserSearchEmpty")));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceUserSearchEmpty")), QStringLiteral("Пока нет других пользователей"));
        QCOMPARE(m_app.server()->requests("GET", kUsers).last().queryValue(QStringLiteral("q")),
                 QStringLiteral("никого"));
    }

    // Who may be called follows each member's call settings: hidden (Дмитрий) and an allow-list
    // without Мария (Игорь) are listed with the unavailable text and call buttons off; the chat
    // button stays on. An allow-list that holds her (Ольга) can be called.
    void membersWhoMayNotBeCalled()
    {
        // The two lists run in parallel, and the index is also the row number: index 1 is Дмитрий
        // and index 4 is Игорь, the two who may not be called.
        const QStringList ids{kAlexey, kDmitry, kEkaterina, kOlga, kIgor};
        const QList<bool> callable{true, false, true, true, false};
        for (int i = 0; i < ids.size(); ++i) {
            const QString row = QStringLiteral("voiceContactRow_%1").arg(i);
            QCOMPARE(m_app.item(row)->property("userId").toString(), ids.at(i));
            QCOMPARE(m_app.item(row)->property("subtitle").toString(),
                     callable.at(i) ? QString() : QStringLiteral("Недоступен для звонка"));
            QCOMPARE(m_app.item(row + QStringLiteral("Call"))->isEnabled(), callable.at(i));
            QCOMPARE(m_app.item(row + QStringLiteral("Video"))->isEnabled(), callable.at(i));
            QVERIFY(m_app.item(row + QStringLiteral("Chat"))->isEnabled());
            QCOMPARE(m_app.item(row + QStringLiteral("Call"))->property("toolTipText").toString(),
                     callable.at(i) ? QStringLiteral("Позвонить") : QStringLiteral("Недоступен для звонка"));
        }
        // A click on a disabled button reports false, and that is the expected result here. The
        // count of start requests then confirms that nothing was sent.
        QVERIFY(!m_app.click(QStringLiteral("voiceContactRow_1Call")));
        QCOMPARE(m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/start")).size(), 0);
        shot(QStringLiteral("not_callable"));

        // Екатерина hides herself after the list was read: the server refuses and says why.
        setProfile(kEkaterina, QJsonObject{{QStringLiteral("call_visibility"), QStringLiteral("hidden")},
                                           {QStringLiteral("call_available"), false}});
        // The row still carries the settings from the opening search, so its button is on and the
        // click gets as far as the server. This covers the refusal that the list could not
        // foresee.
        QVERIFY2(m_app.click(QStringLiteral("voiceContactRow_2Call")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(),
                     QStringLiteral("Этот контакт сейчас недоступен для звонков (настройки приватности)."));
        // The button is off while the placement runs, so its return is awaited; only after that
        // does the missing call page mean that none is going to open.
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceContactRow_2Call"))->isEnabled());
        QVERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
    }

    // The list follows the display-name mode as it changes: nicknames where members have one.
    void namesFollowTheDisplayMode()
    {
        // Taken from the application's own container, so the change reaches the same state that
        // the window shows. Only rows 0 and 2 have a nickname; the others keep the full name.
        const auto mode = app::appContainer().read(lirrel::lirrelDisplayNameModeProvider);
        mode->setDisplayNameMode(lirrel::LirrelDisplayNameMode::nickname);
        QTRY_COMPARE(titles(), (QStringList{QStringLiteral("smirnov4x4"), QStringLiteral("Кузнецов Дмитрий"),
                                            QStringLiteral("katya_rally"), QStringLiteral("Морозова Ольга"),
                                            QStringLiteral("Лебедев Игорь")}));
        // init resets the server's tables but not this mode, so full names are put back here for
        // the tests that follow and compare titles.
        mode->setDisplayNameMode(lirrel::LirrelDisplayNameMode::fullName);
        QTRY_COMPARE(titles().value(0), QStringLiteral("Смирнов Алексей"));
    }

    // A voice call placed from the list opens the in-call page over the fake room; the member's
    // call button shows progress and both call buttons are off until the page closes.
    void placesACall()
    {
        // A QPointer turns null when its object is destroyed. Checking it again after the call
        // shows that the list's state lived on beneath the call page and was not built anew.
        QPointer<VoiceContactsScreenState> state = contacts();
        QVERIFY(state);
        QVERIFY2(m_app.click(QStringLiteral("voiceContactRow_0Call")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallTitle")), QStringLiteral("Смирнов Алексей"));
        const auto starts = m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/start"));
        QCOMPARE(starts.size(), 1);
        // The whole body is compared, so an extra field fails the test as surely as a missing one.
        QCOMPARE(starts.first().json().toObject(),
                 (QJsonObject{{QStringLiteral("callee_id"), kAlexey}, {QStringLiteral("video"), false}}));
        // last() is null until the application has made a room, so it is tested before it is used
        // on each try.
        QTRY_VERIFY(m_rooms->last() && m_rooms->last()->hasLocalParticipant());
        QCOMPARE(m_rooms->last()->url(), QStringLiteral("ws://media.test"));
        QCOMPARE(state->callingUserId(), kAlexey);
        shot(QStringLiteral("calling"));

        QVERIFY2(m_app.click(QStringLiteral("voiceCallEndButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        QVERIFY(state);
        // The caller's mark is cleared after the page has gone, not necessarily in the same
        // moment, so it is awaited. The button checks below depend on it and can then be made at
        // once.
        QTRY_COMPARE(state->callingUserId(), QString());
        QVERIFY(m_app.item(QStringLiteral("voiceContactRow_0Call"))->isEnabled());
        QVERIFY(!m_app.item(QStringLiteral("voiceContactRow_0Call"))->property("busy").toBool());

        // A video call sends the flag.
        QVERIFY2(m_app.click(QStringLiteral("voiceContactRow_3Video")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QCOMPARE(m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/start")).last().json().toObject(),
                 (QJsonObject{{QStringLiteral("callee_id"), kOlga}, {QStringLiteral("video"), true}}));
        // With video the end button goes by a different name, so finding it also shows that the
        // page took the video form.
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallEndButtonVideo")));
        QVERIFY2(m_app.click(QStringLiteral("voiceCallEndButtonVideo")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
    }

    void failedPlacement_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // A status of 200 is not enough: an answer that lacks the room address counts as a failed
        // placement, and the bare code is what the snack bar shows. In the second row the code in
        // the body is turned into a sentence instead.
        QTest::newRow("answer without room address")
            << 200 << QByteArray(R"({"call_id":"c-1","token":"room-token"})") << QStringLiteral("invalid_response");
        QTest::newRow("media server not configured")
            << 503 << QByteArray(R"({"error":"livekit_not_configured"})")
            << QStringLiteral("Звонки временно недоступны. Обратитесь к администратору.");
    }

    // A placement that fails says why; no page opens and the buttons are on again.
    void failedPlacement()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // The fault names the method and path, so only the placement fails; the list itself was
        // loaded by init before the fault was set.
        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/api/calls/v1/start");
        f.status = status;
        f.body = body;
        m_app.server()->setFault(f);
        QVERIFY2(m_app.click(QStringLiteral("voiceContactRow_0Call")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), text);
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceContactRow_0Call"))->isEnabled());
        QVERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
    }

    // Calling a member whose call to Мария still rings joins that call instead: she put the
    // incoming page away with Escape and calls him from the list.
    void joinsACallThatAlreadyRings()
    {
        // The call is put straight into the table, as if Алексей had just started it: the time is
        // the current one in UTC, and Мария is the callee. The incoming page must then open
        // without any action in the window.
        const QJsonObject ringing = rest()->insertRow(
            QStringLiteral("voice_calls"),
            QJsonObject{{QStringLiteral("state"), QStringLiteral("ringing")},
                        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("caller_id"), kAlexey},
                        {QStringLiteral("callee_id"), kMaria},
                        {QStringLiteral("call_kind"), QStringLiteral("voice")}});
        const QString id = ringing.value(QStringLiteral("id")).toString();
        QVERIFY(m_app.settledScreen(QStringLiteral("incomingCallScreen")));
        // Escape closes the page but does not decline the call. It goes on ringing on the server,
        // and this is what the click on row 0 finds.
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QVERIFY2(m_app.click(QStringLiteral("voiceContactRow_0Call")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Входящий звонок — подключаем вас к разговору."));
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        auto *call = qobject_cast<VoiceCallScreenState *>(
            m_app.item(QStringLiteral("voiceCallScreen"))->property("call").value<QObject *>());
        QVERIFY(call);
        // The same id as the inserted row proves that no second call was started, and isCaller()
        // being false that Мария entered it as the one being called.
        QCOMPARE(call->callId(), id);
        QVERIFY(!call->isCaller());
        // The page can be open before the server has recorded the acceptance, so the stored state
        // is awaited.
        QTRY_COMPARE(calls()->call(id).value(QStringLiteral("state")).toString(), QStringLiteral("accepted"));
        QVERIFY2(m_app.click(QStringLiteral("voiceCallEndButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
    }

    // The chat button opens (here: makes) the direct chat and goes to its first branch, titled
    // with the member's name.
    void opensADirectChat()
    {
        QVERIFY2(m_app.click(QStringLiteral("voiceContactRow_2Chat")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.router()->location().startsWith(QStringLiteral("/chat/channel/")));
        const QUrl location(m_app.router()->location());
        // The path has the form /chat/channel/<id>. Split at "/", it gives an empty part 0 before
        // the leading slash, then "chat", "channel" and the id as part 3.
        const QString branchId = location.path().section(QLatin1Char('/'), 3);
        const QUrlQuery query(location);
        // The title holds Cyrillic letters and a space, which are percent-encoded in a location,
        // so it is compared fully decoded.
        QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), QStringLiteral("Попова Екатерина"));
        QCOMPARE(query.queryItemValue(QStringLiteral("branch")), QStringLiteral("1"));
        QJsonObject branch, direct;
        // The branch and the direct chat are rows of one table, linked by parent_channel_id. The
        // branch is looked up first because only it names the parent. A row that is not found
        // leaves an empty object, and the comparisons below then fail.
        for (const QJsonValue &v : rest()->rows(QStringLiteral("chat_channels"))) {
            if (v.toObject().value(QStringLiteral("id")).toString() == branchId)
                branch = v.toObject();
        }
        QCOMPARE(branch.value(QStringLiteral("channel_type")).toString(), QStringLiteral("branch"));
        for (const QJsonValue &v : rest()->rows(QStringLiteral("chat_channels")))
            if (v.toObject().value(QStringLiteral("id")) == branch.value(QStringLiteral("parent_channel_id")))
                direct = v.toObject();
        // The pair key is the two members' ids joined by "|", here with the id of Мария first.
        QCOMPARE(direct.value(QStringLiteral("direct_pair_key")).toString(), kMaria + QLatin1Char('|') + kEkaterina);
        QCOMPARE(direct.value(QStringLiteral("title")).toString(), QStringLiteral("Личный чат"));
    }

    void failedSearch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("text");
        const QString general = QStringLiteral("Не удалось выполнить запрос. Проверьте сеть и повторите позже.");
        // The reason shown depends on the answer: a known code in a JSON body has its own text,
        // while a body that is not JSON and a missing answer both fall back to the general one.
        // The last row has neither status nor body, since the server holds the request open until
        // the client's timeout of 1.5 s ends it.
        QTest::newRow("refused with a code") << 403 << QByteArray(R"({"error":"not_signed_in"})") << false
                                             << QStringLiteral("Войдите в приложение, чтобы пользоваться чатом.");
        QTest::newRow("server error") << 502 << QByteArray("bad gateway") << false << general;
        QTest::newRow("no answer") << 0 << QByteArray() << true << general;
    }

    // A failed search empties the list and shows the reason in its place and in a snack bar.
    void failedSearch()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(QString, text);
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = kUsers;
        f.status = status;
        if (!hang)
            f.body = body;
        f.hang = hang;
        // Set only now, when the list is already filled, so the missing row 0 further down shows
        // that the failure emptied it.
        m_app.server()->setFault(f);
        QVERIFY2(m_app.type(QStringLiteral("voiceContactsSearch"), QStringLiteral("ал")), qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceUserSearchSpinner")));
        // The hanging row gets its error only after the 1.5 s timeout set in initTestCase; 8 s
        // leaves ample room for it on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("voiceUserSearchError")), 8000);
        QCOMPARE(m_app.textOf(QStringLiteral("voiceUserSearchError")), text);
        QTRY_COMPARE(m_app.snackBar(), text);
        QVERIFY(!m_app.item(QStringLiteral("voiceContactRow_0")));
        QVERIFY(m_app.checkLayout(QStringLiteral("voiceContactsScreen")));
        // The row's tag goes into the picture's name so that the rows do not overwrite each other:
        // "no answer" becomes "error_no_answer".
        shot(QStringLiteral("error_")
             + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));

        // The next search that works brings the list back.
        m_app.server()->clearFaults();
        // The field still holds "ал" from before, and the button searches for that again, so one
        // member comes back and not the whole list.
        QVERIFY2(m_app.click(QStringLiteral("voiceContactsSearchButton")), qPrintable(m_app.error()));
        QTRY_COMPARE(titles(), QStringList{QStringLiteral("Смирнов Алексей")});
    }
    void settingsSheetSavesOnlyTheCallColumns_data()
    {
        // choice is the ending of the option's item name, stored the value expected in
        // call_visibility, and available the value of call_available that goes with it: false for
        // hidden, true for the other two.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("available");
        QTest::newRow("nobody") << QStringLiteral("Hidden") << QStringLiteral("hidden") << false;
        QTest::newRow("everybody") << QStringLiteral("All") << QStringLiteral("all") << true;
        QTest::newRow("chosen members") << QStringLiteral("Selected") << QStringLiteral("selected") << true;
    }

    // The sheet shows the stored choice; a member ticked and a visibility chosen are saved by an
    // update of the four call columns, so a push token and a role written meanwhile stay, and an
    // allowed id the search does not list stays allowed.
    void settingsSheetSavesOnlyTheCallColumns()
    {
        QFETCH(QString, choice);
        QFETCH(QString, stored);
        QFETCH(bool, available);
        // "ghost" belongs to no profile, so the sheet can get it only from the stored list. The
        // background flag starts as true so that the false expected after saving can only have
        // been written by the save.
        setProfile(kMaria, QJsonObject{{QStringLiteral("call_allowlist"), QJsonArray{kAlexey, QStringLiteral("ghost")}},
                                       {QStringLiteral("call_notify_background_only"), true}});
        QVERIFY2(m_app.click(QStringLiteral("voiceContactsSettings")), qPrintable(m_app.error()));
        // The sheet's form and its member rows are loaded after it opens. Waiting for the first
        // row means that the choice and the ticks below are read from loaded data.
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallAllow_0")));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallSettingsTitle")), QStringLiteral("Настройки звонков"));
        QVERIFY(m_app.item(QStringLiteral("voiceCallVisibilitySelected"))->property("checked").toBool());
        QVERIFY(!m_app.item(QStringLiteral("voiceCallVisibilityAll"))->property("checked").toBool());
        QStringList names;
        QList<bool> ticked;
        // Ends at the first missing index, so the five names also show that "ghost" gets no row of
        // its own. The ticks follow the same order: only Алексей, at index 0, is in the stored
        // list.
        for (int i = 0; m_app.item(QStringLiteral("voiceCallAllow_%1").arg(i)); ++i) {
            names.append(m_app.labelOf(QStringLiteral("voiceCallAllow_%1").arg(i)));
            ticked.append(m_app.item(QStringLiteral("voiceCallAllow_%1").arg(i))->property("checked").toBool());
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Смирнов Алексей"), QStringLiteral("Кузнецов Дмитрий"),
                                     QStringLiteral("Попова Екатерина"), QStringLiteral("Морозова Ольга"),
                                     QStringLiteral("Лебедев Игорь")}));
        QCOMPARE(ticked, (QList<bool>{true, false, false, false, false}));
        QVERIFY(m_app.checkLayout(QStringLiteral("voiceContactsScreen")));
        if (choice == QLatin1String("Selected"))
            shot(QStringLiteral("settings"));

        // Written elsewhere while the sheet is open.
        setProfile(kMaria, QJsonObject{{QStringLiteral("fcm_token"), QStringLiteral("token-of-another-device")},
                                       {QStringLiteral("role"), QStringLiteral("subadmin")}});
        // The member is ticked before the visibility is chosen because the list is shown only for
        // "Selected". In the other two rows it disappears with the next click, and Ольга could not
        // be ticked any more.
        QVERIFY2(m_app.click(QStringLiteral("voiceCallAllow_3")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallAllow_3"))->property("checked").toBool());
        QVERIFY2(m_app.click(QStringLiteral("voiceCallVisibility") + choice), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallVisibility") + choice)->property("checked").toBool());
        QCOMPARE(m_app.item(QStringLiteral("voiceCallAllowList")) != nullptr, choice == QLatin1String("Selected"));
        // Leaves only the save's own requests in the log, which the counts below rely on.
        m_app.server()->clearRequests();
        QVERIFY2(m_app.click(QStringLiteral("voiceCallSettingsSave")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Настройки звонков сохранены"));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallSettingsTitle")));

        const auto updates = m_app.server()->requests("PATCH", QStringLiteral("/supabase/rest/v1/profiles"));
        // Exactly one update and no POST: the row is changed in place, not inserted or written
        // over as a whole.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(m_app.server()->requests("POST", QStringLiteral("/supabase/rest/v1/profiles")).size(), 0);
        // Equality of the whole body is what proves that no other column is sent; fcm_token or
        // role in it would fail here. The list keeps its stored order and gains the new id at the
        // end: Алексей and "ghost", then Ольга. It is sent in full even when the choice is hidden
        // or all.
        QCOMPARE(updates.first().json().toObject(),
                 (QJsonObject{{QStringLiteral("call_visibility"), stored},
                              {QStringLiteral("call_allowlist"), QJsonArray{kAlexey, QStringLiteral("ghost"), kOlga}},
                              {QStringLiteral("call_available"), available},
                              {QStringLiteral("call_notify_background_only"), false}}));
        // The stored row is read as well, to see that the values written while the sheet was open
        // outlived the save.
        const QJsonObject row = profile(kMaria);
        QCOMPARE(row.value(QStringLiteral("fcm_token")).toString(), QStringLiteral("token-of-another-device"));
        QCOMPARE(row.value(QStringLiteral("role")).toString(), QStringLiteral("subadmin"));
        QCOMPARE(row.value(QStringLiteral("call_visibility")).toString(), stored);
    }

    // A save the server refuses says why and keeps the sheet open with the choice; Escape then
    // discards it.
    void settingsSaveFailureKeepsTheSheet()
    {
        QVERIFY2(m_app.click(QStringLiteral("voiceContactsSettings")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallVisibilityHidden")));
        // The form must have finished loading before a choice is made in it.
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallSettingsSpinner")));
        standin::Fault f;
        // Only PATCH is made to fail, so reading profiles still works and the failure belongs to
        // the save alone.
        f.method = "PATCH";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.status = 503;
        m_app.server()->setFault(f);
        QVERIFY2(m_app.click(QStringLiteral("voiceCallVisibilityHidden")), qPrintable(m_app.error()));
        QVERIFY2(m_app.click(QStringLiteral("voiceCallSettingsSave")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallSettingsSaveError")));
        // No fixed wording is expected, only that there is a reason and that the sheet and the
        // snack bar give the same one.
        const QString reason = m_app.textOf(QStringLiteral("voiceCallSettingsSaveError"));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(m_app.snackBar(), reason);
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallSettingsSave"))->isEnabled());
        QVERIFY(m_app.item(QStringLiteral("voiceCallVisibilityHidden"))->property("checked").toBool());
        shot(QStringLiteral("settings_failed"));
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallSettingsTitle")));
        // "selected" is the seeded choice, so neither the refused save nor the Escape has changed
        // the row.
        QCOMPARE(profile(kMaria).value(QStringLiteral("call_visibility")).toString(), QStringLiteral("selected"));
    }

    // A profile read that fails shows the reason and "Повторить" instead of a form whose save
    // would overwrite the stored choice; the retry loads the form.
    void settingsLoadFailureOffersRetry()
    {
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.status = 500;
        // The contacts behind the sheet were loaded by init, so this fault meets the profile read
        // that opening the sheet starts.
        m_app.server()->setFault(f);
        QVERIFY2(m_app.click(QStringLiteral("voiceContactsSettings")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallSettingsLoadError")));
        QVERIFY(!m_app.item(QStringLiteral("voiceCallSettingsSave")));
        QVERIFY(m_app.checkLayout(QStringLiteral("voiceContactsScreen")));
        shot(QStringLiteral("settings_load_failed"));
        // Must come before the retry, which sends the same request and would otherwise meet the
        // same fault.
        m_app.server()->clearFaults();
        QVERIFY2(m_app.click(QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallSettingsSave")));
        QVERIFY(m_app.item(QStringLiteral("voiceCallVisibilitySelected"))->property("checked").toBool());
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallSettingsTitle")));
    }

    // The call picker, as a chat opens it: the same search; a tap closes it with that member's id
    // (a member who may not be called too), Escape closes it with none. A row without names is
    // titled with its id.
    void pickerChoosesAMember()
    {
        // Added after init opened the contacts, so the list behind does not know this row. The
        // picker makes its own search and gets it as a sixth member, at index 5.
        rest()->insertRow(QStringLiteral("profiles"),
                          QJsonObject{{QStringLiteral("id"), QStringLiteral("nameless-1")}});
        QQmlEngine *engine = qmlEngine(m_app.window());
        QVERIFY(engine);
        // A small host is written here to put the picker into the window, with an alias through
        // which C++ can reach it.
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Verta.VoiceCalls\nItem { property alias picker: p\n"
                          "VoiceCallUserPicker { id: p } }",
                          QUrl(QStringLiteral("qrc:/picker_host.qml")));
        // Creation is split in two so that the host already has its place in the window when
        // completeCreate finishes the bindings and runs the completion handlers. A plain create()
        // would finish them first.
        QObject *created = component.beginCreate(engine->rootContext());
        QVERIFY2(created, qPrintable(component.errorString()));
        // The object from beginCreate belongs to the caller. The pointer deletes the host when the
        // test returns, also when a failed check returns early; setParentItem gives it a place in
        // the scene but no owner.
        std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(created));
        host->setParentItem(m_app.window()->contentItem());
        component.completeCreate();
        QObject *picker = host->property("picker").value<QObject *>();
        QVERIFY(picker);
        // The signal is named by its text because the picker is known here only as a QObject,
        // without a C++ type to take a member pointer from.
        QSignalSpy finished(picker, SIGNAL(finished(QString)));

        // invokeMethod returns false if the picker has no such method, so a renamed one fails here
        // and not in a later wait.
        QVERIFY(QMetaObject::invokeMethod(picker, "pick"));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallUserPickerRow_4")));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallUserPickerTitle")), QStringLiteral("Кому позвонить"));
        QCOMPARE(m_app.item(QStringLiteral("voiceCallUserPickerRow_5"))->property("title").toString(),
                 QStringLiteral("nameless-1"));
        QVERIFY(m_app.checkLayout(QStringLiteral("voiceCallUserPicker")));
        shot(QStringLiteral("picker"));
        QVERIFY2(m_app.type(QStringLiteral("voiceCallUserPickerField"), QStringLiteral("лебедев")),
                 qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_Return);
        // Both conditions are needed: while the search runs the rows may be gone altogether, and
        // row 1 missing would by itself be taken for the result. Row 0 being there shows that the
        // answer has arrived.
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallUserPickerRow_1"))
                    && m_app.item(QStringLiteral("voiceCallUserPickerRow_0")));
        QCOMPARE(m_app.item(QStringLiteral("voiceCallUserPickerRow_0"))->property("title").toString(),
                 QStringLiteral("Лебедев Игорь"));
        QVERIFY2(m_app.click(QStringLiteral("voiceCallUserPickerRow_0")), qPrintable(m_app.error()));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), kIgor);

        // The picker has to be closed before it is opened again, or the row awaited next could be
        // one left from the first time.
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallUserPickerTitle")));
        QVERIFY(QMetaObject::invokeMethod(picker, "pick"));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallUserPickerRow_0")));
        m_app.keyClick(Qt::Key_Escape);
        // The spy keeps counting over both openings, so the second close brings it to 2. The empty
        // id in the last entry is how a caller tells a cancelled pick from a chosen member.
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.last().first().toString(), QString());
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so its generated meta-object code must be
// included here, after the class, for the test to link.
VERTA_TEST_CLASS(TstVoiceContactsScreen)
#include "tst_voice_contacts_screen.moc"
