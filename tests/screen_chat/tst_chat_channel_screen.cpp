#include <QtTest>

#include "app_window_fixture.h"
#include "calls_module.h"
#include "fake_media_room.h"
#include "features/chat/data/chat_channel_timeline.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "features/lirrel/data/lirrel_providers.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "platform/async/async_utils.h"
#include "platform/mediaroom/media_room_provider.h"
#include "platform/router/navigation_router.h"
#include "platform/state/app_container.h"
#include "rest_module.h"
#include "standin_server.h"
#include "storage_module.h"
#include "test_registry.h"
#include "test_support.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_manager.h"
#include "theme_tokens.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::chat;
using testing::AppWindowFixture;
using testing::FakeMediaRoomFactory;

namespace {
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kGeneral = QStringLiteral("7a000000-0000-4000-8000-000000000001");
const QString kBranchTalk = QStringLiteral("7a000000-0000-4000-8000-000000000004");
const QString kStaffGroup = QStringLiteral("7a000000-0000-4000-8000-000000000002");
const QString kDirectAM = QStringLiteral("7a000000-0000-4000-8000-000000000003");
// A WAV file of `ms` milliseconds of a 440 Hz tone (16-bit mono, 8 kHz).
QByteArray toneWav(int ms)
{
    const int rate = 8000;
    const int samples = rate * ms / 1000;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const auto v = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
    return wav;
}

QByteArray photoPng(int width = 520, int height = 400)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x4e, 0x7d, 0x3a));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); x += 1)
            if ((x / 40 + y / 40) % 2)
                image.setPixel(x, y, qRgb(0xc8, 0xa0, 0x5a));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
} // namespace

// The channel screen in the running window against the stand-in, driven by mouse and keys: the
// general chat sends with Enter (Shift+Enter breaks the line), a message of another member comes
// in over the feed and is marked read, an older page comes in above without moving the rows in
// view, a call is placed from a branch over the fake media room; a failed send gives the text
// back, and a message the feed delivers twice is listed once.
class TstChatChannelScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    std::shared_ptr<FakeMediaRoomFactory> m_rooms = std::make_shared<FakeMediaRoomFactory>();

    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    ChatChannelScreenState *state() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("chatChannelScreen"));
        return screen ? qobject_cast<ChatChannelScreenState *>(screen->property("chat").value<QObject *>()) : nullptr;
    }
    ChatMessageListModel *model() const { return state() ? state()->timeline()->messages() : nullptr; }
    QString inputText() const
    {
        QQuickItem *field = m_app.item(QStringLiteral("chatMessageInput"));
        return field ? field->property("text").toString() : QString();
    }
    void shot(const QString &name) { QVERIFY(!m_app.saveScreenshot(QStringLiteral("chat_") + name).isEmpty()); }

    // Opens `location` and waits until its conversation is shown.
    bool open(const QString &location)
    {
        m_app.router()->go(location);
        if (!m_app.settledScreen(QStringLiteral("chatChannelScreen")))
            return false;
        (void)QTest::qWaitFor(
            [this] {
                return state() && state()->status() == ChatChannelScreenState::Status::Ready
                       && state()->timeline()->feedsJoined();
            },
            15000);
        (void)m_app.waitForRest();
        return state() && state()->status() == ChatChannelScreenState::Status::Ready;
    }
    QJsonObject insertMessage(const QString &channel, const QString &user, const QString &body, qint64 secondsAgo = 0)
    {
        return rest()->insertRow(
            QStringLiteral("chat_messages"),
            QJsonObject{
                {"channel_id", channel},
                {"user_id", user},
                {"body", body},
                {"created_at", QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs)},
                {"hidden_for", QJsonArray{}}});
    }
    QList<QJsonObject> rpcBodies(const QString &procedure) const
    {
        QList<QJsonObject> out;
        for (const auto &r : m_app.server()->requests("POST", QStringLiteral("/supabase/rest/v1/rpc/") + procedure))
            out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }
    // The top of a row's bubble in window coordinates, or NaN when it is not shown.
    qreal bubbleTop(const QString &messageId) const
    {
        QQuickItem *bubble = m_app.item(QStringLiteral("bubble_") + messageId);
        return bubble ? bubble->mapToScene(QPointF(0, 0)).y() : qQNaN();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(
            m_app.start(QStringLiteral("ru"), {mediaroom::mediaRoomFactoryProvider.overrideWithValue(
                                                  std::static_pointer_cast<mediaroom::MediaRoomFactory>(m_rooms))}),
            qPrintable(m_app.error()));
        standin::MediaRoomSettings media;
        media.url = QStringLiteral("ws://media.test");
        standin::CallsModule::of(m_app.server())->setMediaRoom(media);
        QVERIFY(m_app.signIn(QStringLiteral("alexey.smirnov@example.com")));
    }
    void cleanupTestCase() { m_app.stop(); }
    void init() { m_app.clearSnackBars(); }

    // The general chat: it opens with the message field taking the keys, typed by keys,
    // Shift+Enter breaks the line, Enter sends; the message shows once as the member's own,
    // "Отправлено" until the receipts say more.
    void generalChatSendsWithEnter()
    {
        QVERIFY(open(QStringLiteral("/chat/channel")));
        QCOMPARE(m_app.textOf(QStringLiteral("chatChannelTitle")), QStringLiteral("Общий чат"));
        QVERIFY(m_app.item(QStringLiteral("bubble_7b000000-0000-4000-8000-000000000002")));
        auto *active = app::appContainer().read(lirrel::lirrelActiveChatProvider).get();
        QCOMPARE(active->channelId(), std::optional<QString>(kGeneral));
        QVERIFY(m_app.checkLayout(QStringLiteral("chatChannelScreen")));
        const int before = model()->count();

        const auto field = [this] {
            QQuickItem *bar = m_app.item(QStringLiteral("chatMessageInput"));
            return bar ? AppWindowFixture::findVisible(bar, QStringLiteral("input")) : nullptr;
        };
        QTRY_VERIFY(field() && field()->hasActiveFocus());
        m_app.typeText(QStringLiteral("Кто берёт лебёдку?"));
        m_app.keyClick(Qt::Key_Return, Qt::ShiftModifier);
        m_app.typeText(QStringLiteral("Вторая строка"));
        QCOMPARE(inputText(), QStringLiteral("Кто берёт лебёдку?\nВторая строка"));
        shot(QStringLiteral("general_typed"));
        QSignalSpy sent(state(), &ChatChannelScreenState::sendFinished);
        m_app.keyClick(Qt::Key_Return);
        QTRY_COMPARE(sent.size(), 1);
        QCOMPARE(inputText(), QString());
        QTRY_COMPARE(model()->count(), before + 1);
        const ChatMessageRow last = model()->rows().last();
        QCOMPARE(last.message.body, QStringLiteral("Кто берёт лебёдку?\nВторая строка"));
        QVERIFY(last.own);
        QTRY_VERIFY(m_app.item(QStringLiteral("bubble_") + last.message.id));
        QTRY_COMPARE(ChatMessageListModel::markOf(model()->rows().last()), ChatMessageListModel::Mark::Sent);
        shot(QStringLiteral("general_sent"));

        // Enter on an empty input sends nothing.
        m_app.keyClick(Qt::Key_Return);
        QTest::qWait(300); // a while in which nothing may be sent
        QCOMPARE(model()->count(), before + 1);
    }

    // Another member writes: the row comes in over the feed at the end, the list (at its end)
    // follows it, and it is acknowledged and marked read while the screen is shown.
    void messageOfAnotherMemberArrivesAndIsRead()
    {
        QVERIFY(open(QStringLiteral("/chat/channel")));
        const int before = model()->count();
        const QString id = insertMessage(kGeneral, kMaria, QStringLiteral("Я возьму, и трос тоже"))
                               .value(QStringLiteral("id"))
                               .toString();
        QTRY_COMPARE(model()->count(), before + 1);
        QCOMPARE(model()->rows().last().message.id, id);
        QVERIFY(!model()->rows().last().own);
        QTRY_VERIFY(m_app.item(QStringLiteral("bubble_") + id));
        auto called = [&](const QString &procedure, const std::function<bool(const QJsonObject &)> &match) {
            const QList<QJsonObject> bodies = rpcBodies(procedure);
            return std::any_of(bodies.cbegin(), bodies.cend(), match);
        };
        QTRY_VERIFY(called(QStringLiteral("chat_ack_message_delivered"),
                           [&](const QJsonObject &b) { return b.value("p_message_id").toString() == id; }));
        QTRY_VERIFY(called(QStringLiteral("chat_mark_channel_read"), [&](const QJsonObject &b) {
            return b.value("p_channel_id").toString() == kGeneral && b.value("p_last_message_id").toString() == id;
        }));
        // The same row delivered again is not listed twice.
        const ChatMessage again = model()->rows().last().message;
        QSignalSpy refreshed(state()->timeline(), &ChatChannelTimeline::refreshed);
        ChatChannelTimeline *timeline = state()->timeline();
        async::fireAndForget([timeline, again] { return timeline->handleIncoming(again); });
        QTRY_VERIFY(refreshed.size() >= 1);
        QCOMPARE(model()->count(), before + 1);
        // The new bubble is in view, the last one of the list.
        QQuickItem *list = m_app.item(QStringLiteral("chatMessageList"));
        QVERIFY(list);
        const qreal listTop = list->mapToScene(QPointF(0, 0)).y();
        const qreal listBottom = list->mapToScene(QPointF(0, list->height())).y();
        QQuickItem *bubble = m_app.item(QStringLiteral("bubble_") + id);
        QTRY_VERIFY(bubbleTop(id) >= listTop && bubbleTop(id) + bubble->height() <= listBottom);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        shot(QStringLiteral("general_arrived"));
    }

    // A channel of more than one page opens at its newest message; scrolled to the top, the
    // older page comes in above and the rows in view stay where they were.
    void olderPageComesInWithoutAJump()
    {
        for (int i = 0; i < 150; ++i)
            insertMessage(kStaffGroup, i % 2 ? kMaria : kAlexey, QStringLiteral("Сообщение %1").arg(i + 1),
                          3600 * 24 * 5 - i * 60);
        QVERIFY(open(QStringLiteral("/chat/channel/") + kStaffGroup));
        QCOMPARE(model()->count(), ChatChannelTimeline::kPageSize);
        QVERIFY(state()->timeline()->hasOlder());
        QQuickItem *list = m_app.item(QStringLiteral("chatMessageList"));
        QVERIFY(list);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        shot(QStringLiteral("group_newest"));

        // Scroll up with the wheel until the top is reached and the older page has been read:
        // the row that was first stays where it rests at the top of the list.
        QElapsedTimer clock;
        clock.start();
        const QString firstId = model()->rows().first().message.id;
        while (model()->count() == ChatChannelTimeline::kPageSize && clock.elapsed() < 20000) {
            m_app.wheel(list, -3);
            QTest::qWait(60); // the wheel turned at a person's pace, not all at once
        }
        QVERIFY(model()->count() > ChatChannelTimeline::kPageSize);
        QTRY_VERIFY(!state()->timeline()->loadingOlder());
        QTRY_VERIFY(!list->property("moving").toBool());
        QTRY_VERIFY(m_app.item(QStringLiteral("bubble_") + firstId));
        const qreal restingTop = list->mapToScene(QPointF(0, 0)).y() + list->property("topMargin").toReal();
        QTRY_VERIFY2(qAbs(bubbleTop(firstId) - restingTop) < 2.0,
                     qPrintable(QStringLiteral("at %1, not %2").arg(bubbleTop(firstId)).arg(restingTop)));
        const qreal topAfter = bubbleTop(firstId);
        QVERIFY(!list->property("atYBeginning").toBool());
        QCOMPARE(model()->rows().at(model()->count() - ChatChannelTimeline::kPageSize).message.id, firstId);
        shot(QStringLiteral("group_older_page"));

        // Scrolled up, a new message does not pull the list down.
        const QString id =
            insertMessage(kStaffGroup, kMaria, QStringLiteral("Новое снизу")).value(QStringLiteral("id")).toString();
        QTRY_COMPARE(model()->rows().last().message.id, id);
        QTest::qWait(300); // a while in which the list may not move
        QCOMPARE(bubbleTop(firstId), topAfter);
    }

    // A branch of the direct chat with Maria: titled with her name; the phone button places a
    // voice call to her through the calls API and opens the in-call page over the media room.
    void callPlacedFromABranch()
    {
        QVERIFY(open(QStringLiteral("/chat/channel/") + kBranchTalk
                     + QStringLiteral("?title=%D0%9E%D0%B1%D1%89%D0%B5%D0%BD%D0%B8%D0%B5&branch=1")));
        QCOMPARE(state()->peerId(), kMaria);
        QCOMPARE(m_app.textOf(QStringLiteral("chatChannelTitle")), QStringLiteral("Иванова Мария"));
        QVERIFY(m_app.checkLayout(QStringLiteral("chatChannelScreen")));
        shot(QStringLiteral("branch"));
        QVERIFY2(m_app.click(QStringLiteral("chatVoiceCallButton")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QTRY_VERIFY(m_rooms->last() && m_rooms->last()->hasLocalParticipant());
        QCOMPARE(m_rooms->last()->url(), QStringLiteral("ws://media.test"));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallTitle")), QStringLiteral("Иванова Мария"));
        const auto starts = m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/start"));
        QCOMPARE(starts.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(starts.first().body).object();
        QCOMPARE(body.value("callee_id").toString(), kMaria);
        QCOMPARE(body.value("video").toBool(), false);
        shot(QStringLiteral("call_from_branch"));
        QVERIFY(m_app.click(QStringLiteral("voiceCallEndButton")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
    }

    // A direct chat opened without the branch flag hands over to its default branch, titled with
    // the peer's name; going back leaves the conversation and the open-chat record is cleared.
    void directChatOpensItsBranch()
    {
        m_app.router()->go(QStringLiteral("/home"));
        QVERIFY(m_app.settledScreen(QStringLiteral("homeScreen")));
        QCoro::Task<QVariant> page = m_app.router()->push(QStringLiteral("/chat/channel/") + kDirectAM);
        Q_UNUSED(page);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.router()->location().startsWith(QStringLiteral("/chat/channel/") + kBranchTalk),
                                 15000);
        QVERIFY(m_app.router()->location().endsWith(QStringLiteral("&branch=1")));
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
        QTRY_VERIFY(state() && state()->status() == ChatChannelScreenState::Status::Ready);
        QCOMPARE(state()->timeline()->conversationId(), kBranchTalk);
        QTRY_COMPARE(m_app.textOf(QStringLiteral("chatChannelTitle")), QStringLiteral("Иванова Мария"));
        auto *active = app::appContainer().read(lirrel::lirrelActiveChatProvider).get();
        QTRY_COMPARE(active->channelId(), std::optional<QString>(kBranchTalk));
        // The display-name mode changes while the screen is open: the title follows.
        auto *mode = app::appContainer().read(lirrel::lirrelDisplayNameModeProvider).get();
        mode->setDisplayNameMode(lirrel::LirrelDisplayNameMode::nickname);
        QTRY_COMPARE(m_app.textOf(QStringLiteral("chatChannelTitle")), QStringLiteral("maria_trail"));
        mode->setDisplayNameMode(lirrel::LirrelDisplayNameMode::fullName);
        QTRY_COMPARE(m_app.textOf(QStringLiteral("chatChannelTitle")), QStringLiteral("Иванова Мария"));
        QVERIFY(m_app.click(QStringLiteral("chatChannelBackArrow")));
        QVERIFY(m_app.settledScreen(QStringLiteral("homeScreen")));
        QTRY_COMPARE(active->channelId(), std::optional<QString>());
    }

    // A channel that does not exist: the error view with the general failure text; without a
    // general chat: "Чат недоступен. Обратитесь к администратору."; "Повторить" loads again.
    void channelsThatCannotBeOpened()
    {
        m_app.router()->go(QStringLiteral("/chat/channel/7a000000-0000-4000-8000-0000000000ff"));
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
        QTRY_VERIFY(state() && state()->status() == ChatChannelScreenState::Status::Error);
        QCOMPARE(m_app.textOf(QStringLiteral("errorMessage")),
                 QStringLiteral("Не удалось выполнить запрос. Проверьте сеть и повторите позже."));
        QVERIFY(m_app.checkLayout(QStringLiteral("chatChannelScreen")));
        shot(QStringLiteral("missing_channel"));

        QJsonObject general;
        for (const QJsonValue &v : rest()->rows(QStringLiteral("chat_channels")))
            if (v.toObject().value(QStringLiteral("id")).toString() == kGeneral)
                general = v.toObject();
        rest()->deleteRows(QStringLiteral("chat_channels"), [](const QJsonObject &row) {
            return row.value(QLatin1String("id")).toString() == kGeneral;
        });
        m_app.router()->go(QStringLiteral("/chat/channel"));
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
        QTRY_VERIFY(state() && state()->status() == ChatChannelScreenState::Status::Error);
        QCOMPARE(m_app.textOf(QStringLiteral("errorMessage")),
                 QStringLiteral("Чат недоступен. Обратитесь к администратору."));
        // The general chat is back; "Повторить" opens it.
        rest()->insertRow(QStringLiteral("chat_channels"), general);
        QVERIFY(m_app.click(QStringLiteral("retryButton")));
        QTRY_VERIFY(state()->status() == ChatChannelScreenState::Status::Ready);
        QTRY_VERIFY(m_app.item(QStringLiteral("bubble_7b000000-0000-4000-8000-000000000017")));
    }

    // A step over its own bound fails the load as a failed request does (the channel row after
    // 8 s, the messages after 10 s), not with the whole load's time-out text; deletion requests
    // that do not come within 8 s leave no labels and the conversation opens.
    void loadStepsOverTheirBounds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::newRow("channel row") << "/supabase/rest/v1/chat_channels" << false;
        QTest::newRow("messages") << "/supabase/rest/v1/chat_messages" << false;
        QTest::newRow("deletion requests") << "/supabase/rest/v1/chat_message_delete_requests" << true;
    }
    void loadStepsOverTheirBounds()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        m_app.router()->go(QStringLiteral("/home"));
        QVERIFY(m_app.settledScreen(QStringLiteral("homeScreen")));
        standin::Fault hanging;
        hanging.method = "GET";
        hanging.pathPrefix = path;
        hanging.hang = true;
        hanging.times = 1;
        const QString fault = m_app.server()->setFault(hanging);
        m_app.router()->go(QStringLiteral("/chat/channel/") + kStaffGroup);
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(state() && state()->status() != ChatChannelScreenState::Status::Loading, 18000);
        m_app.server()->removeFault(fault);
        if (opens) {
            QCOMPARE(state()->status(), ChatChannelScreenState::Status::Ready);
            QVERIFY(model()->count() > 0);
        } else {
            QCOMPARE(state()->status(), ChatChannelScreenState::Status::Error);
            QCOMPARE(m_app.textOf(QStringLiteral("errorMessage")),
                     QStringLiteral("Не удалось выполнить запрос. Проверьте сеть и повторите позже."));
        }
    }

    // Leaving a conversation asks the hub counters to read again, so the badges show what was
    // read in it.
    void leavingRefreshesTheHubCounters()
    {
        m_app.router()->go(QStringLiteral("/settings"));
        QVERIFY(m_app.settledScreen(QStringLiteral("settingsScreen")));
        QCoro::Task<QVariant> page = m_app.router()->push(QStringLiteral("/chat/channel"));
        Q_UNUSED(page);
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(state() && state()->status() == ChatChannelScreenState::Status::Ready, 15000);
        // The counters' reads the opening itself starts are done before the count is taken: a
        // time, as nothing tells when the last of them has been sent.
        QTest::qWait(500);
        const qsizetype before = rpcBodies(QStringLiteral("chat_count_unread_messages")).size();
        QVERIFY(m_app.click(QStringLiteral("chatChannelBackArrow")));
        QVERIFY(m_app.settledScreen(QStringLiteral("settingsScreen")));
        QTRY_VERIFY(rpcBodies(QStringLiteral("chat_count_unread_messages")).size() > before);
    }

    // The bubbles in the channel screen: text with Markdown and a link, a photo with and without
    // its file and a caption, a document with and without its file, voice notes with and without
    // a transcript, the delivery marks of the member's own messages, a deletion-pending label;
    // the voice note with a file is played and paused by the mouse.
    void bubblesOfEveryKind()
    {
        auto *storage =
            dynamic_cast<standin::StorageModule *>(m_app.server()->moduleAt(QStringLiteral("/supabase/storage/v1")));
        QVERIFY(storage);
        storage->putObject(QStringLiteral("chat-media"), QStringLiteral("talk/note.wav"), toneWav(2500),
                           QByteArrayLiteral("audio/wav"));
        storage->putObject(QStringLiteral("chat-media"), QStringLiteral("talk/ford.png"), photoPng(),
                           QByteArrayLiteral("image/png"));
        storage->putObject(QStringLiteral("chat-media"), QStringLiteral("talk/tower.png"), photoPng(300, 600),
                           QByteArrayLiteral("image/png"));
        const QString base =
            m_app.server()->baseUrl() + QStringLiteral("/supabase/storage/v1/object/public/chat-media/talk/");
        const QString at = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
        const QString voiceId = rest()
                                    ->insertRow(QStringLiteral("chat_messages"),
                                                QJsonObject{{"channel_id", kBranchTalk},
                                                            {"user_id", kMaria},
                                                            {"body", QStringLiteral("🎤 Голосовое сообщение")},
                                                            {"message_type", "voice"},
                                                            {"voice_duration_ms", 2500},
                                                            {"media_url", base + QStringLiteral("note.wav")},
                                                            {"created_at", at},
                                                            {"hidden_for", QJsonArray{}}})
                                    .value(QStringLiteral("id"))
                                    .toString();
        rest()->insertRow(
            QStringLiteral("chat_messages"),
            QJsonObject{{"channel_id", kBranchTalk},
                        {"user_id", kAlexey},
                        {"body", QStringLiteral("Брод у моста, вид сверху")},
                        {"message_type", "image"},
                        {"media_url", base + QStringLiteral("ford.png")},
                        {"created_at", QDateTime::currentDateTimeUtc().addSecs(-50).toString(Qt::ISODateWithMs)},
                        {"hidden_for", QJsonArray{}}});
        const QString towerId =
            rest()
                ->insertRow(QStringLiteral("chat_messages"),
                            QJsonObject{{"channel_id", kBranchTalk},
                                        {"user_id", kAlexey},
                                        {"body", QStringLiteral("Вышка на КП")},
                                        {"message_type", "image"},
                                        {"media_url", base + QStringLiteral("tower.png")},
                                        {"created_at",
                                         QDateTime::currentDateTimeUtc().addSecs(-45).toString(Qt::ISODateWithMs)},
                                        {"hidden_for", QJsonArray{}}})
                .value(QStringLiteral("id"))
                .toString();
        // Alexey asked to delete his last demo message of the branch.
        rest()->insertRow(QStringLiteral("chat_message_delete_requests"),
                          QJsonObject{{"message_id", QStringLiteral("7b000000-0000-4000-8000-000000000012")},
                                      {"channel_id", kBranchTalk},
                                      {"requested_by", kAlexey},
                                      {"status", "pending"}});
        QVERIFY(open(QStringLiteral("/chat/channel/") + kBranchTalk + QStringLiteral("?branch=1")));
        // A photo keeps its proportions within 260 x 320: the tall one is not cut to a wide box.
        QQuickItem *tower = m_app.item(QStringLiteral("bubble_") + towerId);
        QVERIFY(tower);
        QQuickItem *towerBox = AppWindowFixture::findVisible(tower, QStringLiteral("bubbleImage"));
        QVERIFY(towerBox);
        QTRY_COMPARE(towerBox->height(), 320.0);
        QCOMPARE(towerBox->width(), 160.0);
        QVERIFY(m_app.checkLayout(QStringLiteral("chatChannelScreen")));
        shot(QStringLiteral("bubbles_end"));
        QQuickItem *list = m_app.item(QStringLiteral("chatMessageList"));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        shot(QStringLiteral("bubbles_start"));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");

        QQuickItem *pending = nullptr;
        QTRY_VERIFY((pending = m_app.item(QStringLiteral("bubble_7b000000-0000-4000-8000-000000000012"))));
        QQuickItem *label = AppWindowFixture::findVisible(pending, QStringLiteral("bubbleDeletePending"));
        QVERIFY(label);
        // The marks of the member's own messages: read, delivered, sent.
        const QList<QPair<QString, QString>> marks{{QStringLiteral("06"), QStringLiteral("Прочитано")},
                                                   {QStringLiteral("08"), QStringLiteral("Доставлено")},
                                                   {QStringLiteral("12"), QStringLiteral("Отправлено")}};
        for (const auto &[n, text] : marks) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, n.toInt() - 5), Q_ARG(int, 1));
            QQuickItem *bubble = nullptr;
            QTRY_VERIFY((bubble = m_app.item(QStringLiteral("bubble_7b000000-0000-4000-8000-0000000000") + n)));
            QQuickItem *mark = AppWindowFixture::findVisible(bubble, QStringLiteral("bubbleMarkLabel"));
            QVERIFY(mark);
            QCOMPARE(mark->property("text").toString(), text);
        }
        // A read message's ticks show on its bubble in every theme.
        QQuickItem *read = m_app.item(QStringLiteral("bubble_7b000000-0000-4000-8000-000000000006"));
        QVERIFY(read);
        QQuickItem *tick = AppWindowFixture::findVisible(read, QStringLiteral("bubbleMarkIcon"));
        QVERIFY(tick);
        const QString themeBefore = testing::themeTokens()->themeId();
        for (const theme::VertaAppThemeChoice &choice : theme::vertaAppThemeChoices()) {
            testing::themeTokens()->manager()->setTheme(choice.themeId);
            QTRY_VERIFY(testing::themeTokens()->themeId() == choice.themeId && !testing::themeTokens()->animating());
            const QColor ink = tick->property("color").value<QColor>();
            const QColor ground = read->property("color").value<QColor>();
            QVERIFY2(ink.alphaF() > 0.99 && theme::contrastRatio(ink, ground) >= 3.0,
                     qPrintable(
                         QStringLiteral("%1: %2 on %3").arg(choice.themeId, ink.name(QColor::HexArgb), ground.name())));
        }
        testing::themeTokens()->manager()->setTheme(themeBefore);
        QTRY_VERIFY(!testing::themeTokens()->animating());
        // Maria's messages carry no mark.
        QQuickItem *others = m_app.item(QStringLiteral("bubble_7b000000-0000-4000-8000-000000000011"));
        QVERIFY(others);
        QVERIFY(!AppWindowFixture::findVisible(others, QStringLiteral("bubbleMarkLabel")));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");

        QQuickItem *voice = nullptr;
        QTRY_VERIFY((voice = m_app.item(QStringLiteral("bubble_") + voiceId)));
        QQuickItem *play = AppWindowFixture::findVisible(voice, QStringLiteral("voicePlayButton"));
        QQuickItem *time = AppWindowFixture::findVisible(voice, QStringLiteral("voiceTime"));
        QVERIFY(play && time);
        QCOMPARE(time->property("text").toString(), QStringLiteral("00:00 / 00:02"));
        QVERIFY2(m_app.clickItem(play, QStringLiteral("voicePlayButton")), qPrintable(m_app.error()));
        QTRY_VERIFY_WITH_TIMEOUT(time->property("text").toString() != QStringLiteral("00:00 / 00:02"), 10000);
        shot(QStringLiteral("voice_playing"));
        QVERIFY(m_app.clickItem(play, QStringLiteral("voicePlayButton")));
        const QString paused = time->property("text").toString();
        QTest::qWait(600); // a while in which the paused time may not run on
        QCOMPARE(time->property("text").toString(), paused);
    }

    // The message went, but reading its delivery mark afterwards fails: that is logged, the
    // message stays listed as sent and the text does not come back into the input.
    void failedMarkRefreshAfterASendIsOnlyLogged()
    {
        QVERIFY(open(QStringLiteral("/chat/channel")));
        const int before = model()->count();
        testing::LogCapture logs;
        standin::Fault broken;
        broken.method = "GET";
        broken.pathPrefix = QStringLiteral("/supabase/rest/v1/chat_message_receipts");
        broken.status = 500;
        const QString fault = m_app.server()->setFault(broken);
        QVERIFY(m_app.type(QStringLiteral("chatMessageInput"), QStringLiteral("Отметки потом")));
        QSignalSpy sent(state(), &ChatChannelScreenState::sendFinished);
        QSignalSpy failed(state(), &ChatChannelScreenState::sendFailed);
        m_app.keyClick(Qt::Key_Return);
        QTRY_COMPARE(sent.size(), 1);
        QTRY_COMPARE(model()->count(), before + 1);
        QTRY_VERIFY(logs.contains(QStringLiteral("[chat] timeline: ")));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(inputText(), QString());
        QCOMPARE(ChatMessageListModel::markOf(model()->rows().last()), ChatMessageListModel::Mark::Sent);
        QVERIFY(m_app.snackBar().isEmpty());
        m_app.server()->removeFault(fault);
    }

    // A message of 10,000 characters goes and is shown once; a send into a channel that went
    // away meanwhile gives the text back with the reason.
    void longMessageAndAChannelThatWentAway()
    {
        QVERIFY(open(QStringLiteral("/chat/channel/") + kStaffGroup));
        const int before = model()->count();
        const QString longText = QString(10000, QLatin1Char('x'));
        QSignalSpy sent(state(), &ChatChannelScreenState::sendFinished);
        QVERIFY(state()->send(longText));
        QTRY_COMPARE(sent.size(), 1);
        QTRY_COMPARE(model()->count(), before + 1);
        QCOMPARE(model()->rows().last().message.body.size(), 10000);

        // The channel is deleted by its owner on another device; the member types and sends.
        auto of = [](const char *column) {
            return
                [column](const QJsonObject &row) { return row.value(QLatin1String(column)).toString() == kStaffGroup; };
        };
        rest()->deleteRows(QStringLiteral("chat_messages"), of("channel_id"));
        rest()->deleteRows(QStringLiteral("chat_channel_members"), of("channel_id"));
        rest()->deleteRows(QStringLiteral("chat_channels"), of("id"));
        QVERIFY(m_app.type(QStringLiteral("chatMessageInput"), QStringLiteral("Ещё тут?")));
        m_app.keyClick(Qt::Key_Return);
        QTRY_COMPARE(sent.size(), 2);
        QTRY_COMPARE(inputText(), QStringLiteral("Ещё тут?"));
        QTRY_VERIFY(!m_app.snackBar().isEmpty());
        shot(QStringLiteral("channel_gone"));
    }

    // Last, as it stops the back end: a send while the back end cannot be reached keeps the text.
    void sendWhileOfflineKeepsTheText()
    {
        QVERIFY(open(QStringLiteral("/chat/channel")));
        const int before = model()->count();
        m_app.stopServer();
        QVERIFY(m_app.type(QStringLiteral("chatMessageInput"), QStringLiteral("Связи нет")));
        QSignalSpy sent(state(), &ChatChannelScreenState::sendFinished);
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() == 1, 30000);
        QCOMPARE(inputText(), QStringLiteral("Связи нет"));
        QCOMPARE(model()->count(), before);
        QTRY_VERIFY(!m_app.snackBar().isEmpty());
        shot(QStringLiteral("offline_send"));
    }
};

VERTA_TEST_CLASS(TstChatChannelScreen)
#include "tst_chat_channel_screen.moc"
