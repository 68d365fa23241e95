/*
 * Sends a known tone and colour through real media code and measures what arrives at the other
 * end. ToneInput and ColourCamera emit frames from timers; Recorder gathers the played samples,
 * which the tone functions judge, and PictureWatch samples the frames a sink receives.
 * MediaNamespace runs the media server in a network namespace and moves the calling thread into
 * it. Timers and waits rely on a running event loop.
 */
#include "real_media.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoFrameFormat>
#include <cmath>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <utility>

namespace verta::testing {

// Starting twice is harmless: the open count, when given, goes up only on a real start, and stop()
// takes it down only on a real stop.
bool ToneInput::start()
{
    if (m_timer.isActive())
        return true;
    if (m_open)
        ++*m_open;
    m_clock.start();
    m_sent = 0;
    // start() connects again after each stop(); without UniqueConnection a restarted input would
    // pump twice per tick.
    QObject::connect(&m_timer, &QTimer::timeout, this, &ToneInput::pump, Qt::UniqueConnection);
    m_timer.start(10);
    return true;
}

void ToneInput::stop()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    if (m_open && *m_open > 0)
        --*m_open;
}

void ToneInput::pump()
{
    // The clock, not the tick count, decides how much sound is due, so late ticks are made up for.
    // At 48000 samples a second, 25 ms make 1200 due; with 480 already sent, this block carries
    // 720 samples in 1440 bytes.
    const qint64 due = m_clock.elapsed() * kSampleRate / 1000;
    if (due <= m_sent)
        return;
    QByteArray pcm(qsizetype(due - m_sent) * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (qint64 i = 0; i < due - m_sent; ++i) {
        // The phase runs on across blocks, so the sine has no jump at their borders.
        const double t = double(m_phase++) / kSampleRate;
        samples[i] = qint16(std::lround(m_amplitude * std::sin(2 * M_PI * m_hz * t)));
    }
    m_sent = due;
    Q_EMIT frame(pcm);
}

bool ColourCamera::start()
{
    if (m_timer.isActive())
        return true;
    if (m_open)
        ++*m_open;
    QObject::connect(&m_timer, &QTimer::timeout, this, &ColourCamera::pump, Qt::UniqueConnection);
    // About 15 pictures a second.
    m_timer.start(66);
    return true;
}

void ColourCamera::stop()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    if (m_open && *m_open > 0)
        --*m_open;
}

void ColourCamera::pump()
{
    QVideoFrame picture(QVideoFrameFormat(QSize(320, 240), QVideoFrameFormat::Format_RGBA8888));
    if (!picture.map(QVideoFrame::WriteOnly))
        return;
    for (int y = 0; y < 240; ++y) {
        uchar *row = picture.bits(0) + y * picture.bytesPerLine(0);
        for (int x = 0; x < 320; ++x) {
            row[4 * x] = uchar(m_colour.red());
            row[4 * x + 1] = uchar(m_colour.green());
            row[4 * x + 2] = uchar(m_colour.blue());
            row[4 * x + 3] = 255;
        }
    }
    picture.unmap();
    Q_EMIT frame(picture);
}

// Keeps the first channel of interleaved 16-bit samples, scaled to -1..1: 1920 bytes of stereo
// give 480 values, and 16384 becomes 0.5. channels must not be zero.
void Recorder::play(const QString &identity, const QByteArray &pcm, int, int channels)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype frames = pcm.size() / 2 / channels;
    auto &into = heard[identity];
    for (qsizetype i = 0; i < frames; ++i)
        into.append(samples[i * channels] / 32768.0);
}

double rms(const QList<double> &samples)
{
    double sum = 0;
    for (double s : samples)
        sum += s * s;
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size());
}

namespace {

// Per block of 100 ms of `samples`: the energy at `hz` (Goertzel) and the whole energy.
QList<std::pair<double, double>> blockEnergies(const QList<double> &samples, double hz, int rate)
{
    const double w = 2 * M_PI * hz / rate;
    // 4800 samples at 48000 Hz. A remainder shorter than a block is left out.
    const qsizetype block = rate / 10;
    QList<std::pair<double, double>> blocks;
    for (qsizetype start = 0; start + block <= samples.size(); start += block) {
        double s1 = 0, s2 = 0, energy = 0;
        for (qsizetype i = start; i < start + block; ++i) {
            // The Goertzel recursion; its two states start from zero in each block, so blocks are
            // measured independently.
            const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
            energy += samples[i] * samples[i];
        }
        // Scaled so that a pure tone with whole cycles in the block yields its whole energy. For
        // amplitude 0.5 and 4800 samples the energy is 600 and the squared magnitude 1200 * 1200,
        // so 2 * 1440000 / 4800 is 600 too, a share of 1.
        blocks.append({2 * (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / block, energy});
    }
    return blocks;
}

} // namespace

// Sums before dividing, so loud blocks weigh more: a pure block of energy 600 and a block of 200
// without the tone give 0.75. Silence, or less than one block, gives 0.
double shareAt(const QList<double> &samples, double hz, int rate)
{
    double atTone = 0, energy = 0;
    for (const auto &[at, all] : blockEnergies(samples, hz, rate)) {
        atTone += at;
        energy += all;
    }
    return energy > 0 ? atTone / energy : 0;
}

QString HeardTone::summary(double hz) const
{
    if (!failure.isEmpty())
        return failure;
    return QStringLiteral("%1 s heard, best second %2 at %3 Hz, loudest RMS %4, %5 over all")
        .arg(sound.size() / 48000.0, 0, 'f', 1)
        .arg(share, 0, 'f', 3)
        .arg(hz)
        .arg(level, 0, 'f', 3)
        .arg(overall, 0, 'f', 3);
}

// Slides a window of ten blocks, one second, along the sound in steps of 100 ms; 3 s make 30
// blocks and 21 windows. The best share and the loudest level are kept separately and may come
// from different windows.
HeardTone toneIn(const QList<double> &samples, double hz, int rate)
{
    HeardTone tone;
    tone.sound = samples;
    tone.overall = shareAt(samples, hz, rate);
    const QList<std::pair<double, double>> blocks = blockEnergies(samples, hz, rate);
    constexpr qsizetype perSecond = 10;
    for (qsizetype first = 0; first + perSecond <= blocks.size(); ++first) {
        double atTone = 0, energy = 0;
        for (qsizetype i = first; i < first + perSecond; ++i) {
            atTone += blocks[i].first;
            energy += blocks[i].second;
        }
        tone.share = std::max(tone.share, energy > 0 ? atTone / energy : 0);
        // A window holds `rate` samples, so this is its RMS: energy 6000 at 48000 Hz gives 0.354,
        // the RMS of a sine of amplitude 0.5.
        tone.level = std::max(tone.level, std::sqrt(energy / rate));
    }
    if (blocks.size() < perSecond)
        tone.failure = QStringLiteral("less than a second heard (%1 samples)").arg(samples.size());
    return tone;
}

// `heard` is a reference because it must grow while the waits here run the event loop. Sound
// counts as begun when the RMS of the last 4800 samples passes 0.05, so earlier silence does not
// dilute it. What came before the measurement is then discarded. On a timeout only `failure` is
// filled in.
HeardTone listenForTone(QList<double> &heard, double hz, int seconds)
{
    HeardTone tone;
    // A busy machine takes its time to join, publish and subscribe.
    if (!QTest::qWaitFor([&] { return rms(heard.mid(std::max<qsizetype>(0, heard.size() - 4800))) > 0.05; }, 30000)) {
        tone.failure = QStringLiteral("no sound within 30 s (%1 samples heard, all silent)").arg(heard.size());
        return tone;
    }
    QTest::qWait(500); // past the receiver's first adjustments
    heard.clear();
    const qsizetype wanted = qsizetype(seconds) * 48000;
    // The sound comes in step with the clock; a busy machine may hand it over late.
    if (!QTest::qWaitFor([&] { return heard.size() >= wanted; }, seconds * 1000 + 10000)) {
        tone.failure =
            QStringLiteral("%1 of %2 samples heard within %3 s").arg(heard.size()).arg(wanted).arg(seconds + 10);
        return tone;
    }
    // Cut to the wanted length, as the last delivery may overshoot it.
    return toneIn(heard.mid(0, wanted), hz);
}

namespace {

// True only when the command started, ended within 20 s and returned 0.
bool ip(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ip"), args);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// The process id keeps test programs running side by side apart and lets start() spot leftovers.
// The name is built from m_prefix because `prefix` has been moved from, so m_prefix must be
// declared before m_name.
MediaNamespace::MediaNamespace(QString prefix, int subnet)
    : m_prefix(std::move(prefix)), m_name(m_prefix + QString::number(QCoreApplication::applicationPid())),
      m_subnet(subnet)
{
}

// Returns an empty string on success. A plain message means the machine lacks what is needed; one
// beginning with FAIL: means setting up broke after the namespace was made, which stop() then
// still has to delete.
QString MediaNamespace::start(const QString &serverDir, const QString &apiKey, const QByteArray &apiSecret)
{
    if (geteuid() != 0)
        return QStringLiteral("creating a network namespace needs root");
    if (!ip({QStringLiteral("netns"), QStringLiteral("list")}))
        return QStringLiteral("`ip netns` is not available");
    if (serverDir.isEmpty() || !QFile::exists(serverDir + QStringLiteral("/node_modules/werift")))
        return QStringLiteral("the stand-in media server is not installed (scripts/install-deps.sh)");

    QProcess list;
    list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    if (list.waitForFinished(5000)) {
        for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
            // The listing may add an id after the name, so the line is cut at the first space. A
            // name of the prefix plus 4711 is deleted only if /proc/4711 is gone, which spares
            // running tests.
            const QString name = QString::fromUtf8(line.split(' ').value(0));
            bool number = false;
            const qint64 pid = name.mid(m_prefix.size()).toLongLong(&number);
            if (name.startsWith(m_prefix) && number && !QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
                ip({QStringLiteral("netns"), QStringLiteral("delete"), name});
        }
    }
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), m_name}))
        return QStringLiteral("cannot create a network namespace here (`ip netns add` refused)");
    m_made = true;
    const QString peer = QStringLiteral("10.231.%1.2/24").arg(m_subnet);
    // Each step needs the ones before it, and the chain stops at the first that fails.
    const bool linked =
        ip({"link", "add", "vm0", "netns", m_name, "type", "veth", "peer", "name", "vm1", "netns", m_name})
        && ip({"-n", m_name, "addr", "add", serverAddress() + "/24", "dev", "vm0"})
        && ip({"-n", m_name, "addr", "add", peer, "dev", "vm1"}) && ip({"-n", m_name, "link", "set", "lo", "up"})
        && ip({"-n", m_name, "link", "set", "vm0", "up"}) && ip({"-n", m_name, "link", "set", "vm1", "up"});
    if (!linked)
        return QStringLiteral("FAIL: the veth pair could not be set up");
    const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + m_name).constData(), O_RDONLY);
    if (fd < 0)
        return QStringLiteral("FAIL: the namespace cannot be opened");
    // setns moves only the calling thread; threads and processes it starts later inherit the
    // namespace. The server must therefore be started after this, and threads already running stay
    // outside.
    const int entered = setns(fd, CLONE_NEWNET);
    ::close(fd);
    if (entered != 0)
        return QStringLiteral("FAIL: the namespace cannot be entered");

    m_server.setWorkingDirectory(serverDir);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("node"), {"server.js", "--host", serverAddress(), "--port", "7880", "--key", apiKey,
                                            "--secret", QString::fromLatin1(apiSecret), "--exit-with-stdin", "yes"});
    if (!m_server.waitForStarted())
        return QStringLiteral("FAIL: node did not start");
    // Output is gathered across reads, since the awaited word may arrive in pieces, and it
    // explains a failure.
    QByteArray said;
    // Node loads its packages first, which takes a busy machine many seconds.
    if (!QTest::qWaitFor([&] { return (said += m_server.readAllStandardOutput()).contains("listening"); }, 60000))
        return QStringLiteral("FAIL: the media server did not listen: ") + QString::fromUtf8(said);
    return {};
}

// May be called again: the exchange lets the deletion run once. The server is ended first. The
// calling thread is not moved back, and the namespace itself lasts as long as something uses it.
void MediaNamespace::stop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(3000);
    }
    if (std::exchange(m_made, false))
        ip({QStringLiteral("netns"), QStringLiteral("delete"), m_name});
}

// The sink is also the connection's context, so the connection ends with it; the watch must stay
// alive as long as the sink delivers frames. Frames in another format, or that cannot be mapped,
// are not counted.
PictureWatch::PictureWatch(QVideoSink *sink)
{
    QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, [this](const QVideoFrame &frame) {
        QVideoFrame picture(frame);
        if (picture.pixelFormat() != QVideoFrameFormat::Format_RGBA8888 || !picture.map(QVideoFrame::ReadOnly))
            return;
        ++m_frames;
        // For 320x240 this is row 120, byte 640 within the row.
        const uchar *pixel = picture.bits(0) + picture.height() / 2 * picture.bytesPerLine(0) + picture.width() / 2 * 4;
        m_centre = qRgb(pixel[0], pixel[1], pixel[2]);
        picture.unmap();
    });
}

// Needs at least six frames and judges the centre of the latest one, channel by channel: with
// tolerance 40, (20, 130, 10) passes for (0, 160, 0).
bool PictureWatch::shows(QRgb colour, int tolerance) const
{
    return m_frames > 5 && std::abs(qRed(m_centre) - qRed(colour)) <= tolerance
           && std::abs(qGreen(m_centre) - qGreen(colour)) <= tolerance
           && std::abs(qBlue(m_centre) - qBlue(colour)) <= tolerance;
}

QString PictureWatch::summary() const
{
    // Eight hex digits with alpha first, so pure red reads #ffff0000.
    return QStringLiteral("%1 frames, centre #%2").arg(m_frames).arg(m_centre, 8, 16, QLatin1Char('0'));
}

} // namespace verta::testing
