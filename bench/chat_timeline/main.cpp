// Benchmark (not a test) of a chat channel of 10,000 messages.
//
// 1. The message list model alone: 10,000 rows assigned at once, then 100 messages arriving one
//    by one at the end of the 10,000 (each an assignment of the whole list, as the timeline does).
// 2. The channel screen in the application's window (1120x760) against the stand-in, which runs
//    on a thread of its own so that its work is not counted as the window's: the channel opens
//    at its newest page; the list is scrolled to its top again and again, each time reading the
//    older page, until all 10,000 are shown; then it is scrolled from the top to the end in steps
//    of one view. Prints the times, the frames' times, the frames drawn while nothing changes and
//    while the pages are read, and the process's memory (resident now, and the peak) along the
//    way: the resident memory should stay flat while scrolling, as rows out of view are dropped.
//
// Exits with 1 and a line saying why when the screen did not read every message, or when a
// request of the application failed on the network (a time-out, a connection lost).
//
// Usage: verta_bench_chat_timeline [messages, default 10000]

#include "app/app_services.h"
#include "app/launch.h"
#include "app/router/verta_router.h"
#include "app_window_fixture.h"
#include "await_task.h"
#include "config/build_settings.h"
#include "core/auth/auth_service.h"
#include "features/chat/data/chat_channel_timeline.h"
#include "features/chat/data/chat_message_list_model.h"
#include "in_memory_secure_store.h"
#include "manual_connectivity_source.h"
#include "platform/appinfo/build_settings_provider.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/supabase/supabase_client.h"
#include "rest_module.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "standin_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

using namespace verta;
using namespace verta::chat;

namespace {

// The benchmark's lines: "[bench] ..." on stderr, through the application's message handler.
Q_LOGGING_CATEGORY(lcBench, "verta.bench")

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

// The CPU time the calling thread has used, in microseconds: what a view costs the window's
// thread however busy the machine is (its wall time also holds the waits for a core).
qint64 threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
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
    qCInfo(lcBench).noquote() << QString::asprintf(
        "model: %d rows assigned at once in %lld ms; one live message at the end of them: %.2f ms", count,
        static_cast<long long>(assignMs), appendMs);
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

// The stand-in on a thread of its own, seeded with the channel's messages there: its answers
// take none of the window thread's time.
class StandInThread {
public:
    ~StandInThread() { stop(); }

    bool start(int count)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, count] {
                m_server = std::make_unique<standin::StandinServer>();
                if (!m_server->listen(0))
                    return;
                m_supabaseUrl = m_server->supabaseUrl();
                m_directusUrl = m_server->directusUrl();
                m_baseUrl = m_server->baseUrl();
                auto *rest = standin::RestModule::of(m_server.get());
                for (int i = 0; i < count; ++i) {
                    const ChatMessage m = message(i);
                    rest->insertRow(QStringLiteral("chat_messages"),
                                    QJsonObject{{"channel_id", m.channelId},
                                                {"user_id", m.userId},
                                                {"body", m.body},
                                                {"created_at", m.createdAt.toString(Qt::ISODateWithMs)},
                                                {"hidden_for", QJsonArray{}}});
                }
            },
            Qt::BlockingQueuedConnection);
        return !m_baseUrl.isEmpty();
    }

    void stop()
    {
        if (!m_thread.isRunning())
            return;
        QMetaObject::invokeMethod(
            &m_context, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString supabaseUrl() const { return m_supabaseUrl; }
    QString directusUrl() const { return m_directusUrl; }
    QString baseUrl() const { return m_baseUrl; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<standin::StandinServer> m_server;
    QString m_supabaseUrl, m_directusUrl, m_baseUrl;
};

// Every request of the application that ended without an answer: a time-out (aborted after a
// time-out's length), a refused or lost connection. Requests the application cancelled sooner are
// only counted.
class RequestWatch {
public:
    explicit RequestWatch(QNetworkAccessManager *manager)
    {
        m_filter.watch = this;
        manager->installEventFilter(&m_filter);
        QObject::connect(manager, &QNetworkAccessManager::finished, manager, [this](QNetworkReply *reply) {
            const qint64 ms = m_clock.elapsed() - m_started.take(reply);
            const QNetworkReply::NetworkError e = reply->error();
            if (e == QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                return;
            if (e == QNetworkReply::OperationCanceledError && ms < kShortestTimeoutMs) {
                ++cancelled;
                return;
            }
            failures.append(QStringLiteral("%1 %2 after %3 ms: %4")
                                .arg(QString::fromLatin1(
                                         reply->operation() == QNetworkAccessManager::GetOperation ? "GET" : "request"),
                                     reply->url().path())
                                .arg(ms)
                                .arg(reply->errorString()));
        });
        m_clock.start();
    }

    QStringList failures;
    int cancelled = 0;

private:
    static constexpr qint64 kShortestTimeoutMs = 9500; // the back end's connect time-out is 10 s
    struct Filter : QObject {
        RequestWatch *watch = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::ChildAdded)
                watch->m_started.insert(static_cast<QChildEvent *>(event)->child(), watch->m_clock.elapsed());
            return false;
        }
    };
    Filter m_filter;
    QElapsedTimer m_clock;
    QHash<QObject *, qint64> m_started;
};

// The application launched as its process does, against the stand-in's addresses.
class LaunchedApp {
public:
    bool start(const StandInThread &standIn)
    {
        auto preferences = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
        preferences->setString(QStringLiteral("app_locale_code_v1"), QStringLiteral("ru"));
        preferences->setBool(QStringLiteral("app_locale_onboarding_done_v1"), true);
        m_connectivity.setReport({network::ConnectionKind::Wifi});
        config::BuildSettings s = config::BuildSettings::compiled();
        s.supabaseUrl = standIn.supabaseUrl();
        s.supabaseAnonKey = QStringLiteral("test-anon-key");
        s.directusUrl = standIn.directusUrl();
        s.brakmoorWebBaseUrl = standIn.baseUrl();
        s.ecosystemApiBaseUrl = standIn.baseUrl() + QStringLiteral("/ecosystem");
        app::AppServices::Options options;
        options.preferences = preferences;
        options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
        options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
        options.connectivity = std::shared_ptr<network::ConnectivitySource>(std::shared_ptr<void>(), &m_connectivity);
        options.overrides.push_back(appinfo::buildSettingsProvider.overrideWithValue(s));
        m_services = std::make_unique<app::AppServices>(std::move(options));
        const app::LaunchResult result =
            testing::await(app::runLaunchSequence(app::applicationLaunchSteps(*m_services)));
        if (result.error)
            return false;
        m_engine = std::make_unique<QQmlApplicationEngine>();
        if (!app::showRootView(*m_engine, *m_services, result))
            return false;
        window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
        return window && QTest::qWaitForWindowExposed(window);
    }

    void stop()
    {
        m_engine.reset();
        m_services.reset();
    }

    QQuickItem *item(const QString &name) const
    {
        return window ? testing::AppWindowFixture::findVisible(window->contentItem(), name) : nullptr;
    }

    QPointer<QQuickWindow> window;

private:
    QTemporaryDir m_dir;
    network::ManualConnectivitySource m_connectivity;
    std::unique_ptr<app::AppServices> m_services;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

int benchScreen(int count)
{
    StandInThread standIn;
    if (!standIn.start(count)) {
        qCCritical(lcBench).noquote() << QStringLiteral("FAILED: the stand-in did not listen");
        return 1;
    }
    RequestWatch requests(http::HttpClient::sharedManager());
    LaunchedApp app;
    if (!app.start(standIn)) {
        qCCritical(lcBench).noquote() << QStringLiteral("FAILED: the application did not launch");
        return 1;
    }
    try {
        testing::await(
            auth::AuthService::signIn(QStringLiteral("alexey.smirnov@example.com"), QStringLiteral("demo12345")));
    } catch (const std::exception &e) {
        qCCritical(lcBench).noquote() << QString::asprintf("FAILED: sign-in: %s", e.what());
        return 1;
    }
    qCInfo(lcBench).noquote() << QString::asprintf("memory before the screen: %.1f MiB resident, %.1f MiB peak",
                                                   residentMiB(), peakMiB());
    // The frames the window draws, counted on the render thread, which emits frameSwapped, with
    // the time of the last one.
    QElapsedTimer frameClock;
    frameClock.start();
    std::atomic<int> framesSwapped{0};
    std::atomic<qint64> swappedAt{0};
    QObject::connect(
        app.window, &QQuickWindow::frameSwapped, app.window,
        [&] {
            swappedAt = frameClock.nsecsElapsed();
            ++framesSwapped;
        },
        Qt::DirectConnection);

    QElapsedTimer clock;
    clock.start();
    app::VertaRouter::router()->go(QStringLiteral("/chat/channel/") + kStaffGroup);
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
        qCCritical(lcBench).noquote() << QStringLiteral("FAILED: the channel did not open");
        return 1;
    }
    qCInfo(lcBench).noquote() << QString::asprintf("screen: newest page shown %lld ms after navigating",
                                                   static_cast<long long>(clock.elapsed()));
    QQuickItem *list = app.item(QStringLiteral("chatMessageList"));
    ChatChannelTimeline *timeline = state->timeline();
    const int total = count + 2; // and the two messages of the demo

    // With nothing changing, the window should draw nothing.
    QTest::qWait(1000);
    const int framesBeforeIdle = framesSwapped;
    QTest::qWait(2000);
    qCInfo(lcBench).noquote() << QString::asprintf("screen: %d frames drawn in 2 s with nothing changing",
                                                   framesSwapped - framesBeforeIdle);

    // To the top, again and again: each time the older page is read and put above.
    const int framesBeforePages = framesSwapped;
    clock.restart();
    int nextReport = 1000;
    while (timeline->messages()->count() < total && clock.elapsed() < 600000) {
        list->setProperty("contentY", list->property("originY").toReal() - list->property("topMargin").toReal());
        QMetaObject::invokeMethod(list, "loadOlderAtTop");
        if (!waitFor([&] { return !timeline->loadingOlder(); }, 20000))
            break;
        QTest::qWait(5);
        if (timeline->messages()->count() >= nextReport) {
            qCInfo(lcBench).noquote() << QString::asprintf("  %5d rows shown after %6lld ms, %.1f MiB resident",
                                                           timeline->messages()->count(),
                                                           static_cast<long long>(clock.elapsed()), residentMiB());
            nextReport += 1000;
        }
        if (!timeline->hasOlder())
            break;
    }
    const int read = timeline->messages()->count();
    qCInfo(lcBench).noquote() << QString::asprintf(
        "screen: %d rows read page by page (80 each) in %lld ms, %d frames drawn meanwhile", read,
        static_cast<long long>(clock.elapsed()), framesSwapped - framesBeforePages);

    // From the top to the end, one view at a time, each step drawn. Each view's time is split at
    // the render thread's steps: the window's thread (the list's new rows made and laid out) until
    // the scene is handed over, then the scene graph's sync, its rendering (the rasterizer) and the
    // swap.
    // The render thread only stamps atomics; the window's thread is woken by a queued call.
    QList<qint64> frames, cpus, prepares, syncs, renders, swaps;
    std::atomic<qint64> syncAt{0}, renderAt{0}, renderedAt{0};
    const auto stamp = [&frameClock](std::atomic<qint64> &at) { return [&] { at = frameClock.nsecsElapsed(); }; };
    QObject::connect(app.window, &QQuickWindow::beforeSynchronizing, app.window, stamp(syncAt), Qt::DirectConnection);
    QObject::connect(app.window, &QQuickWindow::beforeRendering, app.window, stamp(renderAt), Qt::DirectConnection);
    QObject::connect(app.window, &QQuickWindow::afterRendering, app.window, stamp(renderedAt), Qt::DirectConnection);
    QEventLoop frameWait;
    QObject::connect(app.window, &QQuickWindow::frameSwapped, &frameWait, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer frameTimeout;
    frameTimeout.setSingleShot(true);
    QObject::connect(&frameTimeout, &QTimer::timeout, &frameWait, &QEventLoop::quit);
    const double startResident = residentMiB();
    double highest = startResident;
    clock.restart();
    list->setProperty("contentY", list->property("originY").toReal());
    while (!list->property("atYEnd").toBool() && clock.elapsed() < 600000) {
        const qint64 start = frameClock.nsecsElapsed();
        const qint64 cpuStart = threadCpuMicros();
        const qreal y = list->property("contentY").toReal() + list->height();
        list->setProperty("contentY", y);
        const int before = framesSwapped;
        app.window->update();
        frameTimeout.start(2000);
        while (framesSwapped == before && frameTimeout.isActive())
            frameWait.exec(); // the view drawn
        const qint64 end = framesSwapped != before ? swappedAt.load() : frameClock.nsecsElapsed();
        frames.append((end - start) / 1000);
        cpus.append(threadCpuMicros() - cpuStart);
        if (syncAt >= start && renderAt >= syncAt && renderedAt >= renderAt && end >= renderedAt) {
            prepares.append((syncAt - start) / 1000);
            syncs.append((renderAt - syncAt) / 1000);
            renders.append((renderedAt - renderAt) / 1000);
            swaps.append((end - renderedAt) / 1000);
        }
        highest = std::max(highest, residentMiB());
    }
    const auto at = [](QList<qint64> values, double q) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0.0 : double(values.at(qsizetype(q * double(values.size() - 1)))) / 1000;
    };
    qCInfo(lcBench).noquote() << QString::asprintf(
        "scroll: %lld views in %lld ms; a view: median %.1f ms, 95th %.1f ms, slowest %.1f ms",
        static_cast<long long>(frames.size()), static_cast<long long>(clock.elapsed()), at(frames, 0.5),
        at(frames, 0.95), at(frames, 1.0));
    qCInfo(lcBench).noquote() << QString::asprintf(
        "a view's parts (medians): window thread %.1f ms, scene sync %.1f ms, rendering %.1f ms, "
        "swap %.1f ms; the window thread's CPU time for a view: median %.1f ms, 95th %.1f ms",
        at(prepares, 0.5), at(syncs, 0.5), at(renders, 0.5), at(swaps, 0.5), at(cpus, 0.5), at(cpus, 0.95));
    qCInfo(lcBench).noquote() << QString::asprintf(
        "memory while scrolling: %.1f MiB resident at the top, at most %.1f MiB, %.1f MiB at the "
        "end; peak of the process %.1f MiB",
        startResident, highest, residentMiB(), peakMiB());
    qCInfo(lcBench).noquote() << QString::asprintf(
        "requests: %d cancelled by the application, %lld failed on the network", requests.cancelled,
        static_cast<long long>(requests.failures.size()));
    app.stop();
    standIn.stop();

    int status = 0;
    if (read < total) {
        qCCritical(lcBench).noquote() << QString::asprintf("FAILED: the screen read %d of the %d messages", read,
                                                           total);
        status = 1;
    }
    for (const QString &failure : std::as_const(requests.failures))
        qCCritical(lcBench).noquote() << QString::asprintf("FAILED: a request failed on the network: %s",
                                                           qPrintable(failure));
    if (!requests.failures.isEmpty())
        status = 1;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication application(argc, argv);
    verta::log::installHandler(); // each figure written as a line when measured
    const int count = argc > 1 ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    benchModel(count);
    return benchScreen(count);
}
