// Benchmark (not a test) of joining a media room through the LiveKit core. Two modes:
//   verta_bench_media_room publish <url> <key> <secret>
//     joins as "bench-publisher" and sends a 440 Hz tone until killed (it prints how long the
//     microphone's publication took, to its track being sent);
//   verta_bench_media_room join <url> <key> <secret> [runs, default 5]
//     joins as "bench-listener" `runs` times, one after the other, and prints for each the time
//     from the connect call to the room being joined, to the first received sound frame and to the
//     first frame carrying the tone; then the medians and the process's peak resident memory.
// Both run where the media server is reachable over a non-loopback address (bench/media_room.sh
// makes a network namespace for it).

#include "calls_module.h"
#include "platform/log/log.h"
#include "platform/mediaroom/livekit_room.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace verta::mediaroom;

namespace {

// The benchmark's diagnostics: "[bench] ..." on stderr, through the application's message handler.
Q_LOGGING_CATEGORY(lcBench, "verta.bench")

// A 440 Hz tone in step with the clock.
class Tone : public RoomAudioInput {
public:
    bool start() override
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, this, &Tone::pump, Qt::UniqueConnection);
        m_timer.start(10);
        return true;
    }
    void stop() override { m_timer.stop(); }
    bool wantsVoiceProcessing() const override { return false; }

private:
    void pump()
    {
        const qint64 due = m_clock.elapsed() * kSampleRate / 1000;
        QByteArray pcm(qsizetype(due - m_sent) * 2, Qt::Uninitialized);
        auto *samples = reinterpret_cast<qint16 *>(pcm.data());
        for (qint64 i = 0; i < due - m_sent; ++i)
            samples[i] = qint16(std::lround(8000 * std::sin(2 * M_PI * 440.0 * double(m_phase++) / kSampleRate)));
        m_sent = due;
        if (!pcm.isEmpty())
            Q_EMIT frame(pcm);
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
    qint64 m_phase = 0;
};

// Notes when the first frame and the first loud frame arrive, counted from `clock`.
class Stopwatch : public RoomAudioOutput {
public:
    QElapsedTimer clock;
    qint64 firstFrame = -1;
    qint64 firstTone = -1;

    void play(const QString &, const QByteArray &pcm, int, int) override
    {
        if (firstFrame < 0)
            firstFrame = clock.elapsed();
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        double sum = 0;
        const qsizetype count = pcm.size() / 2;
        for (qsizetype i = 0; i < count; ++i)
            sum += double(samples[i]) * samples[i];
        if (firstTone < 0 && count && std::sqrt(sum / count) > 1000)
            firstTone = clock.elapsed();
    }
    void release(const QString &) override {}
};

QString token(const QString &key, const QString &secret, const QString &identity)
{
    standin::MediaRoomSettings settings;
    settings.apiKey = key;
    settings.apiSecret = secret.toUtf8();
    return standin::mintMediaRoomToken(settings, QStringLiteral("bench-room"), identity, identity);
}

qint64 median(std::vector<qint64> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QCoro::Task<int> publish(QString url, QString key, QString secret)
{
    QString why;
    auto factory = makeLiveKitRoomFactory(&why, {[] { return std::make_unique<Tone>(); }, nullptr, nullptr});
    if (!factory) {
        qCCritical(lcBench).noquote() << QStringLiteral("no LiveKit core: ") + why;
        co_return 1;
    }
    auto room = factory->createRoom();
    co_await room->connect(url, token(key, secret, QStringLiteral("bench-publisher")));
    QElapsedTimer publishing;
    publishing.start();
    co_await room->setMicrophoneEnabled(true);
    qCInfo(lcBench).noquote() << QStringLiteral("publishing (the microphone sent %1 ms after its publication began)")
                                     .arg(publishing.elapsed());
    co_await qCoro(qApp, &QCoreApplication::aboutToQuit);
    co_return 0;
}

QCoro::Task<int> join(QString url, QString key, QString secret, int runs)
{
    auto watch = std::make_shared<Stopwatch>();
    QElapsedTimer loading;
    loading.start();
    QString why;
    auto factory = makeLiveKitRoomFactory(&why, {nullptr, watch, nullptr});
    if (!factory) {
        qCCritical(lcBench).noquote() << QStringLiteral("no LiveKit core: ") + why;
        co_return 1;
    }
    std::printf("core loaded in %lld ms\n", loading.elapsed());
    std::vector<qint64> joined, first, tone;
    for (int run = 0; run < runs; ++run) {
        watch->firstFrame = watch->firstTone = -1;
        auto room = factory->createRoom();
        watch->clock.start();
        co_await room->connect(url, token(key, secret, QStringLiteral("bench-listener")));
        const qint64 joinedAt = watch->clock.elapsed();
        while (watch->firstTone < 0 && watch->clock.elapsed() < 15000) {
            QTimer tick;
            tick.start(5);
            co_await tick;
        }
        std::printf("run %d: joined %lld ms, first sound frame %lld ms, first tone %lld ms\n", run + 1, joinedAt,
                    watch->firstFrame, watch->firstTone);
        joined.push_back(joinedAt);
        first.push_back(watch->firstFrame);
        tone.push_back(watch->firstTone);
        co_await room->disconnect();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("median of %d: joined %lld ms, first sound frame %lld ms, first tone %lld ms; peak memory %.1f MB\n",
                runs, median(joined), median(first), median(tone), usage.ru_maxrss / 1024.0);
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    verta::log::installHandler();
    const QStringList args = app.arguments();
    if (args.size() < 5 || (args[1] != u"publish" && args[1] != u"join")) {
        std::fprintf(stderr, "usage: %s publish|join <url> <key> <secret> [runs]\n", argv[0]);
        return 2;
    }
    int status = 1;
    auto body = [&]() -> QCoro::Task<> {
        try {
            status = args[1] == u"publish" ? co_await publish(args[2], args[3], args[4])
                                           : co_await join(args[2], args[3], args[4], args.value(5, "5").toInt());
        } catch (const std::exception &e) {
            qCCritical(lcBench).noquote() << QString::fromUtf8(e.what());
        }
        QCoreApplication::exit(status);
    };
    auto task = body();
    app.exec();
    return status;
}
