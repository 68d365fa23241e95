#include <QtTest>

#include "await_task.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "platform/supabase/supabase_client.h"
#include "standin_server.h"
#include "storage_module.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::supabase;
using testing::await;
using testing::awaitFailure;

class TstStorage : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    // Taken from the server once in initTestCase() and kept across resets, so reset() must leave
    // the same module in place. It makes buckets and looks into the store without a request, which
    // keeps the log free for what the client sent.
    standin::StorageModule *m_storage = nullptr;
    std::unique_ptr<SupabaseClient> m_client;

    // The empty method matches any, so a public download under the same prefix would also count:
    // call this before fetching an object. With no match it gives a default record, whose empty
    // path refusals() reads as nothing sent.
    standin::RecordedRequest lastUpload() const
    {
        const auto list = m_server->requests(QByteArray(), QStringLiteral("/supabase/storage/v1/object/"));
        return list.isEmpty() ? standin::RecordedRequest{} : list.last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        // Port 0 lets the system choose a free one, and a returned 0 is failure. QVERIFY then
        // leaves initTestCase(), and Qt Test runs none of the test functions.
        QVERIFY(m_server->listen(0) != 0);
        m_storage = standin::StorageModule::of(m_server);
        QVERIFY(m_storage);
    }

    void init()
    {
        m_server->reset();
        m_client = std::make_unique<SupabaseClient>(m_server->supabaseUrl(), QStringLiteral("test-anon-key"),
                                                    ClientOptions{}, std::make_shared<MemorySessionStorage>());
    }

    // Without overwrite a second upload to the same path is refused; with it the object is replaced.
    void uploadOverwrite()
    {
        m_storage->createBucket(QStringLiteral("pictures")); // open to the public key
        const StorageClient storage = m_client->storage();
        FileOptions png;
        png.contentType = QStringLiteral("image/png");
        // The options set just the content type, so the header checks below also pin the defaults:
        // no overwrite and 3600 seconds of caching. The returned key is the bucket and path joined
        // by a slash.
        const QString key = await(storage.upload("pictures", "u1/avatar.png", QByteArray("first"), png));
        QCOMPARE(key, QStringLiteral("pictures/u1/avatar.png"));
        const auto sent = lastUpload();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("x-upsert"), QByteArray("false"));
        QCOMPARE(sent.header("cache-control"), QByteArray("max-age=3600"));
        QCOMPARE(sent.header("content-type"), QByteArray("image/png"));
        QCOMPARE(sent.header("apikey"), QByteArray("test-anon-key"));
        // With no member signed in, the public key serves as the bearer token as well as the
        // apikey.
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer test-anon-key"));

        const auto duplicate =
            awaitFailure<StorageError>(storage.upload("pictures", "u1/avatar.png", QByteArray("second"), png));
        QVERIFY(duplicate);
        QCOMPARE(duplicate->status(), 409);
        QCOMPARE(duplicate->error(), QStringLiteral("Duplicate"));
        QCOMPARE(duplicate->message(), QStringLiteral("The resource already exists"));
        QCOMPARE(m_storage->object("pictures", "u1/avatar.png")->data, QByteArray("first"));

        png.upsert = true;
        // The option is a bare number of seconds; "60" goes out as max-age=60, which the download
        // below reads back.
        png.cacheControl = QStringLiteral("60");
        await(storage.upload("pictures", "u1/avatar.png", QByteArray("second"), png));
        QCOMPARE(lastUpload().header("x-upsert"), QByteArray("true"));
        QCOMPARE(m_storage->object("pictures", "u1/avatar.png")->data, QByteArray("second"));

        // The public address serves the stored bytes with their type and cache control.
        http::HttpClient http;
        const http::Response r = await(http.get(storage.publicUrl("pictures", "u1/avatar.png")));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("second"));
        QCOMPARE(r.header("content-type"), QByteArray("image/png"));
        QCOMPARE(r.header("cache-control"), QByteArray("max-age=60"));
    }

    // Slashes between segments stay, while the other special and non-ASCII characters in these
    // rows become percent-encoded UTF-8: п is the bytes D0 BF, so %D0%BF. An unencoded ? or #
    // would end the path, turning a?b#c.txt into a request for a.
    void publicUrls_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "avatars"
                               << "u1/a.png"
                               << "/storage/v1/object/public/avatars/u1/a.png";
        QTest::newRow("space and plus") << "avatars"
                                        << "u1/my photo+1.png"
                                        << "/storage/v1/object/public/avatars/u1/my%20photo%2B1.png";
        QTest::newRow("Cyrillic")
            << "docs" << QStringLiteral("папка/файл.pdf")
            << "/storage/v1/object/public/docs/%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0/%D1%84%D0%B0%D0%B9%D0%BB.pdf";
        QTest::newRow("question mark and hash") << "docs"
                                                << "a?b#c.txt"
                                                << "/storage/v1/object/public/docs/a%3Fb%23c.txt";
    }

    // Each segment is encoded on its own, and the object is reachable at that address.
    void publicUrls()
    {
        QFETCH(QString, bucket);
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        const StorageClient storage = m_client->storage();
        const QString url = storage.publicUrl(bucket, path);
        // The address is made without a request, so it can be checked before the object exists.
        // The base comes from the server because its port can differ between runs.
        QCOMPARE(url, m_server->supabaseUrl() + suffix);
        FileOptions text;
        text.contentType = QStringLiteral("text/plain");
        m_storage->createBucket(bucket);
        // The path itself is the content, so the download below proves that this row's object came
        // back and not some other.
        await(storage.upload(bucket, path, path.toUtf8(), text));
        QVERIFY(m_storage->object(bucket, path));
        http::HttpClient http;
        const http::Response r = await(http.get(url));
        QCOMPARE(r.body, path.toUtf8());
    }

    void refusedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent segment") << "../other/a.png";
        QTest::newRow("inner parent") << "u1/../../a.png";
        QTest::newRow("dot") << "u1/./a.png";
        QTest::newRow("empty segment") << "u1//a.png";
        // The value is two blanks, so this row passes only if a path of blanks counts as empty.
        QTest::newRow("empty") << "  ";
    }

    // Paths that could name another place are refused before anything is sent.
    void refusedPaths()
    {
        QFETCH(QString, path);
        // A refusal made before sending still arrives as a StorageError from the awaited task, so
        // callers handle it like one from the service.
        const auto error = awaitFailure<StorageError>(m_client->storage().upload("avatars", path, QByteArray("x")));
        QVERIFY(error);
        QCOMPARE(error->error(), QStringLiteral("invalid_path"));
        QVERIFY(m_server->requests(QByteArray(), QStringLiteral("/supabase/storage")).isEmpty());
    }

    // The service's refusals come as HTTP 400 whose body names the status meant; the error
    // carries that status, the body's error and its message.
    void refusals_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing bucket") << "no-such-bucket"
                                        << "a.png" << 404 << "Bucket not found"
                                        << "Bucket not found";
        // refusals() does not create the avatars bucket, so the server has to hold it after a
        // reset; otherwise this row would end in Bucket not found.
        QTest::newRow("another member's folder, by the public key")
            << "avatars"
            << "5e0c1a00-0000-4000-8000-000000000001/avatar.png" << 403 << "Unauthorized"
            << "new row violates row-level security policy";
    }
    void refusals()
    {
        QFETCH(QString, bucket);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, message);
        const QStringList before = m_storage->objectPaths(bucket);
        const auto refusal = awaitFailure<StorageError>(m_client->storage().upload(bucket, path, QByteArray("x")));
        QVERIFY(refusal);
        QCOMPARE(refusal->status(), status);
        QCOMPARE(refusal->error(), error);
        QCOMPARE(refusal->message(), message);
        QCOMPARE(m_storage->objectPaths(bucket), before);
        QVERIFY(!lastUpload().path.isEmpty()); // refused by the service, not before sending
    }

    void missingObjectAndBadAnswers()
    {
        // Below600 lets the 400 come back as a response, so its body can be read.
        http::HttpClient http({{}, {}, http::StatusPolicy::Below600, {}});
        const http::Response missing = await(http.get(m_client->storage().publicUrl("avatars", "nobody.png")));
        QCOMPARE(missing.status, 400);
        const QJsonObject body = missing.json().toObject();
        QCOMPARE(body.value("statusCode").toString(), QStringLiteral("404"));
        QCOMPARE(body.value("code").toString(), QStringLiteral("NoSuchKey"));
        QCOMPARE(body.value("error").toString(), QStringLiteral("not_found"));
        QCOMPARE(body.value("message").toString(), QStringLiteral("Object not found"));

        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/supabase/storage/v1/object/");
        fault.status = 500;
        // The body is no JSON, so the error falls back to the HTTP status and uses the raw text as
        // its message.
        fault.body = QByteArray("upstream exploded");
        m_server->setFault(fault);
        const auto error = awaitFailure<StorageError>(m_client->storage().upload("avatars", "a.png", QByteArray("x")));
        QVERIFY(error);
        QCOMPARE(error->status(), 500);
        QCOMPARE(error->message(), QStringLiteral("upstream exploded"));
        m_server->clearFaults();

        standin::Fault cut;
        cut.pathPrefix = QStringLiteral("/supabase/storage/v1/object/");
        cut.malformedJson = true;
        m_server->setFault(cut);
        m_storage->createBucket(QStringLiteral("pictures")); // the upload would be taken there
        const auto broken =
            awaitFailure<StorageError>(m_client->storage().upload("pictures", "b.png", QByteArray("x")));
        QVERIFY(broken);
        QCOMPARE(broken->error(), QStringLiteral("invalid_json"));
    }
};

VERTA_TEST_CLASS(TstStorage)
#include "tst_storage.moc"
