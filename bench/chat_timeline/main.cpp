// Benchmark (not a test) of a chat channel of 10,000 messages.
//
// 1. The message list model alone: 10,000 rows assigned at once, then 100 messages arriving one
//    by one at the end of the 10,000 (each an assignment of the whole list, as the timeline does).
// 2. The channel screen in the application's window (1120x760) against the embedded stand-in:
//    the channel opens at its newest page; the list is scrolled to its top again and again, each
//    time reading the older page, until all 10,000 are shown; then it is scrolled from the top to
//    the end in steps of one view. Prints the times, the frames' times and the process's memory
//    (resident now, and the peak) along the way: the resident memory should stay flat while
//    scrolling, as rows out of view are dropped.
//
// Usage: verta_bench_chat_timeline [messages, default 10000]

#include "app_window_fixture.h"
#include "features/chat/data/chat_channel_timeline.h"
#include "features/chat/data/chat_message_list_model.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "platform/router/navigation_router.h"
#include "rest_module.h"
#include "standin_server.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace verta;
using namespace verta::chat;

namespace {

const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kStaffGroup = QStringLiteral("7a000000-0000-4000-8000-000000000002");

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

ChatMessage message(int i)
{
    ChatMessage m;
    m.id = QStringLiteral("bench-%1").arg(i, 6, 10, QLatin1Char('0'));
    m.channelId = kStaffGroup;
    m.userId = i % 3 ? kMaria : kAlexey;
    m.body = QStringLiteral("Сообщение %1: встречаемся у заправки в 7:00, берём лебёдку и трос.").arg(i);
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(60LL * i);
    return m;
}

ChatMessageRow row(int i)
{
    ChatMessage m = message(i);
    const bool own = m.userId == kAlexey;
    if (own)
        m.deliveryStatus = ChatMessageDeliveryStatus::read;
    return ChatMessageRow{std::move(m), own, QString()};
}

void benchModel(int count)
{
    QList<ChatMessageRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(row(i));
    ChatMessageListModel model;
    QElapsedTimer clock;
    clock.start();
    model.setRows(rows);
    const qint64 assignMs = clock.elapsed();
    clock.restart();
    for (int i = 0; i < 100; ++i) {
        rows.append(row(count + i));
        model.setRows(rows);
    }
    const double appendMs = double(clock.elapsed()) / 100.0;
    std::printf("[bench] model: %d rows assigned at once in %lld ms; one live message at the end of them: %.2f ms\n",
                count, static_cast<long long>(assignMs), appendMs);
}

// Waits until `done` or `ms` passed, letting the window draw.
template<typename F>
bool waitFor(F done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

int benchScreen(int count)
{
    testing::AppWindowFixture app;
    if (!app.start(QStringLiteral("ru"))) {
        std::fprintf(stderr, "[bench] launch: %s\n", qPrintable(app.error()));
        return 1;
    }
    if (!app.signIn(QStringLiteral("alexey.smirnov@example.com"))) {
        std::fprintf(stderr, "[bench] sign-in failed\n");
        return 1;
    }
    auto *rest = standin::RestModule::of(app.server());
    for (int i = 0; i < count; ++i) {
        const ChatMessage m = message(i);
        rest->insertRow(QStringLiteral("chat_messages"),
                        QJsonObject{{"channel_id", m.channelId},
                                    {"user_id", m.userId},
                                    {"body", m.body},
                                    {"created_at", m.createdAt.toString(Qt::ISODateWithMs)},
                                    {"hidden_for", QJsonArray{}}});
    }
    std::printf("[bench] memory before the screen: %.1f MiB resident, %.1f MiB peak\n", residentMiB(), peakMiB());

    QElapsedTimer clock;
    clock.start();
    app.router()->go(QStringLiteral("/chat/channel/") + kStaffGroup);
    ChatChannelScreenState *state = nullptr;
    const bool opened = waitFor(
        [&] {
            QQuickItem *screen = app.item(QStringLiteral("chatChannelScreen"));
            state =
                screen ? qobject_cast<ChatChannelScreenState *>(screen->property("chat").value<QObject *>()) : nullptr;
            return state && state->status() == ChatChannelScreenState::Status::Ready;
        },
        30000);
    if (!opened) {
        std::fprintf(stderr, "[bench] the channel did not open\n");
        return 1;
    }
    std::printf("[bench] screen: newest page shown %lld ms after navigating\n",
                static_cast<long long>(clock.elapsed()));
    QQuickItem *list = app.item(QStringLiteral("chatMessageList"));
    ChatChannelTimeline *timeline = state->timeline();
    const int total = count + 2; // and the two messages of the demo

    // To the top, again and again: each time the older page is read and put above.
    clock.restart();
    int nextReport = 1000;
    while (timeline->messages()->count() < total && clock.elapsed() < 600000) {
        list->setProperty("contentY", list->property("originY").toReal() - list->property("topMargin").toReal());
        QMetaObject::invokeMethod(list, "loadOlderAtTop");
        if (!waitFor([&] { return !timeline->loadingOlder(); }, 20000))
            break;
        QTest::qWait(5);
        if (timeline->messages()->count() >= nextReport) {
            std::printf("[bench]   %5d rows shown after %6lld ms, %.1f MiB resident\n", timeline->messages()->count(),
                        static_cast<long long>(clock.elapsed()), residentMiB());
            nextReport += 1000;
        }
        if (!timeline->hasOlder())
            break;
    }
    std::printf("[bench] screen: %d rows read page by page (80 each) in %lld ms\n", timeline->messages()->count(),
                static_cast<long long>(clock.elapsed()));

    // From the top to the end, one view at a time, each step drawn.
    QList<qint64> frames;
    const double startResident = residentMiB();
    double highest = startResident;
    clock.restart();
    QElapsedTimer frame;
    list->setProperty("contentY", list->property("originY").toReal());
    while (!list->property("atYEnd").toBool() && clock.elapsed() < 600000) {
        frame.start();
        const qreal y = list->property("contentY").toReal() + list->height();
        list->setProperty("contentY", y);
        QSignalSpy drawn(app.window(), &QQuickWindow::frameSwapped);
        app.window()->update();
        drawn.wait(2000); // the view drawn
        frames.append(frame.nsecsElapsed() / 1000);
        highest = std::max(highest, residentMiB());
    }
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double q) {
        return frames.isEmpty() ? 0 : frames.at(qsizetype(q * double(frames.size() - 1)));
    };
    std::printf("[bench] scroll: %lld views in %lld ms; a view: median %.1f ms, 95th %.1f ms, slowest %.1f ms\n",
                static_cast<long long>(frames.size()), static_cast<long long>(clock.elapsed()), double(at(0.5)) / 1000,
                double(at(0.95)) / 1000, double(at(1.0)) / 1000);
    std::printf("[bench] memory while scrolling: %.1f MiB resident at the top, at most %.1f MiB, %.1f MiB at the "
                "end; peak of the process %.1f MiB\n",
                startResident, highest, residentMiB(), peakMiB());
    app.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication application(argc, argv);
    const int count = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    benchModel(count);
    return benchScreen(count);
}
