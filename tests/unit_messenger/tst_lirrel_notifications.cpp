/*
 * Runs the chat notifications against a real D-Bus session bus, where a fake server on a
 * connection of its own records each Notify call it accepts. For each test, init() starts the
 * server and then builds the open-channel state, the freedesktop service and the chat
 * notifications on top of both. Most tests call the show() helper, wait for its task and compare
 * the server's list with what should have arrived. Ids are remembered per chat object, so a fresh
 * one for each test keeps message ids from leaking between tests. Without a session bus the whole
 * class is skipped.
 */
#include <QtTest>

#include "await_task.h"
#include "features/lirrel/data/lirrel_chat_notifications.h"
#include "platform/notifications/local_notifications.h"
#include "platform/notifications/tray_notifications.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>

using namespace verta;
using namespace verta::lirrel;
using notifications::FreedesktopNotifications;

// A notification server on its own connection to the session bus, as a desktop runs one.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One accepted Notify call. A replacement is appended as well, so the list counts calls and
    // not the notifications left on screen.
    struct Shown {
        uint id;
        uint replaces;
        QString summary, body;
        QStringList actions;
    };
    QList<Shown> shown;
    QList<uint> closed;
    bool refuse = false;

public Q_SLOTS:
    // Qt picks the slot by the D-Bus signature of the incoming call. The types and their order
    // must stay those of the freedesktop Notify method, including the parameters the fake ignores,
    // or the call finds no slot.
    uint Notify(const QString &, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        // The error reply is what the caller gets; the returned 0 is then not sent. Nothing is
        // appended, so a refused call leaves the list as it was.
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
            return 0;
        }
        // As the specification asks, a replacement keeps its id. New ids start at 100 and follow
        // the list: the first is 100, and after two recorded calls the next new one is 102. They
        // are never 0, which in Notify means "replaces nothing".
        const uint id = replaces ? replaces : uint(100 + shown.size());
        shown.append({id, replaces, summary, body, actions});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// The chat notifications over freedesktop notifications on the session bus.
class TstLirrelNotifications : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeNotificationServer> m_server;
    // Null while no server runs; stopServer() relies on this.
    std::unique_ptr<QDBusConnection> m_serverBus;
    // Gives each start its own connection name (fake-notify-1, fake-notify-2), because Qt keeps
    // connections by name.
    int m_connection = 0;
    // Shared with m_chat, so a test opens or closes a channel on screen by setting it here.
    std::shared_ptr<LirrelActiveChat> m_active;
    std::shared_ptr<FreedesktopNotifications> m_service;
    std::unique_ptr<LirrelChatNotifications> m_chat;

    void startServer()
    {
        m_serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-notify-%1").arg(++m_connection)));
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_serverBus->registerObject(FreedesktopNotifications::kPath, m_server.get(),
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // The name is taken last, so that whoever sees the service on the bus also finds its
        // object there.
        QVERIFY(m_serverBus->registerService(FreedesktopNotifications::kService));
    }
    void stopServer()
    {
        // A test may have stopped the server itself and then ended early on a failed check;
        // cleanup() then comes here with nothing left to stop.
        if (!m_serverBus)
            return;
        m_serverBus->unregisterService(FreedesktopNotifications::kService);
        m_serverBus->unregisterObject(FreedesktopNotifications::kPath);
        // The connection is closed by its name, which is read from m_serverBus, so this has to
        // come before the reset.
        QDBusConnection::disconnectFromBus(m_serverBus->name());
        m_serverBus.reset();
        m_server.reset();
    }

    // Reports a message to the user "me". With the defaults it comes from someone else in channel
    // c1 under the default settings, so it is shown unless c1 is open. Note that showMessage()
    // takes the channel before the message id, the other way round from here.
    QCoro::Task<void> show(QString body, QString messageId, QString channel = QStringLiteral("c1"),
                           QString sender = QStringLiteral("peer"), LirrelNotifySettings s = {})
    {
        return m_chat->showMessage(body, channel, messageId, QStringLiteral("me"), sender, s,
                                   QStringLiteral("Штаб ралли"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run under dbus-run-session)");
    }
    void init()
    {
        startServer();
        m_active = std::make_shared<LirrelActiveChat>();
        m_service = std::make_shared<FreedesktopNotifications>();
        m_chat = std::make_unique<LirrelChatNotifications>(m_service, m_active);
    }
    void cleanup()
    {
        // The users of the service go before the service, and the server goes last, so nothing is
        // left talking to a stopped server.
        m_chat.reset();
        m_service.reset();
        stopServer();
    }

    void showsEachMessageOnce()
    {
        // The repeat has the same id but other spacing: messages are told apart by id, not by
        // text. The recorded body also shows that the outer spaces are cut off.
        testing::await(show(QStringLiteral("  Выезжаем в 7:00  "), QStringLiteral("m1")));
        testing::await(show(QStringLiteral("Выезжаем в 7:00"), QStringLiteral("m1")));
        QCOMPARE(m_server->shown.size(), 1);
        QCOMPARE(m_server->shown.first().summary, QStringLiteral("Штаб ралли"));
        QCOMPARE(m_server->shown.first().body, QStringLiteral("Выезжаем в 7:00"));
        // A click on the body is the "default" action.
        QVERIFY(m_server->shown.first().actions.contains(QStringLiteral("default")));
        // The number is derived from the message id alone, so the same message gives the same one
        // each time, and it must not be negative.
        QCOMPARE(LirrelChatNotifications::notificationIdFor(QStringLiteral("m1")),
                 LirrelChatNotifications::notificationIdFor(QStringLiteral("m1")));
        QVERIFY(LirrelChatNotifications::notificationIdFor(QStringLiteral("m1")) >= 0);
    }

    // Two reports arriving together (push and the realtime feed) show it once.
    void concurrentReportsShowOnce()
    {
        // QCoro tasks start running when called, so both reports are under way before either is
        // awaited. An id noted only after the server's answer would let the second one through.
        auto a = show(QStringLiteral("x"), QStringLiteral("m7"));
        auto b = show(QStringLiteral("x"), QStringLiteral("m7"));
        testing::await(std::move(a));
        testing::await(std::move(b));
        QCOMPARE(m_server->shown.size(), 1);
    }

    void remembersTheLast80Ids()
    {
        // "old" and n0 to n78 make 80 ids, so the repeat of "old" is still refused. n79 is the
        // 81st and pushes "old" out, which gives 81 shown and then 82 with "old" again. The
        // refused repeat must not renew the place of "old": otherwise n79 would push out n0
        // instead.
        testing::await(show(QStringLiteral("first"), QStringLiteral("old")));
        for (int i = 0; i < 79; ++i)
            testing::await(show(QStringLiteral("n"), QStringLiteral("n%1").arg(i)));
        testing::await(show(QStringLiteral("again"), QStringLiteral("old")));
        QCOMPARE(m_server->shown.size(), 80); // still remembered
        testing::await(show(QStringLiteral("n"), QStringLiteral("n79")));
        testing::await(show(QStringLiteral("again"), QStringLiteral("old")));
        QCOMPARE(m_server->shown.size(), 82); // forgotten after 80 newer ids, shown again
        QCOMPARE(m_server->shown.last().body, QStringLiteral("again"));
    }

    void bodies_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        // Up to 180 characters stay whole. A longer text keeps its first 177 and gets an ellipsis,
        // so 181 characters become 178. The last row has 184 characters but 180 after trimming, so
        // the length must be measured after the trim.
        QTest::newRow("180 whole") << QString(180, QLatin1Char('a')) << QString(180, QLatin1Char('a'));
        QTest::newRow("181 cut") << QString(181, QLatin1Char('b'))
                                 << QString(177, QLatin1Char('b')) + QStringLiteral("…");
        QTest::newRow("trimmed first") << QStringLiteral("  ") + QString(180, QLatin1Char('c')) + QStringLiteral("  ")
                                       << QString(180, QLatin1Char('c'));
    }
    void bodies()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        testing::await(show(body, QStringLiteral("b1")));
        QCOMPARE(m_server->shown.size(), 1);
        QCOMPARE(m_server->shown.first().body, shown);
    }

    void aBlankBodyShowsNothingButIsRemembered()
    {
        // The id is taken before the text is looked at, so the later report with text counts as a
        // repeat.
        testing::await(show(QStringLiteral("   "), QStringLiteral("m2")));
        testing::await(show(QStringLiteral("now with text"), QStringLiteral("m2")));
        QCOMPARE(m_server->shown.size(), 0);
    }

    void followsThePolicyAndTheOpenChannel()
    {
        // The default mode is notInChat. m3 is the user's own message and m4 arrives while its
        // channel is open, so both are refused. m5 belongs to another channel and m6 comes after
        // the channel was closed, so these two are shown.
        testing::await(show(QStringLiteral("mine"), QStringLiteral("m3"), QStringLiteral("c1"), QStringLiteral("me")));
        m_active->set(QStringLiteral("c1"));
        testing::await(show(QStringLiteral("here"), QStringLiteral("m4"), QStringLiteral("c1")));
        testing::await(show(QStringLiteral("elsewhere"), QStringLiteral("m5"), QStringLiteral("c2")));
        m_active->set(std::nullopt);
        testing::await(show(QStringLiteral("here again"), QStringLiteral("m6"), QStringLiteral("c1")));
        QStringList bodies;
        for (const auto &s : m_server->shown)
            bodies.append(s.body);
        QCOMPARE(bodies, (QStringList{"elsewhere", "here again"}));
        // A message the policy refused is not remembered: reported again once allowed, it shows.
        testing::await(show(QStringLiteral("here"), QStringLiteral("m4"), QStringLiteral("c1")));
        QCOMPARE(m_server->shown.size(), 3);
    }

    void aFailedShowIsLoggedAndSwallowed()
    {
        // The id is recorded although the server refused, so the second report shows nothing even
        // when the server accepts again. The error ends in the log and does not come out of the
        // awaited task.
        m_server->refuse = true;
        testing::LogCapture log;
        testing::await(show(QStringLiteral("x"), QStringLiteral("m8")));
        QVERIFY(log.contains(QStringLiteral("[lirrel_chat_notif] show: ")));
        m_server->refuse = false;
        testing::await(show(QStringLiteral("x"), QStringLiteral("m8")));
        QCOMPARE(m_server->shown.size(), 0); // recorded all the same
    }

    // Without a notification service the initialisation fails and reaches the caller; it is tried
    // again with the next message.
    void noServiceFailsTheInitialisation()
    {
        stopServer();
        // The name is given up on the server's connection but looked up on the default session
        // connection, so wait until the bus reports it gone.
        QTRY_VERIFY(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered(FreedesktopNotifications::kService));
        // Unlike a refused show, which is only logged, a failed initialisation comes out of the
        // task as StateError.
        QVERIFY(testing::awaitFailure<StateError>(show(QStringLiteral("x"), QStringLiteral("m9"))));
        startServer();
        testing::await(show(QStringLiteral("y"), QStringLiteral("m10")));
        QCOMPARE(m_server->shown.size(), 1);
    }

    // The tray's messages (Windows) belong to the widget application: without one, or before the
    // initialisation, they fail as an error the callers take their failure paths on.
    void trayWithoutItsApplicationFails()
    {
        notifications::TrayNotifications tray;
        QVERIFY(testing::awaitFailure<StateError>(tray.show({1, QStringLiteral("t"), QStringLiteral("b"), {}, {}})));
        QVERIFY(testing::awaitFailure<StateError>(tray.initialize()));
        // Cancelling completes without an error even though nothing was initialised or shown.
        testing::await(tray.cancel(1));
    }

    // The server's answers come back as our ids: a click, an action, and a cancel.
    void clicksActionsAndCancel()
    {
        // This test uses the service directly, so it has to initialise it itself.
        testing::await(m_service->initialize());
        QSignalSpy tapped(m_service.get(), &notifications::LocalNotifications::tapped);
        QSignalSpy acted(m_service.get(), &notifications::LocalNotifications::actionInvoked);
        notifications::LocalNotification n{.id = 42,
                                           .title = QStringLiteral("Звонок"),
                                           .body = QStringLiteral("Мария"),
                                           .payload = QStringLiteral("call-1"),
                                           .actions = {{QStringLiteral("accept"), QStringLiteral("Принять")}}};
        testing::await(m_service->show(n));
        QCOMPARE(m_server->shown.size(), 1);
        // The server's id is 100 while ours is 42, so a mix-up of the two would show in the checks
        // below.
        const uint serverId = m_server->shown.first().id;
        // The protocol sends actions as a flat list of key and label pairs. "default" comes first
        // with an empty label, then the caller's own.
        QCOMPARE(m_server->shown.first().actions, (QStringList{"default", "", "accept", "Принять"}));
        // The signal travels over the bus, so the result arrives later and needs QTRY_COMPARE.
        // "default" becomes tapped with our id and payload; another key becomes actionInvoked with
        // the key as its second argument.
        Q_EMIT m_server->ActionInvoked(serverId, QStringLiteral("default"));
        QTRY_COMPARE(tapped.count(), 1);
        QCOMPARE(tapped.first().at(0).toInt(), 42);
        QCOMPARE(tapped.first().at(1).toString(), QStringLiteral("call-1"));
        Q_EMIT m_server->ActionInvoked(serverId, QStringLiteral("accept"));
        QTRY_COMPARE(acted.count(), 1);
        QCOMPARE(acted.first().at(1).toString(), QStringLiteral("accept"));
        // Showing the same id again replaces it; cancelling closes the server's notification.
        testing::await(m_service->show(n));
        // The service has to remember that 42 stands for 100 on the server to pass it as the id to
        // replace. Cancelling forgets the pair, so the second cancel sends nothing.
        QCOMPARE(m_server->shown.last().replaces, serverId);
        testing::await(m_service->cancel(42));
        QCOMPARE(m_server->closed, QList<uint>{serverId});
        testing::await(m_service->cancel(42)); // unknown now: nothing
        QCOMPARE(m_server->closed.size(), 1);
    }
};

VERTA_TEST_CLASS(TstLirrelNotifications)
#include "tst_lirrel_notifications.moc"
