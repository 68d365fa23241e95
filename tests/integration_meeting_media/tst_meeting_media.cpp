// Real media of a meeting through the LiveKit core and the stand-in media server: three members of
// one booking take their tokens from the stand-in's meetings API and join the booking's room,
// each with a tone of its own as the microphone. Everything (the stand-in back end, the media
// server and the three participants of this process) runs inside a network namespace the test
// creates, so no packet leaves the machine.
#include "await_task.h"
#include "calls_fixture.h"
#include "core/errors/error_texts.h"
#include "features/meetings/data/meetings_api_client.h"
#include "platform/errors/errors.h"
#include "platform/mediaroom/livekit_connect_helper.h"
#include "platform/mediaroom/livekit_room.h"
#include "real_media.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <cmath>

using namespace verta;
using namespace verta::mediaroom;
using namespace verta::testing;

namespace {

const QString kDemoBooking = QStringLiteral("6b000000-0000-4000-8000-000000000001");
constexpr double kAmplitude = 8000.0;

// A member of the meeting: the tone it sends, what it hears, and its room.
struct Member {
    QString id;
    QString name;
    double hz = 0;
    std::shared_ptr<Recorder> ears = std::make_shared<Recorder>();
    int microphones = 0; // microphones open now
    std::shared_ptr<MediaRoomFactory> factory;
    std::unique_ptr<MediaRoom> room;
};

template<typename T>
QString failureOf(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    try {
        await(std::move(task), limit);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestMeetingMedia : public QObject {
    Q_OBJECT

    MediaNamespace m_netns{QStringLiteral("verta-meet-"), 8};
    standin::MediaRoomSettings m_media{QString(), QStringLiteral("meeting-test-key"),
                                       QUuid::createUuid().toByteArray(QUuid::WithoutBraces), 600};
    CallsStandin m_standin;
    std::unique_ptr<supabase::SupabaseClient> m_alexey, m_maria, m_dmitry;
    // 100 ms blocks hold whole periods of each tone.
    Member m_members[3] = {{kAlexey, QStringLiteral("Алексей Смирнов"), 440},
                           {kMaria, QStringLiteral("Мария Иванова"), 620},
                           {kDmitry, QStringLiteral("Дмитрий Кузнецов"), 800}};

    meetings::MeetingsApiClient api() const { return meetings::MeetingsApiClient(m_standin.siteUrl()); }

    // What `listener` hears of `speaker` once the sound carries: the speaker's tone, at its level.
    bool hears(const Member &listener, const Member &speaker, QString *why)
    {
        const HeardTone tone = listenForTone(listener.ears->heard[speaker.id], speaker.hz);
        const double expected = kAmplitude / 32768.0 / std::sqrt(2.0);
        *why = QStringLiteral("%1 hears %2: %3").arg(listener.name, speaker.name, tone.summary(speaker.hz));
        qInfo().noquote() << *why;
        return tone.failure.isEmpty() && tone.share > 0.9 && std::abs(tone.level - expected) < 0.2 * expected;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = m_netns.start(QStringLiteral(VERTA_MEDIA_SERVER_DIR), m_media.apiKey, m_media.apiSecret);
        if (why.startsWith(QStringLiteral("FAIL")))
            QFAIL(qPrintable(why));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        for (Member &m : m_members) {
            QString missing;
            int *open = &m.microphones;
            const double hz = m.hz;
            m.factory = makeLiveKitRoomFactory(
                &missing, {[open, hz] { return std::make_unique<ToneInput>(hz, kAmplitude, open); }, m.ears, nullptr});
            if (!m.factory)
                QSKIP(qPrintable("the LiveKit core is not available: " + missing));
        }
        // The stand-in back end listens inside the namespace too, and hands out tokens of the
        // media server started there.
        m_standin.start(this);
        m_standin.reset();
        m_media.url = m_netns.url();
        m_standin.calls().setMediaRoom(m_media);
        m_alexey = m_standin.signedIn(kAlexey);
        m_maria = m_standin.signedIn(kMaria);
        m_dmitry = m_standin.signedIn(kDmitry);
        QVERIFY(!CallsStandin::tokenOf(*m_dmitry).isEmpty());
    }

    void cleanupTestCase()
    {
        for (Member &m : m_members)
            if (m.room)
                await(disconnectLiveKitRoom(std::move(m.room)), std::chrono::seconds(10));
        m_netns.stop();
    }

    // The organizer seats two members; each of the three joins the booking's room with the token
    // of the meetings API and hears the other two, each as its own tone at its own level.
    void threeMembersHearEachOther()
    {
        const meetings::MeetingsApiClient c = api();
        const QString organizer = CallsStandin::tokenOf(*m_alexey);
        await(c.respondSeat(CallsStandin::tokenOf(*m_maria), QStringLiteral("accept"), kDemoBooking, 1));
        await(c.inviteToSeat(organizer, kDemoBooking, 2, kDmitry));
        await(c.respondSeat(CallsStandin::tokenOf(*m_dmitry), QStringLiteral("accept"), kDemoBooking, 2));

        const std::unique_ptr<supabase::SupabaseClient> *clients[3] = {&m_alexey, &m_maria, &m_dmitry};
        for (int i = 0; i < 3; ++i) {
            Member &m = m_members[i];
            const QJsonObject grant = await(c.liveKitToken(CallsStandin::tokenOf(**clients[i]), kDemoBooking));
            QCOMPARE(grant.value(QStringLiteral("livekit_url")).toString(), m_netns.url());
            std::unique_ptr<MediaRoom> room;
            try {
                room = await(connectLiveKitRoom(*m.factory, grant.value(QStringLiteral("livekit_url")).toString(),
                                                grant.value(QStringLiteral("token")).toString(), false),
                             std::chrono::seconds(30));
            } catch (const std::exception &e) {
                QFAIL(qPrintable(m.name + QStringLiteral(" could not join: ") + QString::fromUtf8(e.what())));
            }
            QVERIFY(room->isMicrophoneEnabled());
            QCOMPARE(m.microphones, 1);
            m.room = std::move(room);
        }
        for (const Member &listener : m_members) {
            QTRY_COMPARE_WITH_TIMEOUT(listener.room->remoteParticipants().size(), 2, 10000);
            for (const Participant &p : listener.room->remoteParticipants()) {
                QVERIFY(p.identity != listener.id);
                const auto other = std::find_if(std::begin(m_members), std::end(m_members),
                                                [&](const Member &m) { return m.id == p.identity; });
                QVERIFY(other != std::end(m_members));
                QCOMPARE(p.name, other->name); // the label the meeting call page shows
            }
        }
        for (const Member &listener : m_members) {
            for (const Member &speaker : m_members) {
                if (&speaker == &listener)
                    continue;
                QString why;
                QVERIFY2(hears(listener, speaker, &why), qPrintable(why));
            }
            QVERIFY(!listener.ears->heard.contains(listener.id));
        }

        // One leaves: the others see it go and still hear each other.
        Member &dmitry = m_members[2];
        QSignalSpy left(m_members[0].room.get(), &MediaRoom::participantDisconnected);
        QCOMPARE(failureOf(disconnectLiveKitRoom(std::move(dmitry.room)), std::chrono::seconds(10)), QString());
        QCOMPARE(dmitry.microphones, 0);
        QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 5000);
        for (int i = 0; i < 2; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(m_members[i].room->remoteParticipants().size(), 1, 5000);
            QVERIFY(m_members[i].ears->released.contains(kDmitry));
        }
        QString why;
        QVERIFY2(hears(m_members[0], m_members[1], &why), qPrintable(why));
        QVERIFY2(hears(m_members[1], m_members[0], &why), qPrintable(why));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(failureOf(disconnectLiveKitRoom(std::move(m_members[i].room)), std::chrono::seconds(10)),
                     QString());
            QCOMPARE(m_members[i].microphones, 0);
        }
    }

    // A meeting token the media server refuses (signed with another secret): the join fails with
    // the connection text and no microphone stays open.
    void refusedTokenReleasesTheDevices()
    {
        standin::MediaRoomSettings forged = m_media;
        forged.apiSecret = "another-secret";
        const QString token = standin::mintMediaRoomToken(forged, QStringLiteral("meeting-") + kDemoBooking, kMaria,
                                                          QStringLiteral("Мария Иванова"));
        Member &maria = m_members[1];
        QString shown;
        try {
            await(connectLiveKitRoom(*maria.factory, m_netns.url(), token, false), std::chrono::seconds(30));
        } catch (const std::exception &e) {
            shown = mediaConnectErrorMessage(e);
        }
        QCOMPARE(shown, QStringLiteral("Не удалось установить соединение. Повторите позже."));
        QCOMPARE(maria.microphones, 0);
    }
};

QTEST_GUILESS_MAIN(TestMeetingMedia)
#include "tst_meeting_media.moc"
