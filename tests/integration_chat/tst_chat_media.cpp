#include <QtTest>

#include "await_task.h"
#include "chat_fixture.h"
#include "features/chat/data/chat_media_api_client.h"
#include "features/lirrel/data/lirrel_chat_push.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preference_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::chat;
using namespace verta::testing;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QJsonValue)

namespace {

// Method and path are both set so that the canned answer is aimed at the upload alone and not at
// the other traffic of a test, such as signing in.
standin::Fault uploadFault(int status, QByteArray body)
{
    standin::Fault f;
    f.method = "POST";
    f.pathPrefix = QStringLiteral("/api/chat/v1/upload");
    f.status = status;
    f.body = std::move(body);
    return f;
}

// The path comes back even when the file could not be opened, so a failed write shows up later as
// a failed upload. QFile closes on return, which puts the bytes on disk before the client opens
// the file.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

// The chat upload against the stand-in's portal service, and the sender's push request.
class TstChatMedia : public QObject {
    Q_OBJECT

    ChatStandin m_standin;
    // One folder for the whole class, which init() does not empty. Tests therefore use different
    // file names, and gone.m4a must not be written by any of them.
    QTemporaryDir m_files;

    // The slash is added here, while aHangingUploadTimesOut passes the base URL as it is. The
    // requests are looked up under /api/chat/v1/upload, so the client has to join both forms to
    // that path.
    ChatMediaApiClient client() const { return ChatMediaApiClient(m_standin.server().baseUrl() + QStringLiteral("/")); }

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }
    // Also runs before each data row. The exact counts of uploads and requests depend on it, and
    // so does the "no token" row, which simply does not sign in.
    void init() { m_standin.resetAll(); }

    // The form's three fields in order, the file streamed under its name, the answer as it came;
    // the stored file is served back at the answer's address.
    void uploadsTheFormAndReturnsTheAnswer()
    {
        m_standin.signIn(kAlexey);
        QByteArray bytes(300000, '\0');
        // 7 is odd, so the low bytes run through all 256 values before repeating: i = 36 gives
        // 252, i = 37 gives 259, kept as 3. Zeros and line breaks are thus in the file, and a body
        // cut or converted as text would not compare equal.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const QString path = writeFile(m_files, QStringLiteral("voice_note.m4a"), bytes);
        // The temporary client lives until the end of the full expression, so it outlasts the
        // await. Keeping the task and awaiting it in a later statement would destroy the client
        // first.
        const QJsonObject answer =
            await(client().upload(m_standin.accessToken(), kStaffGroup, path, QStringLiteral("voice")));
        QCOMPARE(answer.value(QStringLiteral("file_size_bytes")).toInteger(), qint64(bytes.size()));
        // The bytes are a number pattern and not audio, so this type cannot have been found by
        // looking at the content.
        QCOMPARE(answer.value(QStringLiteral("mime_type")).toString(), QStringLiteral("audio/mp4"));
        QVERIFY(!answer.value(QStringLiteral("storage_key")).toString().isEmpty());

        const auto uploads = m_standin.chatService().uploads();
        QCOMPARE(uploads.size(), 1);
        // A multipart body is read in order: with the file last, the channel and the kind are
        // known before its bytes arrive.
        QCOMPARE(uploads.first().fieldOrder, (QStringList{"channel_id", "kind", "file"}));
        QCOMPARE(uploads.first().channelId, kStaffGroup);
        QCOMPARE(uploads.first().kind, QStringLiteral("voice"));
        QCOMPARE(uploads.first().fileName, QStringLiteral("voice_note.m4a"));
        // The form has no user field; the member is known from the token in the Authorization
        // header.
        QCOMPARE(uploads.first().userId, kAlexey);
        QVERIFY(uploads.first().bytes == bytes);
        const auto sent = m_standin.server().requests("POST", QStringLiteral("/api/chat/v1/upload"));
        QCOMPARE(sent.first().header("Authorization"), "Bearer " + m_standin.accessToken().toUtf8());
        // Only the start is compared, because the boundary parameter follows it.
        QVERIFY(sent.first().header("Content-Type").startsWith("multipart/form-data"));

        const http::Response served = await(http::HttpClient().get(answer.value(QStringLiteral("url")).toString()));
        QCOMPARE(served.status, 200);
        QVERIFY(served.body == bytes);
    }

    // Success takes both status 200 and a JSON object: a 201 with an object fails, and so does a
    // 200 with a list. The sentence is chosen by the error code and not by the status, as the two
    // 413 rows show. An unlisted code is quoted after the prefix, and without a code the status
    // number stands there.
    void answersOtherThan200AreFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("too large") << 413 << QByteArray(R"({"error":"file_too_large"})")
                                   << "Файл слишком большой для этого типа сообщения.";
        QTest::newRow("daily quota") << 413 << QByteArray(R"({"error":"daily_quota_exceeded"})")
                                     << "Дневной лимит загрузок (100 МБ) исчерпан. Попробуйте завтра.";
        QTest::newRow("hourly rate") << 429 << QByteArray(R"({"error":"rate_limit_hourly"})")
                                     << "Слишком много вложений за час. Подождите немного.";
        QTest::newRow("other code") << 403 << QByteArray(R"({"error":"not_a_member"})") << "Загрузка: not_a_member";
        QTest::newRow("no body") << 500 << QByteArray() << "Загрузка: HTTP 500";
        QTest::newRow("200 with a list") << 200 << QByteArray(R"([{"url":"x"}])") << "Загрузка: HTTP 200";
        QTest::newRow("201 with an object") << 201 << QByteArray(R"({"url":"x"})") << "Загрузка: HTTP 201";
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << "Загрузка: HTTP 200";
    }
    void answersOtherThan200AreFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_standin.signIn(kAlexey);
        m_standin.server().setFault(uploadFault(status, body));
        const QString path = writeFile(m_files, QStringLiteral("a.pdf"), "%PDF-1.4");
        const auto e = awaitFailure<AppException>(
            client().upload(m_standin.accessToken(), kStaffGroup, path, QStringLiteral("file")));
        QVERIFY(e);
        QCOMPARE(e->message(), text);
    }

    // The real service's own refusal of a channel the member is not in.
    void theServiceRefusesAnOutsider()
    {
        m_standin.signIn(kDmitry);
        const QString path = writeFile(m_files, QStringLiteral("p.png"), "png");
        const auto e = awaitFailure<AppException>(
            client().upload(m_standin.accessToken(), kStaffGroup, path, QStringLiteral("image")));
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Загрузка: not_a_member"));
    }

    void nothingIsSentWithoutATokenOrAFile()
    {
        // Each half has one thing wrong: the blank token goes with a file that exists, the missing
        // file with a valid token. The two spaces show that a token of blanks counts as none. The
        // count at the end covers both calls.
        m_standin.signIn(kAlexey);
        const QString path = writeFile(m_files, QStringLiteral("b.pdf"), "x");
        const auto noToken = awaitFailure<AppException>(
            client().upload(QStringLiteral("  "), kStaffGroup, path, QStringLiteral("file")));
        QVERIFY(noToken);
        QCOMPARE(noToken->message(), QStringLiteral("Нет access token."));
        // A file that vanished before the upload: the file error, as it is.
        const auto vanished = awaitFailure<TransportError>(client().upload(m_standin.accessToken(), kStaffGroup,
                                                                           m_files.filePath(QStringLiteral("gone.m4a")),
                                                                           QStringLiteral("voice")));
        QVERIFY(vanished);
        QVERIFY(vanished->text().contains(QStringLiteral("FileSystemException")));
        QCOMPARE(m_standin.server().requests("POST", QStringLiteral("/api/chat/v1/upload")).size(), 0);
    }

    void aHangingUploadTimesOut()
    {
        m_standin.signIn(kAlexey);
        // Only the method and path of this fault matter; the hang takes the place of an answer.
        standin::Fault hang = uploadFault(0, {});
        hang.hang = true;
        m_standin.server().setFault(hang);
        http::Timeouts t;
        // The connect limit is well above the receive limit, so on a local connection it is the
        // wait for the answer that runs out, and the kind checked below tells the two apart.
        t.connect = 2s;
        t.receive = 300ms;
        const ChatMediaApiClient quick(m_standin.server().baseUrl(), t);
        const QString path = writeFile(m_files, QStringLiteral("c.pdf"), "x");
        const auto e = awaitFailure<TransportError>(
            quick.upload(m_standin.accessToken(), kStaffGroup, path, QStringLiteral("file")));
        QVERIFY(e);
        QCOMPARE(e->kind(), TransportError::Kind::ReceiveTimeout);
    }

    // The sender's push request: sent with the token unless chat messages are off; a failure of
    // any kind stays inside.
    void pushRequest_data()
    {
        QTest::addColumn<QString>("chatMessageMode");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("sent");
        QTest::newRow("notInChat") << "notInChat" << true << true;
        QTest::newRow("always") << "always" << true << true;
        QTest::newRow("nothing stored") << "" << true << true;
        QTest::newRow("off") << "off" << true << false;
        // The mode here would allow sending, so the missing token is the only reason for silence.
        QTest::newRow("no token") << "always" << false << false;
    }
    void pushRequest()
    {
        QFETCH(QString, chatMessageMode);
        QFETCH(bool, signedIn);
        QFETCH(bool, sent);
        if (signedIn)
            m_standin.signIn(kMaria);
        auto store = std::make_shared<prefs::PreferenceStore>(m_standin.preferencesPath());
        // An empty mode leaves the key unwritten instead of storing an empty string; the "nothing
        // stored" row expects that to count as on.
        if (!chatMessageMode.isEmpty())
            store->setString(QStringLiteral("lirrel_notify_chat_message"), chatMessageMode);
        await(lirrel::requestChatMessagePushNotify(lirrel::ChatPushRequestContext::fromProcess(store), kStaffGroup,
                                                   QStringLiteral("m-1")));
        const QJsonArray requests = m_standin.chatService().notifyRequests();
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(requests.first().toObject(),
                     (QJsonObject{{"channel_id", kStaffGroup}, {"message_id", "m-1"}, {"user_id", kMaria}}));
            const auto raw = m_standin.server().requests("POST", QStringLiteral("/api/chat/v1/notify-message"));
            QCOMPARE(QJsonDocument::fromJson(raw.first().body).object(),
                     (QJsonObject{{"channel_id", kStaffGroup}, {"message_id", "m-1"}}));
        }
    }

    void pushRequestFailuresAreLoggedNotRaised()
    {
        m_standin.signIn(kMaria);
        auto store = std::make_shared<prefs::PreferenceStore>(m_standin.preferencesPath());
        lirrel::ChatPushRequestContext context = lirrel::ChatPushRequestContext::fromProcess(store);
        // A refusing service is not even read.
        standin::Fault refuse;
        refuse.pathPrefix = QStringLiteral("/api/chat/v1/notify-message");
        refuse.status = 500;
        m_standin.server().setFault(refuse);
        // One capture serves both halves, so the check that nothing was logged has to come before
        // the call that does log.
        LogCapture log;
        await(lirrel::requestChatMessagePushNotify(context, kStaffGroup, QStringLiteral("m-2")));
        QVERIFY(!log.contains(QStringLiteral("[lirrel_chat_push]")));
        // Nobody listening: the transport failure is logged and swallowed.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Listening without a port lets the system pick a free one. It must be read before
        // close(), after which serverPort() returns 0; once closed, a connection to that port is
        // refused.
        const quint16 port = closed.serverPort();
        closed.close();
        context.portalBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        await(lirrel::requestChatMessagePushNotify(context, kStaffGroup, QStringLiteral("m-3")));
        QVERIFY(log.contains(QStringLiteral("[lirrel_chat_push] notify: ")));
    }
};

VERTA_TEST_CLASS(TstChatMedia)
#include "tst_chat_media.moc"
