/*
 * Runs the voice recorder from start to stop, cancel or dispose over a scripted capture device, a
 * scripted speech engine and a clock that the test moves by hand, so neither hardware nor real
 * waiting is involved. Rig wires these together. A test sets the script first, awaits the
 * recorder's tasks, and then checks the result, the script's counters and the files left in a
 * temporary folder. Further tests open recogniser sessions directly to check which of them hears
 * the engine, and one uses the real Qt recorder on machines without an audio input.
 */
#include <QtTest>

#include "await_task.h"
#include "features/chat/data/chat_voice_recorder.h"
#include "platform/errors/errors.h"
#include "test_registry.h"
#include "test_support.h"
#include "scripted_speech_engine.h"

#include <QDir>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::chat;
using namespace verta::speech;

namespace {

// A capture device that writes a few bytes where the recorder is told, as a microphone would.
class FakeCapture : public audio::AudioRecorder {
public:
    // Held by shared pointer, because the recorder takes ownership of the device itself. Through
    // the script the test can still change the device's behaviour and read what it was asked to
    // do.
    struct Script {
        audio::PermissionStatus permission = audio::PermissionStatus::Granted;
        // The reply to a permission request. It is kept apart from permission, which a request
        // leaves unchanged.
        audio::PermissionStatus answer = audio::PermissionStatus::Granted;
        bool microphone = true;
        bool failStart = false;
        bool unplugged = false; // the device went away: the capture has ended by itself
        int permissionRequests = 0;
        QList<audio::RecordingSettings> started;
    };
    explicit FakeCapture(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    audio::PermissionStatus microphonePermission() const override { return m_script->permission; }
    QCoro::Task<audio::PermissionStatus> requestMicrophonePermission() override
    {
        ++m_script->permissionRequests;
        co_return m_script->answer;
    }
    // Answers from the microphone flag, not from permission, so a test can have permission granted
    // and still no usable microphone.
    QCoro::Task<bool> hasPermission() override { co_return m_script->microphone; }
    QCoro::Task<void> start(audio::RecordingSettings settings, QString path) override
    {
        // Fails before anything has happened: no settings are noted, no file is written and the
        // path stays empty.
        if (m_script->failStart)
            throw StateError(QStringLiteral("audio_record_failed: device busy"));
        m_script->started.append(settings);
        // A real file is written, so that tests can see the recorder keep or delete it.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("....ftypM4A ");
        // A non-empty path is this device's sign that it is recording.
        m_path = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // The path is handed out once; a second stop() finds it empty and returns nothing. The
        // file stays on disk.
        const QString p = m_path;
        m_path.clear();
        if (p.isEmpty())
            co_return std::nullopt;
        co_return p;
    }
    QCoro::Task<void> cancel() override
    {
        // Only forgets the path. The file is left alone, so when it is gone after a cancelled
        // recording, the recorder has deleted it.
        m_path.clear();
        co_return;
    }
    // Once unplugged this is false while the path is still set, so stop() on the device would
    // still return a path.
    bool isRecording() const override { return !m_path.isEmpty() && !m_script->unplugged; }

private:
    std::shared_ptr<Script> m_script;
    QString m_path;
};

// Owns the parts of one test. The recorder is declared last and therefore destroyed first, while
// the clock value its callback reads still exists. The callback holds this, so a Rig must stay
// where it was built.
struct Rig {
    std::shared_ptr<FakeCapture::Script> capture = std::make_shared<FakeCapture::Script>();
    // Not owned: the recogniser owns the engine. It stays null when the rig is built without one,
    // so such tests must not use it.
    ScriptedSpeechEngine *engine = nullptr;
    std::shared_ptr<SpeechRecognizer> recognizer;
    // The clock in milliseconds. It goes into the recording's file name, and moving it forward
    // between start() and stop() sets the measured duration.
    qint64 now = 1'700'000'000'000;
    std::unique_ptr<ChatVoiceRecorder> recorder;

    explicit Rig(const QString &dir, bool withEngine = true)
    {
        if (withEngine) {
            auto e = std::make_unique<ScriptedSpeechEngine>();
            // The plain pointer has to be taken before the next line moves the ownership away.
            engine = e.get();
            recognizer = std::make_shared<SpeechRecognizer>(std::move(e));
        } else {
            recognizer = SpeechRecognizer::createPlatformRecognizer();
        }
        recorder = std::make_unique<ChatVoiceRecorder>(std::make_unique<FakeCapture>(capture), recognizer, dir,
                                                       [this] { return now; });
    }
};

QStringList voiceFiles(const QString &dir)
{
    // Matches only names of the recorder's own pattern, so other files in the folder do not count.
    return QDir(dir).entryList({QStringLiteral("chat_voice_*.m4a")}, QDir::Files);
}

} // namespace

// The voice recorder over a scripted capture device and speech engine, and the recogniser's
// routing between its users.
class TstChatVoice : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString dir() const { return m_dir->path(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each row of its table. Replacing the old
    // folder object also removes that folder, so no recording is carried over.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void recordsIntoATemporaryFile()
    {
        Rig rig(dir());
        testing::await(rig.recorder->start());
        QVERIFY(rig.recorder->isRecording());
        QCOMPARE(rig.recorder->filePath(),
                 std::optional<QString>(dir() + QStringLiteral("/chat_voice_1700000000000.m4a")));
        const audio::RecordingSettings s = rig.capture->started.first();
        QCOMPARE(s.bitRate, 128000);
        QCOMPARE(s.sampleRate, 44100);
        QCOMPARE(s.channels, 2);
        QVERIFY(!s.autoGain && !s.echoCancel && !s.noiseSuppress);
        // The duration comes from the clock alone: 4321 ms pass here, and 4321 is reported below.
        rig.now += 4321;
        const auto result = testing::await(rig.recorder->stop());
        QVERIFY(result);
        // The name keeps the time of the start, although the clock has moved on since.
        QCOMPARE(result->file, dir() + QStringLiteral("/chat_voice_1700000000000.m4a"));
        QCOMPARE(result->durationMs, qint64(4321));
        QCOMPARE(result->mimeType, QStringLiteral("audio/mp4"));
        QVERIFY(QFile::exists(result->file));
        QVERIFY(!rig.recorder->isRecording());
        // Not sent: going away deletes it.
        testing::await(rig.recorder->dispose());
        QVERIFY(voiceFiles(dir()).isEmpty());
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("reported");
        // Durations are held between 500 ms and 10 minutes: 200 is raised to 500, 720000 is cut to
        // 600000, and values in between pass unchanged.
        QTest::newRow("200 ms") << qint64(200) << qint64(500);
        QTest::newRow("exactly 500 ms") << qint64(500) << qint64(500);
        QTest::newRow("9.5 s") << qint64(9500) << qint64(9500);
        QTest::newRow("10 minutes") << qint64(600000) << qint64(600000);
        QTest::newRow("12 minutes") << qint64(720000) << qint64(600000);
    }
    void durations()
    {
        QFETCH(qint64, elapsed);
        QFETCH(qint64, reported);
        Rig rig(dir());
        testing::await(rig.recorder->start());
        rig.now += elapsed;
        QCOMPARE(testing::await(rig.recorder->stop())->durationMs, reported);
    }

    void stopAndCancelWithoutARecording()
    {
        Rig rig(dir());
        // Stopping with nothing running is no error; it gives an empty result.
        QCOMPARE(testing::await(rig.recorder->stop()).has_value(), false);
        testing::await(rig.recorder->start());
        const auto result = testing::await(rig.recorder->stop());
        // stop() leaves the file in place for the caller, and the recorder remembers it so that a
        // later cancel() can delete it.
        QVERIFY(result && QFile::exists(result->file));
        // cancel with nothing running still deletes the last stopped recording.
        testing::await(rig.recorder->cancel());
        QVERIFY(!QFile::exists(result->file));
        QVERIFY(!rig.recorder->filePath());
        // With nothing left to delete, a further cancel() must pass without an error.
        testing::await(rig.recorder->cancel());
    }

    void cancelDeletesTheRunningRecording()
    {
        Rig rig(dir());
        testing::await(rig.recorder->start());
        QCOMPARE(voiceFiles(dir()).size(), 1);
        testing::await(rig.recorder->cancel());
        QVERIFY(!rig.recorder->isRecording());
        QVERIFY(voiceFiles(dir()).isEmpty());
    }

    // The microphone went away mid-recording: the capture ended by itself and its file is no
    // usable recording; it stays until cancel() deletes it.
    void aCaptureThatEndedByItselfGivesNothing()
    {
        Rig rig(dir());
        testing::await(rig.recorder->start());
        rig.capture->unplugged = true;
        rig.now += 3000;
        QCOMPARE(testing::await(rig.recorder->stop()).has_value(), false);
        QVERIFY(!rig.recorder->isRecording());
        QCOMPARE(voiceFiles(dir()).size(), 1);
        testing::await(rig.recorder->cancel());
        QVERIFY(voiceFiles(dir()).isEmpty());
    }

    void theMicrophoneMayNotBeUsed_data()
    {
        // Carried as int and cast back in the test, so the enum needs no metatype declaration.
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<int>("requests");
        using P = audio::PermissionStatus;
        QTest::newRow("denied when asked") << int(P::Undetermined) << int(P::Denied) << true << 1;
        // An earlier denial does not end the matter: the user is asked once more before the start
        // fails.
        QTest::newRow("denied before") << int(P::Denied) << int(P::Denied) << true << 1;
        // Permission is already granted, so nobody is asked; the start fails on the missing
        // microphone alone.
        QTest::newRow("no microphone") << int(P::Granted) << int(P::Granted) << false << 0;
    }
    void theMicrophoneMayNotBeUsed()
    {
        QFETCH(int, permission);
        QFETCH(int, answer);
        QFETCH(bool, microphone);
        QFETCH(int, requests);
        Rig rig(dir());
        rig.capture->permission = audio::PermissionStatus(permission);
        rig.capture->answer = audio::PermissionStatus(answer);
        rig.capture->microphone = microphone;
        const auto e = testing::awaitFailure<StateError>(rig.recorder->start());
        QVERIFY(e);
        // The three cases share one code, so a caller cannot tell a denial from a missing device
        // by it.
        QCOMPARE(e->code(), QStringLiteral("mic_unavailable"));
        QCOMPARE(rig.capture->permissionRequests, requests);
        QVERIFY(!rig.recorder->isRecording());
        QVERIFY(voiceFiles(dir()).isEmpty());
    }

    void aGrantedAskGoesOn()
    {
        Rig rig(dir());
        rig.capture->permission = audio::PermissionStatus::Undetermined;
        // An undetermined permission leads to one request, and a granted answer makes the recorder
        // ready.
        QVERIFY(testing::await(rig.recorder->ensureReady()));
        QCOMPARE(rig.capture->permissionRequests, 1);
    }

    void aFailingDeviceLeavesTheRecorderIdle()
    {
        Rig rig(dir());
        rig.capture->failStart = true;
        const auto e = testing::awaitFailure<StateError>(rig.recorder->start());
        // The device's own error reaches the caller with its code, not turned into
        // mic_unavailable.
        QVERIFY(e && e->code().startsWith(QStringLiteral("audio_record_failed")));
        QVERIFY(!rig.recorder->isRecording());
        // The engine must not be left listening for a recording that never began.
        QVERIFY(rig.engine->listenCalls.isEmpty());
    }

    void writesTheLiveTranscript()
    {
        Rig rig(dir());
        testing::await(rig.recorder->start());
        // Starting the recording also starts the recogniser, once.
        QCOMPARE(rig.engine->listenCalls.size(), 1);
        const ListenOptions o = rig.engine->listenCalls.first();
        QCOMPARE(o.localeId, QStringLiteral("ru_RU"));
        QCOMPARE(o.mode, ListenMode::Dictation);
        QVERIFY(o.partialResults && !o.onDevice && !o.cancelOnError);

        // The flag marks a final piece. Final pieces are trimmed and committed, while a partial
        // one shows only in the live text: "выезжаем" is committed, and "в сем" follows it after
        // one space.
        rig.engine->reportResult(QStringLiteral(" выезжаем "), true);
        rig.engine->reportResult(QStringLiteral("в сем"), false);
        QCOMPARE(rig.recorder->liveTranscript(), QStringLiteral("выезжаем в сем"));
        QCOMPARE(rig.recorder->committedTranscript(), QStringLiteral("выезжаем"));
        rig.engine->reportResult(QStringLiteral("   "), false); // empty: ignored
        // The final piece takes the place of the partial "в сем" instead of being added to it, so
        // committed and live text are equal again.
        rig.engine->reportResult(QStringLiteral("в семь утра"), true);
        QCOMPARE(rig.recorder->committedTranscript(), QStringLiteral("выезжаем в семь утра"));
        QCOMPARE(rig.recorder->liveTranscript(), QStringLiteral("выезжаем в семь утра"));
        rig.now += 3000;
        const auto result = testing::await(rig.recorder->stop());
        QCOMPARE(result->transcript, QStringLiteral("выезжаем в семь утра"));
        // stop() also ends the listening, so the engine is free for its other user.
        QVERIFY(!rig.engine->isListening());
        // The next recording starts with empty transcripts.
        testing::await(rig.recorder->start());
        QCOMPARE(rig.recorder->liveTranscript(), QString());
    }

    // No engine on this platform: the recorder records all the same, without a transcript.
    void recordsWithoutASpeechEngine()
    {
        Rig rig(dir(), false);
        // Set up before start(), because the message is logged while the recording starts.
        testing::LogCapture log;
        testing::await(rig.recorder->start());
        QVERIFY(!rig.recorder->speechReady());
        QVERIFY(log.contains(QStringLiteral("speech_unavailable")));
        rig.now += 1000;
        const auto result = testing::await(rig.recorder->stop());
        QVERIFY(result);
        // No speech support means an empty transcript, not a failed recording.
        QCOMPARE(result->transcript, QString());
    }

    void aRecogniserThatFailsToListenLeavesTheRecordingRunning()
    {
        Rig rig(dir());
        rig.engine->listenFails = true;
        testing::LogCapture log;
        testing::await(rig.recorder->start());
        QVERIFY(rig.recorder->isRecording());
        // The listening error ends up in the log and is not thrown to the caller of start().
        QVERIFY(log.contains(QStringLiteral("[chat_voice] listen: ")));
        rig.now += 800;
        QVERIFY(testing::await(rig.recorder->stop()));
    }

    // One engine, two users (the recorder and the composer's dictation): each hears only what
    // the engine reports while it is the current one.
    void routesReportsToTheCurrentUser()
    {
        auto e = std::make_unique<ScriptedSpeechEngine>();
        ScriptedSpeechEngine *engine = e.get();
        const auto recognizer = std::make_shared<SpeechRecognizer>(std::move(e));
        const auto a = recognizer->openSession();
        const auto b = recognizer->openSession();
        QStringList heardA, heardB;
        // Makes a callback that writes into one user's list under a tag: "s:" for a status, "e:"
        // for an error. The lists then show who heard what, and in which order.
        auto cb = [](QStringList *out, QString tag) { return [out, tag](const QString &v) { out->append(tag + v); }; };
        QVERIFY(testing::await(a->initialize(cb(&heardA, "s:"), cb(&heardA, "e:"))));
        QVERIFY(testing::await(b->initialize(cb(&heardB, "s:"), cb(&heardB, "e:"))));
        // The second initialize() succeeds without reaching the engine, but it does make b the
        // current user, so the status below goes to b alone.
        QCOMPARE(engine->initializeCalls, 1); // the engine is initialised once per process
        engine->reportStatus(QStringLiteral("ready"));
        QCOMPARE(heardB, QStringList{"s:ready"});
        QVERIFY(heardA.isEmpty());

        testing::await(
            a->listen({}, [&heardA](const SpeechResult &r) { heardA.append(QStringLiteral("r:") + r.words); }));
        // listen() makes its session the current one, so a now gets the results and also the
        // errors.
        QVERIFY(a->isListening() && !b->isListening());
        engine->reportResult(QStringLiteral("раз"), false);
        engine->reportError(QStringLiteral("no_match"));
        QCOMPARE(heardA, (QStringList{"r:раз", "e:no_match"}));

        testing::await(
            b->listen({}, [&heardB](const SpeechResult &r) { heardB.append(QStringLiteral("r:") + r.words); }));
        // When b begins to listen it takes the engine over; a no longer counts as listening
        // although it never called stop().
        QVERIFY(!a->isListening() && b->isListening());
        engine->reportResult(QStringLiteral("два"), true);
        QCOMPARE(heardB.last(), QStringLiteral("r:два"));
        // Still the two entries from before: the result "два" did not reach a.
        QCOMPARE(heardA.size(), 2);
        // A stop by the user who no longer listens leaves the other listening.
        testing::await(a->stop());
        QVERIFY(b->isListening());
        // A stop by the current user does reach the engine.
        testing::await(b->stop());
        QVERIFY(!engine->isListening());
    }

    // The desktop recorder on a machine without an audio input: not ready, nothing recorded.
    void theDesktopRecorderWithoutAMicrophone()
    {
        // The outcome depends on the machine, so the test is skipped where a real microphone would
        // let the recording start.
        if (!QMediaDevices::audioInputs().isEmpty())
            QSKIP("this machine has an audio input");
        ChatVoiceRecorder recorder(std::make_unique<audio::QtAudioRecorder>(),
                                   SpeechRecognizer::createPlatformRecognizer(), dir());
        QVERIFY(!testing::await(recorder.ensureReady()));
        const auto e = testing::awaitFailure<StateError>(recorder.start());
        QVERIFY(e);
        QCOMPARE(e->code(), QStringLiteral("mic_unavailable"));
        QVERIFY(voiceFiles(dir()).isEmpty());
        // The device refuses by itself too, without the recorder's readiness check in front of it,
        // and reports its own error code.
        audio::QtAudioRecorder direct;
        const auto refused = testing::awaitFailure<StateError>(
            direct.start(ChatVoiceRecorder::recordingSettings(), dir() + QStringLiteral("/x.m4a")));
        QVERIFY(refused && refused->code().startsWith(QStringLiteral("audio_record_failed: ")));
        // After a refused start there is no path to return.
        QVERIFY(!testing::await(direct.stop()));
    }

    void aFailedInitialisationIsTriedAgain()
    {
        auto e = std::make_unique<ScriptedSpeechEngine>();
        ScriptedSpeechEngine *engine = e.get();
        engine->initializeSucceeds = false;
        const auto recognizer = std::make_shared<SpeechRecognizer>(std::move(e));
        const auto s = recognizer->openSession();
        // A failed initialisation is reported as false and is not remembered as the final answer.
        QVERIFY(!testing::await(s->initialize({}, {})));
        engine->initializeSucceeds = true;
        QVERIFY(testing::await(s->initialize({}, {})));
        // Two calls reach the engine here, against one in the routing test: only a success is
        // kept, so a later attempt can still bring speech back.
        QCOMPARE(engine->initializeCalls, 2);
    }
};

VERTA_TEST_CLASS(TstChatVoice)
#include "tst_chat_voice.moc"
