/*
 * Drives the meeting call page through MeetingCallHost, with a FakeMediaRoomFactory in the
 * container in place of the real media rooms. A test sets up the factory, opens the page, presses
 * buttons or changes the remote participants, and compares what is visible with the controller's
 * flags and the room's recorded calls. The window and the factory serve all the tests, so init()
 * resets the factory's settings and cleanup() waits until the page is gone. Once a room is
 * released m_rooms->last() is null, and lastCalls() still gives what was asked of it.
 */
#include <QtTest>

#include "fake_media_room.h"
#include "screens/meeting_call/controllers/meeting_call_screen_state.h"
#include "meeting_call_host.h"
#include "platform/mediaroom/media_room_provider.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::meetings;
using mediaroom::TrackKind;
using testing::FakeMediaRoom;
using testing::FakeMediaRoomFactory;
using testing::MeetingCallHost;

namespace {

// Call lists are compared whole and in order, so a call too many, or the microphone opened before
// the camera, fails the test.
const QStringList kJoined{QStringLiteral("connect"), QStringLiteral("camera on"), QStringLiteral("microphone on")};
// What leaving adds to the calls: both devices go off before the disconnect.
const QStringList kReleased{QStringLiteral("microphone off"), QStringLiteral("camera off"),
                            QStringLiteral("disconnect"), QStringLiteral("released")};
// The participant at index i sends colour i. Any two of these differ by at least 110 in some
// channel, far more than near() forgives, so a picture in the wrong tile cannot pass for the right
// one.
const QColor kColours[] = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(40, 80, 200), QColor(220, 180, 30),
                           QColor(150, 60, 200)};

// Each channel may be off by up to 23: for a red of 200, 223 still passes and 224 does not.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 24 && std::abs(qGreen(a) - b.green()) < 24
           && std::abs(qBlue(a) - b.blue()) < 24;
}

} // namespace

// The meeting call page in a window over a fake media room: joining, the stage for
// zero to five other participants (each video fitted whole into its tile), the labels, the
// microphone, camera, full-screen and hang-up buttons pressed with the mouse, the back action, and
// the failed joins (refused permission, refused token, a room that came up only in part), each of
// which leaves no device open.
class TstMeetingCallScreen : public QObject {
    Q_OBJECT

    MeetingCallHost m_app;
    // Shared with the container, so the test can script the same factory the page uses and look
    // into the rooms it makes.
    std::shared_ptr<FakeMediaRoomFactory> m_rooms = std::make_shared<FakeMediaRoomFactory>();
    // Runs on through all the tests and data rows, which keeps the screenshot names of one run
    // distinct.
    int m_shot = 0;

    // Looked up afresh on each call, because the controller cannot be relied on once its page has
    // closed. Null while no page is visible, hence the `state() &&` in waits that may begin too
    // early.
    MeetingCallScreenState *state() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("meetingCallScreen"));
        return screen ? qobject_cast<MeetingCallScreenState *>(screen->property("call").value<QObject *>()) : nullptr;
    }
    // Null once the room has been released; checks made after leaving go through
    // m_rooms->lastCalls() instead.
    FakeMediaRoom *room() const { return m_rooms->last(); }

    // A failing QVERIFY in here returns from this helper only and the calling test goes on, so
    // callers follow up with settled() in a QVERIFY of their own.
    void open(const QVariant &title = QStringLiteral("Переговорная «Старт»"))
    {
        QVERIFY(m_app.open(QStringLiteral("ws://media.test"), QStringLiteral("meeting-token"), title));
    }
    bool settled()
    {
        return QTest::qWaitFor([&] { return !closed(); }, 5000);
    }

    // The page open and joined.
    bool openJoined()
    {
        // Returns a bool instead of verifying here, so that the QVERIFY around the call ends the
        // test itself when the join does not come about.
        open();
        if (!settled())
            return false;
        return QTest::qWaitFor([&] { return state() && state()->roomJoined(); }, 5000);
    }

    QString shot(const QString &name)
    {
        return m_app.saveScreenshot(QStringLiteral("meeting_call_%1_%2").arg(++m_shot).arg(name));
    }

    // Where an item lies in the window.
    QRectF rectOf(QQuickItem *item) const
    {
        // In window coordinates, before any scaling to device pixels. A missing item gives an
        // empty rectangle, so a comparison of geometry fails instead of reading through a null
        // pointer.
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
    QRectF rectOf(const QString &name) const { return rectOf(m_app.item(name)); }

    bool closed() const { return !m_app.item(QStringLiteral("meetingCallScreen")); }

private Q_SLOTS:
    void initTestCase()
    {
        // The cast goes up to the interface type; the container and m_rooms still point to one
        // factory.
        const QString why = m_app.start({mediaroom::mediaRoomFactoryProvider.overrideWithValue(
            std::static_pointer_cast<mediaroom::MediaRoomFactory>(m_rooms))});
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void cleanupTestCase() { m_app.stop(); }

    // Runs before every test and every data row. By default both devices are present and
    // permitted, and the empty script clears delays and errors left by the test before.
    void init()
    {
        m_rooms->script = {};
        m_rooms->microphoneGranted = true;
        m_rooms->cameraGranted = true;
        m_rooms->microphonePresent = true;
        m_rooms->cameraPresent = true;
    }

    // Runs after a failed test too, when the page may still be open. Waiting for it to go keeps
    // the next test from finding the old page and taking it for its own.
    void cleanup()
    {
        if (!closed())
            m_app.closePage();
        QTRY_VERIFY_WITH_TIMEOUT(closed(), 5000);
    }

    void joinsWithCameraAndMicrophoneThenWaits()
    {
        // Holds the page in its connecting state for three seconds, in which the checks down to
        // the first screenshot have to finish. The wait for roomJoined() below has the default
        // limit of five seconds, which is longer than the delay.
        m_rooms->script.connectDelayMs = 3000;
        open();
        QVERIFY(settled());
        QCOMPARE(m_app.textOf(QStringLiteral("meetingCallTitle")), QStringLiteral("Переговорная «Старт»"));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingCallStageText")), QStringLiteral("Подключение…"));
        // Until the room is joined there is nothing to switch, and hanging up is the one button
        // that works.
        for (const char *button : {"meetingCallFullscreenButton", "meetingCallMicButton", "meetingCallCameraButton"})
            QVERIFY(!m_app.item(QString::fromLatin1(button))->isEnabled());
        QVERIFY(m_app.item(QStringLiteral("meetingCallHangUpButton"))->isEnabled());
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("connecting"));

        QTRY_VERIFY(state()->roomJoined());
        QCOMPARE(room()->url(), QStringLiteral("ws://media.test"));
        QCOMPARE(room()->token(), QStringLiteral("meeting-token"));
        QCOMPARE(room()->calls(), kJoined);
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallWaiting")), QStringLiteral("Ожидание участников…"));
        // The text in place of the stage and the waiting text are separate items: the first goes
        // with the join, the second stays until someone else comes.
        QVERIFY(!m_app.item(QStringLiteral("meetingCallStageText")));
        // The own picture in the corner, 12 pixels from the stage's right and bottom edges.
        const QRectF stage = rectOf(QStringLiteral("meetingCallMainArea"));
        const QRectF self = rectOf(QStringLiteral("meetingCallSelfTile"));
        QCOMPARE(self.size(), QSizeF(120, 160));
        QCOMPARE(stage.right() - self.right(), 12.0);
        QCOMPARE(stage.bottom() - self.bottom(), 12.0);
        // The own tile shows either the picture or the label in its middle, never both, so the
        // label is checked once the video is there.
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingCallSelfTileVideo")));
        QVERIFY(!m_app.item(QStringLiteral("meetingCallSelfTileCentreLabel")));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingCallSelfTileBadgeText")), QStringLiteral("Вы"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("waiting"));
    }

    // Up to four others share the stage; the fifth is not shown. Each video keeps its shape
    // inside its tile (the fake sends 4:3 pictures), black around it.
    void stageByParticipantCount_data()
    {
        QTest::addColumn<int>("others");
        // Each rectangle is x, y, width, height: {0.5, 0, 0.5, 1} is the right half at full
        // height.
        QTest::addColumn<QList<QRectF>>("tiles"); // as fractions of the stage (the 4-pixel gaps apart)
        QTest::addColumn<QSizeF>("self");
        QTest::newRow("one") << 1 << QList<QRectF>{{0, 0, 1, 1}} << QSizeF(120, 160);
        QTest::newRow("two") << 2 << QList<QRectF>{{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}} << QSizeF(110, 150);
        // The third tile has the second row to itself and takes its full width.
        QTest::newRow("three") << 3 << QList<QRectF>{{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 1, 0.5}}
                               << QSizeF(100, 140);
        const QList<QRectF> four{{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
        QTest::newRow("four") << 4 << four << QSizeF(100, 140);
        // The same four tiles as the row above, although the fifth participant is in the room.
        QTest::newRow("five") << 5 << four << QSizeF(100, 140);
    }
    void stageByParticipantCount()
    {
        QFETCH(int, others);
        QFETCH(QList<QRectF>, tiles);
        QFETCH(QSizeF, self);
        QVERIFY(openJoined());
        // Added after the join, so the tiles come from participants entering while the page is
        // open.
        for (int i = 0; i < others; ++i)
            room()->addRemote(QStringLiteral("member-%1").arg(i + 1), true, true, kColours[i]);
        QTRY_COMPARE(state()->tiles()->count(), int(tiles.size()));
        // Counts everyone else in the room, shown or not: the row "five" has a count of 5 and 4
        // tiles.
        QCOMPARE(state()->remoteCount(), others);
        QVERIFY(!m_app.item(QStringLiteral("meetingCallWaiting")));
        // Tiles are numbered from 0, so this would be a fifth one.
        QVERIFY(!m_app.item(QStringLiteral("meetingCallTile4")));
        const QRectF stage = rectOf(QStringLiteral("meetingCallMainArea"));
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingCallTile0Video")));
        // The frames drawn: each tile shows its colour in the middle of its picture (checked one by
        // one below, on the last picture grabbed).
        QImage picture;
        // Grabs the window anew on each try and leaves the grab in `picture`, so the checks below
        // read the very image that passed, or the last one tried.
        const auto framesDrawn = [&] {
            picture = m_app.window()->grabWindow();
            for (int i = 0; i < tiles.size(); ++i) {
                const QQuickItem *video = m_app.item(QStringLiteral("meetingCallTile%1Video").arg(i));
                const QRectF content = video ? video->property("contentRect").toRectF() : QRectF();
                // The content rectangle is empty as long as there is no picture to lay out.
                if (content.isEmpty())
                    return false;
                // The grab is in device pixels and the scene is not: at a ratio of 2, the scene
                // point (100, 50) is the pixel (200, 100).
                const QPointF centre = video->mapToScene(content.center()) * picture.devicePixelRatio();
                if (!near(picture.pixel(centre.toPoint()), kColours[i]))
                    return false;
            }
            return true;
        };
        (void)QTest::qWaitFor(framesDrawn, 10000);
        const qreal dpr = picture.devicePixelRatio();
        for (int i = 0; i < tiles.size(); ++i) {
            const QString name = QStringLiteral("meetingCallTile%1").arg(i);
            const QRectF tile = rectOf(name);
            const QRectF want = tiles.at(i);
            // Gaps of 4 pixels between tiles side by side (two) and between the rows (three or more).
            const qreal gapX = others == 2 ? 2 : 0, gapY = others >= 3 ? 2 : 0;
            // Each of two neighbours gives up half of the gap. With two tiles on a stage 1000
            // wide, the first spans 0 to 498 and the second 502 to 1000. From three participants
            // on only the rows are apart, and tiles within a row touch: on a stage 600 high the
            // rows span 0 to 298 and 302 to 600.
            const QRectF expected(stage.x() + want.x() * stage.width() + (want.x() > 0 ? gapX : 0),
                                  stage.y() + want.y() * stage.height() + (want.y() > 0 ? gapY : 0),
                                  want.width() * stage.width() - (want.width() < 1 ? gapX : 0),
                                  want.height() * stage.height() - (want.height() < 1 ? gapY : 0));
            // Less than one pixel off is accepted, as halves of the stage need not fall on whole
            // pixels.
            QVERIFY2(std::abs(tile.x() - expected.x()) < 1 && std::abs(tile.y() - expected.y()) < 1
                         && std::abs(tile.width() - expected.width()) < 1
                         && std::abs(tile.height() - expected.height()) < 1,
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5")
                                    .arg(name)
                                    .arg(tile.x())
                                    .arg(tile.y())
                                    .arg(tile.width())
                                    .arg(tile.height())));
            QCOMPARE(m_app.textOf(name + QStringLiteral("BadgeText")), QStringLiteral("member-%1").arg(i + 1));
            // The whole picture inside the tile, in its own shape.
            auto *video = m_app.item(name + QStringLiteral("Video"));
            QVERIFY(video);
            const QRectF content = video->property("contentRect").toRectF();
            // A stretched picture fails here: 400x300 is 1.333 and passes, while 400x295 is 1.356,
            // more than 0.02 away.
            QVERIFY2(std::abs(content.width() / content.height() - 4.0 / 3.0) < 0.02,
                     qPrintable(QStringLiteral("%1x%2").arg(content.width()).arg(content.height())));
            QVERIFY(content.width() <= tile.width() + 0.5 && content.height() <= tile.height() + 0.5);
            // Together with the line above this means fitted: no larger than the tile, and filling
            // it in at least one direction. In a tile of 500x600 a 4:3 picture is 500x375,
            // touching left and right.
            QVERIFY(std::abs(content.width() - tile.width()) < 1 || std::abs(content.height() - tile.height()) < 1);
            // Its colour in the middle of the picture, the box's black beside a picture that does not fill it.
            const QPointF centre = video->mapToScene(content.center());
            QVERIFY2(near(picture.pixel((centre * dpr).toPoint()), kColours[i]), qPrintable(name));
            const QRectF drawn = video->mapRectToScene(content);
            // The sample lies 2 pixels inside the tile, so a bar is tested only when it is wider
            // than 4 pixels and the sample is well clear of the picture's edge. The picture is
            // centred between its bars, so the left and the top one are enough.
            if (drawn.left() - tile.left() > 4)
                QVERIFY(qGray(picture.pixel((QPointF(tile.left() + 2, tile.center().y()) * dpr).toPoint())) < 40);
            if (drawn.top() - tile.top() > 4)
                QVERIFY(qGray(picture.pixel((QPointF(tile.center().x(), tile.top() + 2) * dpr).toPoint())) < 40);
        }
        const QRectF own = rectOf(QStringLiteral("meetingCallSelfTile"));
        // The own tile shrinks as the stage fills up, from 120x160 to 100x140, and keeps its
        // distance from the corner.
        QCOMPARE(own.size(), self);
        QCOMPARE(stage.right() - own.right(), 12.0);
        QCOMPARE(stage.bottom() - own.bottom(), 12.0);
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("others_%1").arg(others));
    }

    // A participant without a name shows its identity; a muted or missing camera shows the label
    // in the middle of its tile; the stage follows participants coming and going.
    void labelsFollowTheRoom()
    {
        QVERIFY(openJoined());
        room()->addRemote(QStringLiteral("member-a"), true, true, kColours[0]);
        // This one comes with sound but no picture, so its tile has the label from the start.
        room()->addRemote(QStringLiteral("member-b"), true, false, kColours[1]);
        // The spaces around this name have to be trimmed, and a name of spaces alone, as the next
        // one, counts as no name.
        room()->setRemoteName(QStringLiteral("member-a"), QStringLiteral("  Мария Иванова "));
        room()->setRemoteName(QStringLiteral("member-b"), QStringLiteral("   "));
        QTRY_COMPARE(state()->tiles()->count(), 2);
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingCallTile0Video")));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingCallTile1CentreLabel")), QStringLiteral("member-b"));
        QVERIFY(!m_app.item(QStringLiteral("meetingCallTile0CentreLabel")));
        auto badge = [&](int i) { return m_app.textOf(QStringLiteral("meetingCallTile%1BadgeText").arg(i)); };
        QCOMPARE(badge(0), QStringLiteral("Мария Иванова"));
        QCOMPARE(badge(1), QStringLiteral("member-b"));
        shot(QStringLiteral("labels"));

        room()->setRemoteMuted(QStringLiteral("member-a"), TrackKind::Video, true);
        // The label in the middle uses the same trimmed name as the badge did.
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallTile0CentreLabel")), QStringLiteral("Мария Иванова"));
        QVERIFY(!m_app.item(QStringLiteral("meetingCallTile0Video")));
        room()->setRemoteMuted(QStringLiteral("member-a"), TrackKind::Video, false);
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingCallTile0Video")));

        room()->removeRemote(QStringLiteral("member-a"));
        // The tile left over moves up: member-b was in tile 1 and is now in tile 0, over the whole
        // stage.
        QTRY_COMPARE(state()->tiles()->count(), 1);
        QCOMPARE(m_app.textOf(QStringLiteral("meetingCallTile0CentreLabel")), QStringLiteral("member-b"));
        QCOMPARE(rectOf(QStringLiteral("meetingCallTile0")).size(),
                 rectOf(QStringLiteral("meetingCallMainArea")).size());
        room()->removeRemote(QStringLiteral("member-b"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallWaiting")), QStringLiteral("Ожидание участников…"));
    }

    // The microphone, the camera and full screen by mouse; hanging up leaves the room, devices first.
    void controlsByMouseThenHangUp()
    {
        QVERIFY(openJoined());
        room()->addRemote(QStringLiteral("member-a"), true, true, kColours[0]);
        QTRY_COMPARE(state()->tiles()->count(), 1);

        QVERIFY2(m_app.click(QStringLiteral("meetingCallMicButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!state()->micOn());
        // The room is asked as well as the page, since a flag that changed without the device
        // would still look right on the screen.
        QVERIFY(!room()->isMicrophoneEnabled());
        QCOMPARE(m_app.item(QStringLiteral("meetingCallMicButton"))->property("iconName").toString(),
                 QStringLiteral("mic_off"));

        QVERIFY2(m_app.click(QStringLiteral("meetingCallCameraButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!state()->camOn());
        QVERIFY(!room()->isCameraEnabled());
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallSelfTileCentreLabel")), QStringLiteral("Вы"));
        QVERIFY(!m_app.item(QStringLiteral("meetingCallSelfTileVideo")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("muted_camera_off"));

        // A switch the room refuses leaves the flag as it was.
        room()->script().cameraError = QStringLiteral("camera_permission_denied");
        // The error was set on the room that is already open, so the join was not affected and
        // this press is the first to meet it.
        QVERIFY2(m_app.click(QStringLiteral("meetingCallCameraButton")), qPrintable(m_app.error()));
        // Waits until the request has reached the room. Without this, a camOn() of false could
        // just mean that the press was not handled yet.
        QTRY_COMPARE(room()->calls().last(), QStringLiteral("camera on"));
        QTest::qWait(100); // a while in which the refused switch may not turn the flag on
        QVERIFY(!state()->camOn());
        room()->script().cameraError.clear();
        // The same button works again once the error is cleared: a refusal does not leave the
        // switch stuck.
        QVERIFY2(m_app.click(QStringLiteral("meetingCallCameraButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(state()->camOn());
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingCallSelfTileVideo")));
        QVERIFY2(m_app.click(QStringLiteral("meetingCallMicButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(state()->micOn());
        QVERIFY(room()->isMicrophoneEnabled());

        // Kept to check that leaving full screen gives back the size and not only the window mode.
        const QSize before = m_app.window()->size();
        QVERIFY2(m_app.click(QStringLiteral("meetingCallFullscreenButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(state()->fullscreen());
        QVERIFY(!m_app.item(QStringLiteral("meetingCallAppBar")));
        // The window system may change the mode and the size some time after the press, so these
        // are waited for and not compared at once.
        QTRY_COMPARE(m_app.window()->visibility(), QWindow::FullScreen);
        QTRY_COMPARE(rectOf(QStringLiteral("meetingCallStage")).top(),
                     rectOf(QStringLiteral("meetingCallScreen")).top());
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("fullscreen"));
        QVERIFY2(m_app.click(QStringLiteral("meetingCallFullscreenButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!state()->fullscreen());
        QTRY_VERIFY(m_app.window()->visibility() != QWindow::FullScreen);
        QTRY_COMPARE(m_app.window()->size(), before);
        QVERIFY(m_app.item(QStringLiteral("meetingCallAppBar")));

        // The switches pressed above added calls of their own, so the count is taken here and only
        // what follows it is compared with the release.
        const int joined = int(room()->calls().size());
        QVERIFY2(m_app.click(QStringLiteral("meetingCallHangUpButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(closed());
        QTRY_COMPARE(m_rooms->lastCalls().mid(joined), kReleased);
    }

    // Closing the page while in full screen (the back action) gives the window its mode back and
    // leaves the room.
    void closingLeavesAndRestoresTheWindow()
    {
        QVERIFY(openJoined());
        const QSize before = m_app.window()->size();
        QVERIFY2(m_app.click(QStringLiteral("meetingCallFullscreenButton")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.window()->visibility(), QWindow::FullScreen);
        // No hang-up is pressed here, so both the release of the room and the return from full
        // screen have to come from the page being closed.
        m_app.closePage();
        QTRY_VERIFY(closed());
        QTRY_VERIFY(m_app.window()->visibility() != QWindow::FullScreen);
        QTRY_COMPARE(m_app.window()->size(), before);
        // No device was switched in this test, so the calls after the three of the join are the
        // release alone.
        QTRY_COMPARE(m_rooms->lastCalls().mid(kJoined.size()), kReleased);
    }

    // A computer without a camera (or without a microphone) joins without it: the own tile shows
    // "Вы", the device's switch says it is not there when the pointer rests on it, and pressing it
    // changes nothing.
    void joinsWithoutAMissingDevice_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QStringList>("calls");
        // The two rows differ in more than the device: a missing camera is turned off explicitly
        // in the room, while a missing microphone leads to no microphone call at all.
        QTest::newRow("no camera") << false << QStringLiteral("meetingCallCameraButton")
                                   << QStringLiteral("Камера не найдена")
                                   << QStringList{QStringLiteral("connect"), QStringLiteral("camera off"),
                                                  QStringLiteral("microphone on")};
        QTest::newRow("no microphone") << true << QStringLiteral("meetingCallMicButton")
                                       << QStringLiteral("Микрофон не найден")
                                       << QStringList{QStringLiteral("connect"), QStringLiteral("camera on")};
    }
    void joinsWithoutAMissingDevice()
    {
        QFETCH(bool, camera);
        QFETCH(QString, button);
        QFETCH(QString, says);
        QFETCH(QStringList, calls);
        m_rooms->cameraPresent = camera;
        // One column sets both devices, so exactly one of them is missing in each row.
        m_rooms->microphonePresent = !camera;
        QVERIFY(openJoined());
        QCOMPARE(room()->calls(), calls);
        QVERIFY(!m_app.item(QStringLiteral("meetingCallStageText")));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallWaiting")), QStringLiteral("Ожидание участников…"));
        QCOMPARE(state()->camOn(), camera);
        QCOMPARE(state()->micOn(), !camera);
        if (!camera) {
            QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallSelfTileCentreLabel")), QStringLiteral("Вы"));
            QVERIFY(!m_app.item(QStringLiteral("meetingCallSelfTileVideo")));
        } else {
            QCOMPARE(m_app.item(QStringLiteral("meetingCallMicButton"))->property("iconName").toString(),
                     QStringLiteral("mic_off"));
        }
        QQuickItem *control = m_app.item(button);
        // The switch of a missing device stays enabled; click() below would refuse a disabled one.
        QVERIFY(control && control->isEnabled());
        // The pointer rests on the switch: its tip names the missing device.
        const QPoint centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint();
        // Two moves, so that the second is a change of position even if the pointer already rested
        // on the centre.
        QTest::mouseMove(m_app.window(), centre - QPoint(20, 0));
        QTest::mouseMove(m_app.window(), centre);
        // The tip is looked for by its text among all visible items, the window's overlay
        // included, as item() finds things by objectName only. A std::function, because the search
        // calls itself.
        const std::function<bool(QQuickItem *)> shows = [&](QQuickItem *i) {
            if (!i->isVisible())
                return false;
            if (i->inherits("QQuickText") && i->property("text").toString() == says)
                return true;
            const auto kids = i->childItems();
            return std::any_of(kids.cbegin(), kids.cend(), shows);
        };
        const auto tipShown = [&] { return shows(m_app.window()->contentItem()); };
        QTRY_VERIFY_WITH_TIMEOUT(tipShown(), 5000);
        // Passes with the tip still showing, because the layout check leaves the overlay out.
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("without_%1").arg(camera ? QStringLiteral("microphone") : QStringLiteral("camera")));
        QVERIFY2(m_app.click(button), qPrintable(m_app.error()));
        QTest::qWait(200); // a while in which nothing may be asked of the room
        // The list is the one from the join, so the press asked nothing of the room.
        QCOMPARE(room()->calls(), calls);
        QCOMPARE(state()->camOn(), camera);
        QCOMPARE(state()->micOn(), !camera);
    }

    // Joins that fail show the mapped text in place of the stage; nothing stays open, and only
    // hanging up works, closing the page.
    void failedJoin_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("connectError");
        QTest::addColumn<QString>("cameraError");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("calls");
        // With a permission refused no room is even made, which the empty call list stands for in
        // failedJoin().
        QTest::newRow("microphone refused")
            << false << true << QString() << QString()
            << QStringLiteral("Нужен доступ к микрофону в настройках телефона.") << QStringList();
        QTest::newRow("camera refused") << true << false << QString() << QString()
                                        << QStringLiteral("Нужен доступ к камере в настройках телефона.")
                                        << QStringList();
        // No device was opened before the refusal, so the list goes from connect straight to
        // disconnect with no device turned off in between.
        QTest::newRow("token refused") << true << true << QStringLiteral("the media room refused the connection")
                                       << QString()
                                       << QStringLiteral("Не удалось установить соединение. Повторите позже.")
                                       << QStringList{QStringLiteral("connect"), QStringLiteral("disconnect"),
                                                      QStringLiteral("released")};
        // Joined, but the camera would not open: the room is left and the microphone never stays on.
        QTest::newRow("joined in part") << true << true << QString() << QStringLiteral("camera_permission_denied")
                                        << QStringLiteral("Нужен доступ к камере в настройках телефона.")
                                        << QStringList{QStringLiteral("connect"), QStringLiteral("camera on")}
                                               + kReleased;
    }
    void failedJoin()
    {
        QFETCH(bool, microphone);
        QFETCH(bool, camera);
        QFETCH(QString, connectError);
        QFETCH(QString, cameraError);
        QFETCH(QString, shown);
        QFETCH(QStringList, calls);
        m_rooms->microphoneGranted = microphone;
        m_rooms->cameraGranted = camera;
        m_rooms->script.connectError = connectError;
        m_rooms->script.cameraError = cameraError;
        // The factory counts rooms over all the tests, so only the difference tells what this join
        // made.
        const int made = m_rooms->created();
        // A title that is not valid is left out by the host, so the page shows its own, which is
        // compared below.
        open(QVariant());
        QVERIFY(settled());
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallStageText")), shown);
        QCOMPARE(m_app.textOf(QStringLiteral("meetingCallTitle")), QStringLiteral("Видео"));
        QVERIFY(!state()->roomJoined());
        QCOMPARE(m_rooms->created() - made, calls.isEmpty() ? 0 : 1);
        // Without a room of its own this row would read the calls of an earlier test. Where there
        // is one, its release is awaited first, as the last entries are added only then.
        if (!calls.isEmpty()) {
            QTRY_VERIFY(!m_rooms->last());
            QCOMPARE(m_rooms->lastCalls(), calls);
        }
        QVERIFY(!m_app.item(QStringLiteral("meetingCallSelfTile")));
        for (const char *button : {"meetingCallFullscreenButton", "meetingCallMicButton", "meetingCallCameraButton"})
            QVERIFY(!m_app.item(QString::fromLatin1(button))->isEnabled());
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        // Spaces in the row's name become underscores: "token refused" is saved as
        // failed_token_refused.
        shot(QStringLiteral("failed_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        QVERIFY2(m_app.click(QStringLiteral("meetingCallHangUpButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(closed());
    }

    // Hanging up while the room is still being joined closes the page at once; the join that
    // completes afterwards is left again.
    void joinCompletingAfterCloseIsReleased()
    {
        // The delay leaves time to hang up while connecting. The wait for the release below allows
        // five seconds, more than what can be left of the three.
        m_rooms->script.connectDelayMs = 3000;
        open();
        QVERIFY(settled());
        QVERIFY2(m_app.click(QStringLiteral("meetingCallHangUpButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(closed());
        QTRY_VERIFY_WITH_TIMEOUT(!m_rooms->last(), 5000);
        // The join is not cut short: after the page has gone the camera and the microphone are
        // still turned on, then all is released, seven calls in one room.
        QCOMPARE(m_rooms->lastCalls(), kJoined + kReleased);
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so its moc output has to be included here,
// after the definition.
VERTA_TEST_CLASS(TstMeetingCallScreen)
#include "tst_meeting_call_screen.moc"
