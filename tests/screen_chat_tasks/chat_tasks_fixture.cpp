#include "chat_tasks_fixture.h"

#include "await_task.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "platform/supabase/auth_client.h"
#include "platform/router/navigation_router.h"
#include "rest_module.h"
#include "standin_server.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace verta::testing {

bool ChatTasksFixture::start()
{
    if (!m_app.start(QStringLiteral("ru")) || !m_app.signIn(QStringLiteral("alexey.smirnov@example.com")))
        return false;
    // The second client keeps its session in its own memory storage, so signing in here does not
    // replace the session of the application under test.
    m_mariaClient = std::make_unique<supabase::SupabaseClient>(
        m_app.server()->supabaseUrl(), QStringLiteral("test-anon-key"), supabase::ClientOptions{},
        std::make_shared<supabase::MemorySessionStorage>());
    const auto answer = await(m_mariaClient->auth().signInWithPassword(QStringLiteral("maria.ivanova@example.com"),
                                                                       QStringLiteral("demo12345")));
    if (!answer.session)
        return false;
    // The repository gets a bare pointer to the client, so m_mariaClient has to outlive it.
    m_mariaRepository = std::make_unique<chat::ChatRepository>(m_mariaClient.get());
    return true;
}

void ChatTasksFixture::stop()
{
    // Reverse order of start(): the repository goes before the client it points to, and both go
    // before the application whose server they use.
    m_mariaRepository.reset();
    m_mariaClient.reset();
    m_app.stop();
}

QObject *ChatTasksFixture::screenObject(const char *property) const
{
    QQuickItem *screen = m_app.item(QStringLiteral("chatChannelScreen"));
    return screen ? screen->property(property).value<QObject *>() : nullptr;
}

bool ChatTasksFixture::openChannel(const QString &location)
{
    // Each case starts on a channel screen opened anew, at its newest message: the same location
    // again would keep the last case's screen, scrolled wherever that case left it.
    if (m_app.router()->location() == location) {
        m_app.router()->go(QStringLiteral("/home"));
        if (!m_app.settledScreen(QStringLiteral("homeScreen")))
            return false;
    }
    m_app.router()->go(location);
    if (!m_app.settledScreen(QStringLiteral("chatChannelScreen")))
        return false;
    // Looked up afresh at each call, because the screen and its state may not exist yet while the
    // wait runs. Both waits drop their results; the last line decides by the Ready status alone.
    auto state = [this] { return qobject_cast<chat::ChatChannelScreenState *>(screenObject("chat")); };
    (void)QTest::qWaitFor(
        [&state] {
            return state() && state()->status() == chat::ChatChannelScreenState::Status::Ready
                   && state()->timeline()->feedsJoined();
        },
        15000);
    (void)m_app.waitForRest();
    return state() && state()->status() == chat::ChatChannelScreenState::Status::Ready;
}

bool ChatTasksFixture::waitForBubble(const QString &messageId)
{
    // The bubble only has to exist as an item; it may still lie outside the visible part of the
    // list.
    return QTest::qWaitFor([&] { return m_app.item(QStringLiteral("bubble_") + messageId) != nullptr; }, 15000);
}

// Gives the bubble's centre in scene coordinates, or (-1, -1) when there is no such bubble, which
// callers detect by a negative x.
QPointF ChatTasksFixture::bubbleCentre(const QString &messageId)
{
    // A person presses on a message at rest: while the list still scrolls to a message that
    // came in (the feed delivers it to an open screen), a press turns into a flick.
    const auto centre = [this, &messageId] {
        QQuickItem *bubble = m_app.item(QStringLiteral("bubble_") + messageId);
        return bubble ? bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)) : QPointF(-1, -1);
    };
    // A message below or above the part of the list in view is first turned into view with the
    // mouse wheel, as a person does.
    if (QQuickItem *bubble = m_app.item(QStringLiteral("bubble_") + messageId)) {
        QQuickItem *list = bubble->parentItem();
        // The bubble sits some levels below the list, so the parents are climbed until one is a
        // flickable; if none is, the scrolling is skipped.
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        // With a view from y 100 to 700, a centre at 900 is past the middle at 400 and wheels by
        // 1, one at 50 by -1. Forty steps bound the loop.
        for (int step = 0; list && step < 40; ++step) {
            const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            const QPointF c = centre();
            if (c.y() >= view.top() && c.y() <= view.bottom())
                break;
            m_app.wheel(list, c.y() > view.center().y() ? 1 : -1);
            if (!QTest::qWaitFor([list] { return !list->property("moving").toBool(); }, 3000))
                break;
        }
    }
    QPointF last = centre();
    QElapsedTimer still;
    still.start();
    QElapsedTimer clock;
    clock.start();
    // Each move seen restarts the 300 ms of stillness: a bubble last seen moving at 400 ms is
    // returned at about 700 ms. After 5 s the latest place is returned even if it still moves.
    while (still.elapsed() < 300 && clock.elapsed() < 5000) {
        QTest::qWait(50); // between two looks at its place

        const QPointF now = centre();
        if (now != last) {
            last = now;
            still.restart();
        }
    }
    return last;
}

bool ChatTasksFixture::longPress(const QString &messageId)
{
    const QPointF at = bubbleCentre(messageId);
    if (at.x() < 0)
        return false;
    QTest::mousePress(m_app.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::qWait(1200); // held: the length of the press is what makes it a long press
    QTest::mouseRelease(m_app.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    return true;
}

bool ChatTasksFixture::rightClick(const QString &messageId)
{
    const QPointF at = bubbleCentre(messageId);
    if (at.x() < 0)
        return false;
    QTest::mouseClick(m_app.window(), Qt::RightButton, Qt::NoModifier, at.toPoint());
    return true;
}

int ChatTasksFixture::pendingRequests(const QString &messageId) const
{
    int n = 0;
    // Counts rows in the server's table, so a request shown only on the screen does not count.
    for (const QJsonValue &v :
         standin::RestModule::of(m_app.server())->rows(QStringLiteral("chat_message_delete_requests"))) {
        const QJsonObject r = v.toObject();
        if (r.value(QStringLiteral("message_id")).toString() == messageId
            && r.value(QStringLiteral("status")).toString() == QStringLiteral("pending"))
            ++n;
    }
    return n;
}

bool ChatTasksFixture::messageStored(const QString &messageId) const
{
    for (const QJsonValue &v : standin::RestModule::of(m_app.server())->rows(QStringLiteral("chat_messages")))
        if (v.toObject().value(QStringLiteral("id")).toString() == messageId)
            return true;
    return false;
}

QJsonObject ChatTasksFixture::insertMessage(const QString &channel, const QString &user, const QString &body)
{
    // The row goes straight into the server's table, through neither user's client. The time is in
    // UTC with milliseconds, so messages inserted in quick succession can still differ in
    // created_at.
    return standin::RestModule::of(m_app.server())
        ->insertRow(QStringLiteral("chat_messages"),
                    QJsonObject{{"channel_id", channel},
                                {"user_id", user},
                                {"body", body},
                                {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                {"hidden_for", QJsonArray{}}});
}

int ChatTasksFixture::rpcCalls(const QString &procedure) const
{
    return int(m_app.server()->requests("POST", QStringLiteral("/supabase/rest/v1/rpc/") + procedure).size());
}

} // namespace verta::testing

namespace verta::testing {

bool ChatTasksFixture::inputFocused(const QString &field) const
{
    QQuickItem *item = m_app.item(field);
    // The named item is a wrapper; focus is held by the descendant whose object name is "input".
    // If either is absent the answer is false.
    QQuickItem *input = item ? item->findChild<QQuickItem *>(QStringLiteral("input")) : nullptr;
    return input && input->hasActiveFocus();
}

} // namespace verta::testing
