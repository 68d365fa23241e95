#pragma once

// Helpers of the tests that carry real media through the LiveKit core and the stand-in media
// server (standin/media/server.js): a tone as the microphone, a recorder as the speaker, the
// measures of what was heard, and a network namespace of the test's own in which the server and
// the participants run, so that no packet leaves the machine (libwebrtc gathers no loopback
// candidates).

#include "platform/mediaroom/room_audio.h"
#include "platform/mediaroom/room_video.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class QVideoSink;

namespace verta::testing {

// A sine tone as 48 kHz mono, produced in step with the clock; counts in `open` (when given)
// how many of its kind are started.
class ToneInput : public mediaroom::RoomAudioInput {
public:
    explicit ToneInput(double hz = 440.0, double amplitude = 8000.0, int *open = nullptr)
        : m_hz(hz), m_amplitude(amplitude), m_open(open)
    {
    }
    bool start() override;
    void stop() override;
    bool wantsVoiceProcessing() const override { return false; }

private:
    void pump();

    double m_hz;
    double m_amplitude;
    int *m_open;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
    qint64 m_phase = 0;
};

// Pictures of one colour, 320 x 240, 15 a second; counts how many of its cameras are open.
class ColourCamera : public mediaroom::RoomVideoInput {
public:
    explicit ColourCamera(QColor colour, int *open = nullptr) : m_colour(colour), m_open(open) {}
    bool start() override;
    void stop() override;

private:
    void pump();

    QColor m_colour;
    int *m_open;
    QTimer m_timer;
};

// Keeps what each remote participant sent, as mono samples scaled to [-1, 1].
class Recorder : public mediaroom::RoomAudioOutput {
public:
    void play(const QString &identity, const QByteArray &pcm, int sampleRate, int channels) override;
    void release(const QString &identity) override { released.append(identity); }

    QHash<QString, QList<double>> heard;
    QStringList released;
};

// Watches what a video sink is given: how many RGBA pictures came, and the colour at the centre
// of the last one.
class PictureWatch {
public:
    explicit PictureWatch(QVideoSink *sink);
    // More than five pictures came and the last one's centre is within `tolerance` of `colour`
    // in each of red, green and blue (a picture goes through a video encoder and two colour
    // conversions on its way).
    bool shows(QRgb colour, int tolerance = 24) const;
    // "<n> frames, centre #<argb>", for a failure's message.
    QString summary() const;

private:
    int m_frames = 0;
    QRgb m_centre = 0;
};

double rms(const QList<double> &samples);
// The share of the energy of `samples` at `hz` (Goertzel), summed over blocks of 100 ms.
double shareAt(const QList<double> &samples, double hz, int rate = 48000);

// A tone as a participant heard it. A receiver on a busy machine conceals a moment of lost sound
// now and then, which spreads that moment's energy over other frequencies and lowers its level,
// so a tone is judged by its best seconds: of the seconds starting every 100 ms, the one with the
// largest share of its energy at the tone, and the loudest one.
struct HeardTone {
    QList<double> sound; // everything listened to
    double share = 0;    // the best second's share of its energy at the tone
    double level = 0;    // the loudest second's RMS
    double overall = 0;  // the share at the tone over all of the sound
    QString failure;     // why nothing could be measured (no sound, too little of it), or empty
    // "<seconds> s heard, best second <share> at <hz> Hz, loudest RMS <level>, <overall> over all",
    // or the failure, for a failing check's message.
    QString summary(double hz) const;
};
// Measures `samples` at `hz` as above.
HeardTone toneIn(const QList<double> &samples, double hz, int rate = 48000);
// Waits up to 30 s for `heard` (what a Recorder keeps of one participant) to carry sound, lets
// the receiver's first adjustments pass, then listens to it for `seconds` and measures it at `hz`.
HeardTone listenForTone(QList<double> &heard, double hz, int seconds = 3);

// A network namespace with a veth pair 10.231.<subnet>.1 / .2 (both ends inside), entered by the
// calling thread (and the threads it starts later), and the stand-in media server listening on the
// first address. Made by start(); removed, with the server stopped, by stop() or the destructor.
// Namespaces of earlier runs of the same prefix whose process is gone are removed first.
// `serverDir` is the folder of the stand-in media server with its node packages installed.
class MediaNamespace {
public:
    MediaNamespace(QString prefix, int subnet);
    ~MediaNamespace() { stop(); }

    // Empty when everything runs; otherwise why the test cannot run here (a reason to skip).
    QString start(const QString &serverDir, const QString &apiKey, const QByteArray &apiSecret);
    void stop();

    QString serverAddress() const { return QStringLiteral("10.231.%1.1").arg(m_subnet); }
    QString url() const { return QStringLiteral("ws://%1:7880").arg(serverAddress()); }

private:
    QString m_prefix;
    QString m_name;
    int m_subnet;
    bool m_made = false;
    QProcess m_server;
};

} // namespace verta::testing
