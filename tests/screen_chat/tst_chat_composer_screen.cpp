#include <QtTest>

#include "app_window_fixture.h"
#include "chat_backend.h"
#include "fake_capture.h"
#include "features/chat/data/chat_channel_timeline.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "screens/chat/controllers/chat_composer_state.h"
#include "platform/audio/audio_recorder.h"
#include "platform/files/file_picker.h"
#include "platform/router/navigation_router.h"
#include "platform/speech/speech_recognizer.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "scripted_file_picker.h"
#include "scripted_speech_engine.h"

#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::chat;
using testing::AppWindowFixture;
using testing::FakeCapture;

namespace {
const QString kStaffGroup = QStringLiteral("7a000000-0000-4000-8000-000000000002");

QByteArray pngBytes(int width = 360, int height = 240)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x6a, 0x8f, 0x3c));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x / 30 + y / 30) % 2)
                image.setPixel(x, y, qRgb(0xd9, 0xb3, 0x6c));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
} // namespace

// The voice button, the recording panel, the attachment sheet and the drop area of the channel
// screen in the running window, by mouse and keys, against the stand-in: a voice note recorded
// through a fake microphone (with and without a recogniser) and sent; a recording cancelled, one
// whose microphone went away, one without a microphone; a photo and a PDF chosen in the file
// dialog and dropped onto the window; a file too large and one of another kind.
class TstChatComposerScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    QTemporaryDir m_files;
    std::shared_ptr<FakeCapture> m_capture = std::make_shared<FakeCapture>();
    std::shared_ptr<files::ScriptedFilePicker> m_picker = std::make_shared<files::ScriptedFilePicker>();
    speech::ScriptedSpeechEngine *m_engine = nullptr;
    std::shared_ptr<speech::SpeechRecognizer> m_recognizer;

    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    standin::ChatServiceModule *service() const { return standin::ChatServiceModule::of(m_app.server()); }
    ChatChannelScreenState *state() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("chatChannelScreen"));
        return screen ? qobject_cast<ChatChannelScreenState *>(screen->property("chat").value<QObject *>()) : nullptr;
    }
    ChatComposerState *composer() const
    {
        QQuickItem *bar = m_app.item(QStringLiteral("chatComposerBar"));
        return bar ? qobject_cast<ChatComposerState *>(bar->property("composer").value<QObject *>()) : nullptr;
    }
    ChatMessageListModel *model() const { return state() ? state()->timeline()->messages() : nullptr; }
    void shot(const QString &name)
    {
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("chat_composer_") + name).isEmpty());
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    bool shown(const QString &name) const { return m_app.item(name) != nullptr; }

    bool open()
    {
        m_app.router()->go(QStringLiteral("/chat/channel/") + kStaffGroup);
        if (!m_app.settledScreen(QStringLiteral("chatChannelScreen")))
            return false;
        (void)QTest::qWaitFor(
            [this] {
                return state() && state()->status() == ChatChannelScreenState::Status::Ready
                       && state()->timeline()->feedsJoined();
            },
            15000);
        (void)m_app.waitForRest();
        return state() && state()->status() == ChatChannelScreenState::Status::Ready && composer();
    }
    // The newest row of the list once it is of `type` and more rows than `before` are listed.
    std::optional<ChatMessage> arrived(int before, ChatMessageType type)
    {
        if (!QTest::qWaitFor(
                [&] { return model()->count() > before && model()->rows().last().message.messageType == type; }, 15000))
            return std::nullopt;
        return model()->rows().last().message;
    }
    // Drags local files over the middle of the window and drops them, as the desktop delivers
    // a drop; `screenshot` is taken while the drag is over the window.
    void dropFiles(const QList<QUrl> &urls, const QString &screenshot = {})
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(m_app.window()->width() / 2, m_app.window()->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_app.window(), &enter);
        QDragMoveEvent move(at + QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_app.window(), &move);
        if (!screenshot.isEmpty())
            shot(screenshot);
        QDropEvent drop(QPointF(at + QPoint(4, 4)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_app.window(), &drop);
    }
    int uploads() const { return int(service()->uploads().size()); }

private Q_SLOTS:
    void initTestCase()
    {
        auto engine = std::make_unique<speech::ScriptedSpeechEngine>();
        m_engine = engine.get();
        m_engine->initializeSucceeds = false; // no recogniser until the test with one
        m_recognizer = std::make_shared<speech::SpeechRecognizer>(std::move(engine));
        QVERIFY2(
            m_app.start(QStringLiteral("ru"), {audio::audioRecorderFactoryProvider.overrideWithValue(
                                                   std::static_pointer_cast<audio::AudioRecorderFactory>(m_capture)),
                                               files::filePickerProvider.overrideWithValue(
                                                   std::static_pointer_cast<files::FilePicker>(m_picker)),
                                               speech::speechRecognizerProvider.overrideWithValue(m_recognizer)}),
            qPrintable(m_app.error()));
        QVERIFY(m_app.signIn(QStringLiteral("alexey.smirnov@example.com")));
    }
    void cleanupTestCase() { m_app.stop(); }
    void init()
    {
        m_app.clearSnackBars();
        m_capture->microphone = true;
        m_capture->paths.clear();
        service()->reset();
    }

    // Without a recogniser: the microphone records, the panel says how to send, pressed again
    // the note goes without a transcript; the recording is gone from the temporary folder.
    void voiceNoteWithoutARecogniser()
    {
        QVERIFY(open());
        const int before = model()->count();
        QVERIFY(!shown(QStringLiteral("chatRecordingPanel")));
        QVERIFY2(m_app.click(QStringLiteral("chatVoiceButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(shown(QStringLiteral("chatRecordingPanel")));
        QCOMPARE(m_app.textOf(QStringLiteral("chatRecordingHint")),
                 QStringLiteral("Запись… нажмите микрофон ещё раз, чтобы отправить"));
        QVERIFY(!shown(QStringLiteral("chatRecordingTranscript")));
        // While recording only the voice button works.
        QVERIFY(!m_app.item(QStringLiteral("chatMessageInput"))->isEnabled());
        QVERIFY(!m_app.item(QStringLiteral("chatAttachButton"))->isEnabled());
        QVERIFY(!m_app.item(QStringLiteral("chatSendButton"))->isEnabled());
        QCOMPARE(m_app.item(QStringLiteral("chatVoiceIcon"))->property("name").toString(), QStringLiteral("stop"));
        QVERIFY(m_app.checkLayout(QStringLiteral("chatChannelScreen")));
        QTest::qWait(700); // recording for a while on purpose: the note's length is checked below
        shot(QStringLiteral("recording"));

        QSignalSpy finished(composer(), &ChatComposerState::voiceFinished);
        QVERIFY(m_app.click(QStringLiteral("chatVoiceButton")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        const std::optional<ChatMessage> note = arrived(before, ChatMessageType::voice);
        QVERIFY(note);
        QCOMPARE(note->userId, QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"));
        QVERIFY(!note->voiceTranscription || note->voiceTranscription->isEmpty());
        QVERIFY(note->voiceDurationMs.value_or(0) >= 500);
        QCOMPARE(uploads(), 1);
        QCOMPARE(service()->uploads().first().kind, QStringLiteral("voice"));
        QCOMPARE(m_capture->paths.size(), 1);
        QVERIFY(!QFile::exists(m_capture->paths.first()));
        QVERIFY(m_app.snackBar().isEmpty());
        QVERIFY(!shown(QStringLiteral("chatRecordingPanel")));
        QVERIFY(m_app.item(QStringLiteral("chatMessageInput"))->isEnabled());
        QTRY_VERIFY(m_app.item(QStringLiteral("bubble_") + note->id));
        shot(QStringLiteral("voice_sent"));
    }

    // With a recogniser: what it hears shows under the panel text while recording and goes
    // with the note as its transcript.
    void voiceNoteWithALiveTranscript()
    {
        m_engine->initializeSucceeds = true;
        QVERIFY(open());
        const int before = model()->count();
        QVERIFY(m_app.click(QStringLiteral("chatVoiceButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatRecordingPanel")));
        QTRY_VERIFY(m_engine->isListening());
        m_engine->reportResult(QStringLiteral("Брод у моста"), true);
        m_engine->reportResult(QStringLiteral("мелкий, проедем"), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("chatRecordingTranscript")),
                                  QStringLiteral("Брод у моста мелкий, проедем"), 1000);
        QVERIFY(m_app.checkLayout(QStringLiteral("chatChannelScreen")));
        shot(QStringLiteral("live_transcript"));
        QSignalSpy finished(composer(), &ChatComposerState::voiceFinished);
        QVERIFY(m_app.click(QStringLiteral("chatVoiceButton")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        const std::optional<ChatMessage> note = arrived(before, ChatMessageType::voice);
        QVERIFY(note);
        QCOMPARE(note->voiceTranscription.value_or(QString()), QStringLiteral("Брод у моста мелкий, проедем"));
        QVERIFY(!QFile::exists(m_capture->paths.first()));
        m_engine->initializeSucceeds = false;
    }

    // "Отмена" discards the recording: nothing is uploaded and its file is gone. A microphone
    // that went away mid-recording: "Не удалось сохранить запись.", nothing sent, nothing left.
    // Without a microphone the button says what is missing and stays a microphone.
    void recordingsThatAreNotSent()
    {
        QVERIFY(open());
        const int before = model()->count();
        QVERIFY(m_app.click(QStringLiteral("chatVoiceButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatRecordingPanel")));
        QVERIFY(QFile::exists(m_capture->paths.last()));
        QSignalSpy finished(composer(), &ChatComposerState::voiceFinished);
        QVERIFY(m_app.click(QStringLiteral("chatRecordingCancel")));
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!shown(QStringLiteral("chatRecordingPanel")));
        QVERIFY(!QFile::exists(m_capture->paths.last()));

        QVERIFY(m_app.click(QStringLiteral("chatVoiceButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatRecordingPanel")));
        m_capture->unplug();
        QVERIFY(m_app.click(QStringLiteral("chatVoiceButton")));
        QTRY_COMPARE(finished.size(), 2);
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Не удалось сохранить запись."));
        QCOMPARE(m_capture->paths.size(), 2);
        QVERIFY(!QFile::exists(m_capture->paths.last()));
        shot(QStringLiteral("microphone_gone"));
        m_app.clearSnackBars();

        m_capture->microphone = false;
        QVERIFY(m_app.click(QStringLiteral("chatVoiceButton")));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Нужен доступ к микрофону для голосовых сообщений."));
        QVERIFY(!shown(QStringLiteral("chatRecordingPanel")));
        QCOMPARE(m_app.item(QStringLiteral("chatVoiceIcon"))->property("name").toString(), QStringLiteral("mic"));
        QCOMPARE(m_capture->paths.size(), 2);
        QCOMPARE(uploads(), 0);
        QTest::qWait(300); // a while in which no message may arrive
        QCOMPARE(model()->count(), before);
    }

    // The paper clip opens the sheet; "Фото" asks the dialog for a picture, "PDF" for a PDF
    // document; each goes as its message. Dismissing the sheet or the dialog sends nothing.
    void photoAndPdfFromTheFileDialog()
    {
        QVERIFY(open());
        int before = model()->count();
        QVERIFY(m_app.click(QStringLiteral("chatAttachButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatAttachPhoto")));
        QVERIFY(m_app.checkLayout(QStringLiteral("chatChannelScreen")));
        shot(QStringLiteral("sheet"));
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("chatAttachPhoto")));
        QCOMPARE(m_picker->pickCount(), 0);

        m_picker->choosePath(file(QStringLiteral("ford.png"), pngBytes()));
        QSignalSpy finished(composer(), &ChatComposerState::attachmentFinished);
        QVERIFY(m_app.click(QStringLiteral("chatAttachButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatAttachPhoto")));
        QVERIFY(m_app.click(QStringLiteral("chatAttachPhoto")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(m_picker->askedKinds(), QList<files::FileKind>{files::FileKind::Image});
        const std::optional<ChatMessage> photo = arrived(before, ChatMessageType::image);
        QVERIFY(photo);
        QCOMPARE(service()->uploads().last().fileName, QStringLiteral("ford.png"));
        QCOMPARE(service()->uploads().last().kind, QStringLiteral("image"));
        QTRY_VERIFY(m_app.item(QStringLiteral("bubble_") + photo->id));
        shot(QStringLiteral("photo_sent"));

        before = model()->count();
        m_picker->choosePath(file(QStringLiteral("route.pdf"), "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n"));
        QVERIFY(m_app.click(QStringLiteral("chatAttachButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatAttachPdf")));
        QVERIFY(m_app.click(QStringLiteral("chatAttachPdf")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
        QCOMPARE(m_picker->askedKinds().last(), files::FileKind::Pdf);
        const std::optional<ChatMessage> pdf = arrived(before, ChatMessageType::file);
        QVERIFY(pdf);
        QCOMPARE(service()->uploads().last().kind, QStringLiteral("file"));
        QVERIFY(m_app.snackBar().isEmpty());
        QTRY_VERIFY(m_app.item(QStringLiteral("bubble_") + pdf->id));
        shot(QStringLiteral("pdf_sent"));

        // The dialog cancelled: nothing.
        m_picker->cancelNextPath();
        QVERIFY(m_app.click(QStringLiteral("chatAttachButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatAttachPhoto")));
        QVERIFY(m_app.click(QStringLiteral("chatAttachPhoto")));
        QTest::qWait(500); // a while in which nothing may be uploaded
        QCOMPARE(uploads(), 2);
        QCOMPARE(finished.size(), 2);
    }

    // A photo and a PDF dragged from the desktop onto the window go as their messages; a text
    // file is refused with its sentence and nothing goes.
    void filesDroppedOntoTheWindow()
    {
        QVERIFY(open());
        const int before = model()->count();
        QSignalSpy finished(composer(), &ChatComposerState::attachmentFinished);
        dropFiles({QUrl::fromLocalFile(file(QStringLiteral("camp.png"), pngBytes(300, 300))),
                   QUrl::fromLocalFile(file(QStringLiteral("rules.pdf"), "%PDF-1.7\n%%EOF\n"))},
                  QStringLiteral("drag_over"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QTRY_COMPARE(model()->count(), before + 2);
        QCOMPARE(model()->rows().at(before).message.messageType, ChatMessageType::image);
        QCOMPARE(model()->rows().at(before + 1).message.messageType, ChatMessageType::file);
        QCOMPARE(uploads(), 2);
        QCOMPARE(service()->uploads().at(0).fileName, QStringLiteral("camp.png"));
        QCOMPARE(service()->uploads().at(1).fileName, QStringLiteral("rules.pdf"));
        QVERIFY(m_app.snackBar().isEmpty());
        shot(QStringLiteral("dropped"));

        dropFiles({QUrl::fromLocalFile(file(QStringLiteral("notes.txt"), "Взять трос и лопату"))});
        QTRY_COMPARE(finished.size(), 2);
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Можно отправить только фото или PDF-документ."));
        QCOMPARE(uploads(), 2);
        shot(QStringLiteral("wrong_kind"));
    }

    // A photo over the service's limit for photos: its sentence, and nothing is listed.
    void aPhotoTooLarge()
    {
        QVERIFY(open());
        const int before = model()->count();
        // A real picture header followed by more than 15 MB.
        const QString big = file(QStringLiteral("panorama.png"), pngBytes(16, 16) + QByteArray(16 << 20, '\0'));
        m_picker->choosePath(big);
        QSignalSpy finished(composer(), &ChatComposerState::attachmentFinished);
        QVERIFY(m_app.click(QStringLiteral("chatAttachButton")));
        QTRY_VERIFY(shown(QStringLiteral("chatAttachPhoto")));
        QVERIFY(m_app.click(QStringLiteral("chatAttachPhoto")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Файл слишком большой для этого типа сообщения."));
        QCOMPARE(uploads(), 0);
        QTest::qWait(300); // a while in which no message may arrive
        QCOMPARE(model()->count(), before);
        QVERIFY(m_app.item(QStringLiteral("chatAttachButton"))->isEnabled());
        shot(QStringLiteral("too_large"));
    }
};

VERTA_TEST_CLASS(TstChatComposerScreen)
#include "tst_chat_composer_screen.moc"
