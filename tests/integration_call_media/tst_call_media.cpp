// A call as members make it, with real media: one member places it through the calls API, the
// other accepts it, both join the media room with the tokens the API answered, and each hears the
// other's tone; in a video call the caller's pictures arrive. Hanging up closes both microphones
// and the camera. The stand-in back end, the stand-in media server and both members (this process)
// run in a network namespace of the test's own (libwebrtc gathers no loopback candidates).
#include "await_task.h"
#include "calls_module.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/mediaroom/livekit_room.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "real_media.h"
#include "standin_server.h"

#include <QJsonDocument>
#include <QTest>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>

using namespace verta;
using namespace verta::mediaroom;
using verta::testing::await;

namespace {

const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
constexpr double kCallerHz = 440.0;
constexpr double kCalleeHz = 660.0;
constexpr QRgb kColour = qRgb(40, 160, 220);

// One member: signed in on the stand-in, with a tone as microphone, a recorder as speaker and a
// camera of one colour; counts how many of its microphones and cameras are open.
struct Member {
    std::unique_ptr<supabase::SupabaseClient> client;
    std::shared_ptr<testing::Recorder> heard = std::make_shared<testing::Recorder>();
    std::shared_ptr<MediaRoomFactory> factory;
    std::unique_ptr<MediaRoom> room;
    int microphones = 0;
    int cameras = 0;

    QString token() const { return client->currentSession() ? client->currentSession()->accessToken : QString(); }
};

// Whether `member` hears the tone at `hz` from `from` and not the one at `otherHz` (the listener's
// own): most of the energy of its best second at the one, next to none at the other over all of
// it. With a video encoder beside it on a busy machine the receiver conceals lost sound now and
// then, which spreads some of a second's energy.
bool carries(Member &member, const QString &from, double hz, double otherHz, QString *measured)
{
    const testing::HeardTone tone = testing::listenForTone(member.heard->heard[from], hz);
    const double atOther = testing::shareAt(tone.sound, otherHz);
    *measured = tone.summary(hz) + QStringLiteral(", %1 at %2 Hz").arg(atOther).arg(otherHz);
    return tone.failure.isEmpty() && tone.share > 0.8 && atOther < 0.02;
}

} // namespace

class TstCallMedia : public QObject {
    Q_OBJECT

    testing::MediaNamespace m_media{QStringLiteral("verta-call-"), 10};
    standin::MediaRoomSettings m_settings;
    standin::StandinServer *m_server = nullptr;

    void signIn(Member &member, const QString &email, double hz, bool *ok)
    {
        member.client = std::make_unique<supabase::SupabaseClient>(
            m_server->supabaseUrl(), QStringLiteral("test-anon-key"), supabase::ClientOptions{},
            std::make_shared<supabase::MemorySessionStorage>());
        *ok = bool(await(member.client->auth().signInWithPassword(email, QStringLiteral("demo12345"))).session);
        QString why;
        member.factory = makeLiveKitRoomFactory(
            &why, {[&member, hz] { return std::make_unique<testing::ToneInput>(hz, 8000.0, &member.microphones); },
                   member.heard,
                   [&member] { return std::make_unique<testing::ColourCamera>(QColor(kColour), &member.cameras); },
                   {},
                   {}});
        if (!member.factory)
            qWarning("%s", qPrintable(why));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_settings = {QString(), QStringLiteral("call-test-key"), QUuid::createUuid().toByteArray(QUuid::WithoutBraces),
                      600};
        const QString why =
            m_media.start(QStringLiteral(VERTA_MEDIA_SERVER_DIR), m_settings.apiKey, m_settings.apiSecret);
        if (why.startsWith(QStringLiteral("FAIL")))
            QFAIL(qPrintable(why));
        if (!why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("calls with real media need their own network namespace: ") + why));
        QString missing;
        if (!makeLiveKitRoomFactory(&missing))
            QSKIP(qPrintable(QStringLiteral("the LiveKit core is not available: ") + missing));
        // The back end listens on this namespace's loopback; the media server on its veth address.
        m_server = new standin::StandinServer(this);
        m_server->setLogRequests(false);
        QVERIFY(m_server->listen(0) != 0);
        m_settings.url = m_media.url();
        standin::CallsModule::of(m_server)->setMediaRoom(m_settings);
    }

    void cleanupTestCase() { m_media.stop(); }

    void placedAcceptedHeardHungUp_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("voice call") << false;
        QTest::newRow("video call") << true;
    }
    void placedAcceptedHeardHungUp()
    {
        QFETCH(bool, video);
        m_server->reset();
        standin::CallsModule::of(m_server)->setMediaRoom(m_settings);
        Member alexey, maria;
        bool signedIn = false;
        signIn(alexey, QStringLiteral("alexey.smirnov@example.com"), kCallerHz, &signedIn);
        QVERIFY(signedIn && alexey.factory);
        signIn(maria, QStringLiteral("maria.ivanova@example.com"), kCalleeHz, &signedIn);
        QVERIFY(signedIn && maria.factory);
        const voice_calls::VoiceCallsApiClient api(m_server->baseUrl());

        const QJsonObject placed = await(api.startCall(alexey.token(), kMaria, video));
        const QString callId = placed.value(QStringLiteral("call_id")).toString();
        QVERIFY2(!callId.isEmpty(), QJsonDocument(placed).toJson().constData());
        QCOMPARE(placed.value(QStringLiteral("livekit_url")).toString(), m_media.url());
        const QJsonObject accepted = await(api.acceptCall(maria.token(), callId));
        QCOMPARE(accepted.value(QStringLiteral("livekit_url")).toString(), m_media.url());

        QVideoSink sink;
        const testing::PictureWatch pictures(&sink);
        alexey.room = alexey.factory->createRoom();
        maria.room = maria.factory->createRoom();
        maria.room->setRemoteVideoSink(kAlexey, &sink);
        await(alexey.room->connect(placed.value(QStringLiteral("livekit_url")).toString(),
                                   placed.value(QStringLiteral("token")).toString()),
              std::chrono::seconds(20));
        await(maria.room->connect(accepted.value(QStringLiteral("livekit_url")).toString(),
                                  accepted.value(QStringLiteral("token")).toString()),
              std::chrono::seconds(20));
        await(alexey.room->setMicrophoneEnabled(true), std::chrono::seconds(20));
        await(maria.room->setMicrophoneEnabled(true), std::chrono::seconds(20));
        if (video)
            await(alexey.room->setCameraEnabled(true), std::chrono::seconds(20));
        QCOMPARE(alexey.microphones, 1);
        QCOMPARE(maria.microphones, 1);

        // Each hears the other's tone (the identities in the tokens are the members' ids).
        QString measured;
        QVERIFY2(carries(maria, kAlexey, kCallerHz, kCalleeHz, &measured), qPrintable(measured));
        qInfo().noquote() << "Maria hears Alexey:" << measured;
        QVERIFY2(carries(alexey, kMaria, kCalleeHz, kCallerHz, &measured), qPrintable(measured));
        qInfo().noquote() << "Alexey hears Maria:" << measured;
        if (video) {
            QTRY_VERIFY2_WITH_TIMEOUT(pictures.shows(kColour), qPrintable(pictures.summary()), 15000);
        } else {
            QCOMPARE(alexey.cameras, 0);
        }

        // Hanging up: the caller ends the call, both leave the room; nothing stays open.
        await(api.endCall(alexey.token(), callId));
        await(alexey.room->disconnect(), std::chrono::seconds(10));
        await(maria.room->disconnect(), std::chrono::seconds(10));
        QCOMPARE(alexey.microphones, 0);
        QCOMPARE(maria.microphones, 0);
        QCOMPARE(alexey.cameras, 0);
        QVERIFY(!alexey.room->isMicrophoneEnabled() && !maria.room->isMicrophoneEnabled());
        QCOMPARE(alexey.room->connectionState(), MediaRoom::ConnectionState::Disconnected);
        QCOMPARE(maria.room->connectionState(), MediaRoom::ConnectionState::Disconnected);
    }
};

QTEST_GUILESS_MAIN(TstCallMedia)
#include "tst_call_media.moc"
