#include <QtTest>

#include "chat_fixture.h"
#include "fake_capture.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "screens/chat/controllers/chat_composer_state.h"
#include "platform/audio/audio_recorder.h"
#include "platform/files/file_picker.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "standin_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "scripted_file_picker.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::chat;
using namespace verta::testing;

namespace {

QByteArray pngBytes()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x2f, 0x6f, 0x4f));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

// The composer of a channel screen against the stand-in: what the member is told when the upload
// service refuses a voice note, a photo or a document (its daily quota, its hourly rate), or when
// the file cannot be read; what is left in the temporary folder and how often anything went;
// and a send that succeeded while the delivery marks could not be read afterwards.
class TstChatComposer : public QObject {
    Q_OBJECT

    ChatStandin m_standin;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeCapture> m_capture;
    std::shared_ptr<files::ScriptedFilePicker> m_picker;
    std::unique_ptr<state::ProviderContainer> m_container;
    std::unique_ptr<ChatChannelScreenState> m_screen;
    std::unique_ptr<ChatComposerState> m_composer;
    QStringList m_snacks;

    int uploads() const { return int(m_standin.chatService().uploads().size()); }
    int messagesOf(const QString &type) const
    {
        int n = 0;
        for (const QJsonValue &v : m_standin.rest().rows(QStringLiteral("chat_messages")))
            n += v.toObject().value(QStringLiteral("channel_id")).toString() == kStaffGroup
                 && v.toObject().value(QStringLiteral("message_type")).toString() == type;
        return n;
    }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Records a voice note through the fake microphone and sends it; true when the run ended.
    bool recordAndSend()
    {
        m_composer->toggleVoice();
        if (!QTest::qWaitFor([&] { return m_composer->recording(); }, 5000))
            return false;
        QSignalSpy finished(m_composer.get(), &ChatComposerState::voiceFinished);
        m_composer->toggleVoice();
        // A refusal before any upload ends the run within the call itself.
        return finished.size() == 1 || finished.wait(15000);
    }
    // Sends one file picked as `kind`; true when the run ended.
    bool pickAndSend(const QString &file, const QString &kind)
    {
        m_picker->choosePath(file);
        QSignalSpy finished(m_composer.get(), &ChatComposerState::attachmentFinished);
        m_composer->pickAndSend(kind);
        // A refusal before any upload ends the run within the call itself.
        return finished.size() == 1 || finished.wait(15000);
    }

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }

    void init()
    {
        m_standin.resetAll();
        m_standin.signIn(kAlexey);
        m_dir = std::make_unique<QTemporaryDir>();
        m_capture = std::make_shared<FakeCapture>();
        m_picker = std::make_shared<files::ScriptedFilePicker>();
        m_container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            prefs::preferenceStoreProvider.overrideWithValue(
                std::make_shared<prefs::PreferenceStore>(path(QStringLiteral("prefs.json")))),
            audio::audioRecorderFactoryProvider.overrideWithValue(
                std::static_pointer_cast<audio::AudioRecorderFactory>(m_capture)),
            files::filePickerProvider.overrideWithValue(std::static_pointer_cast<files::FilePicker>(m_picker))});
        m_screen = std::make_unique<ChatChannelScreenState>(*m_container);
        m_screen->setChannelId(kStaffGroup);
        m_screen->setShown(true);
        m_composer = std::make_unique<ChatComposerState>(*m_container);
        m_composer->setScreen(m_screen.get());
        m_snacks.clear();
        connect(m_composer.get(), &ChatComposerState::snackBarRequested, this,
                [this](const QString &text, int) { m_snacks.append(text); });
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->status() == ChatChannelScreenState::Status::Ready, 15000);
        QVERIFY(m_composer->canAttach() && m_composer->canRecord());
    }
    void cleanup()
    {
        m_composer.reset();
        m_screen.reset();
        m_container.reset();
    }

    // Each refusal of the upload service reaches the member as its own sentence; nothing is
    // inserted, the flag is cleared, and a voice note that did not go is not left behind.
    void refusedUploads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("text");
        const QString quota = QStringLiteral("Дневной лимит загрузок (100 МБ) исчерпан. Попробуйте завтра.");
        const QString rate = QStringLiteral("Слишком много вложений за час. Подождите немного.");
        QTest::newRow("voice over the daily quota") << "voice"
                                                    << "quota" << quota;
        QTest::newRow("voice over the hourly rate") << "voice"
                                                    << "rate" << rate;
        QTest::newRow("photo over the daily quota") << "image"
                                                    << "quota" << quota;
        QTest::newRow("photo over the hourly rate") << "image"
                                                    << "rate" << rate;
        QTest::newRow("document over the daily quota") << "pdf"
                                                       << "quota" << quota;
        QTest::newRow("document over the hourly rate") << "pdf"
                                                       << "rate" << rate;
    }
    void refusedUploads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, limit);
        QFETCH(QString, text);
        // One upload of the day and the hour has gone already.
        QVERIFY(pickAndSend(writeFile(path(QStringLiteral("first.png")), pngBytes()), QStringLiteral("image")));
        QCOMPARE(uploads(), 1);
        QVERIFY(m_snacks.isEmpty());
        if (limit == u"quota")
            m_standin.chatService().setDailyQuotaBytes(m_standin.chatService().uploads().first().bytes.size() + 100);
        else
            m_standin.chatService().setHourlyUploadLimit(1);

        const QString type = kind == u"voice" ? QStringLiteral("voice") : kind == u"pdf" ? "file" : "image";
        const int before = messagesOf(type);
        if (kind == u"voice") {
            QVERIFY(recordAndSend());
            QCOMPARE(m_capture->paths.size(), 1);
            QVERIFY(!QFile::exists(m_capture->paths.first()));
            QVERIFY(!m_composer->voiceSending());
        } else {
            const QString file =
                kind == u"pdf" ? writeFile(path(QStringLiteral("route.pdf")), "%PDF-1.4\n" + QByteArray(4000, 'p'))
                               : writeFile(path(QStringLiteral("second.png")), pngBytes());
            QVERIFY(pickAndSend(file, kind));
            QVERIFY(QFile::exists(file)); // the member's own file is left alone
            QVERIFY(!m_composer->attachmentSending());
        }
        QCOMPARE(m_snacks, QStringList{text});
        QCOMPARE(uploads(), 1);
        QCOMPARE(messagesOf(type), before);
    }

    // A file that cannot be read is refused before anything is sent: a file gone since it was
    // picked, a folder, an empty file; and one of another kind than was asked for.
    void filesThatAreNotSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QString unreadable = QStringLiteral("Не удалось прочитать файл.");
        const QString wrongKind = QStringLiteral("Можно отправить только фото или PDF-документ.");
        QTest::newRow("gone") << "gone.png" << QByteArray() << "image" << unreadable;
        QTest::newRow("a folder") << "folder.pdf" << QByteArray() << "pdf" << unreadable;
        QTest::newRow("empty") << "empty.pdf" << QByteArray("") << "pdf" << unreadable;
        QTest::newRow("not a picture") << "notes.png" << QByteArray("just text") << "image" << wrongKind;
        QTest::newRow("a picture as a document") << "photo.pdf" << pngBytes() << "pdf" << wrongKind;
        QTest::newRow("a document named otherwise") << "route.txt" << QByteArray("%PDF-1.4") << "pdf" << wrongKind;
    }
    void filesThatAreNotSent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QString file = path(name);
        if (name.startsWith(u"folder"))
            QVERIFY(QDir().mkpath(file));
        else if (!bytes.isNull())
            writeFile(file, bytes);
        QVERIFY(pickAndSend(file, kind));
        QCOMPARE(m_snacks, QStringList{text});
        QCOMPARE(m_standin.server().requests("POST", QStringLiteral("/api/chat/v1/upload")).size(), 0);
        QVERIFY(!m_composer->attachmentSending());
    }

    // The note and the photo went; reading the delivery marks afterwards fails. That is logged:
    // no failure is shown, each was uploaded and inserted once, and the recording is gone.
    void aFailedMarkRefreshAfterASendIsNoFailedSend()
    {
        LogCapture logs;
        standin::Fault broken;
        broken.method = "GET";
        broken.pathPrefix = QStringLiteral("/supabase/rest/v1/chat_message_receipts");
        broken.status = 500;
        m_standin.server().setFault(broken);

        QVERIFY(recordAndSend());
        QVERIFY(pickAndSend(writeFile(path(QStringLiteral("ford.png")), pngBytes()), QStringLiteral("image")));
        QTRY_VERIFY(logs.contains(QStringLiteral("[chat] timeline: ")));
        QCOMPARE(m_snacks, QStringList());
        QCOMPARE(uploads(), 2);
        QCOMPARE(messagesOf(QStringLiteral("voice")), 1);
        QCOMPARE(messagesOf(QStringLiteral("image")), 1);
        QVERIFY(!QFile::exists(m_capture->paths.first()));
        QVERIFY(!m_composer->voiceSending() && !m_composer->attachmentSending());
    }

    // While a file is being sent a second pick or drop is refused: it goes once.
    void nothingGoesTwice()
    {
        const QString file = writeFile(path(QStringLiteral("once.png")), pngBytes());
        m_picker->choosePath(file);
        QSignalSpy finished(m_composer.get(), &ChatComposerState::attachmentFinished);
        m_composer->pickAndSend(QStringLiteral("image"));
        QTRY_VERIFY(m_composer->attachmentSending());
        QVERIFY(!m_composer->canAttach());
        QVERIFY(!m_composer->dropFiles({QUrl::fromLocalFile(file)}));
        m_picker->choosePath(file);
        m_composer->pickAndSend(QStringLiteral("image"));
        QVERIFY(finished.wait(15000));
        QTest::qWait(300); // a while in which nothing more may finish
        QCOMPARE(finished.size(), 1);
        QCOMPARE(uploads(), 1);
        QCOMPARE(messagesOf(QStringLiteral("image")), 1);
    }
};

VERTA_TEST_CLASS(TstChatComposer)
#include "tst_chat_composer.moc"
