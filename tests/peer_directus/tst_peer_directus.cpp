#include <QtTest>

#include "await_task.h"
#include "config/build_settings.h"
#include "connectivity_use.h"
#include "container_scope.h"
#include "core/cache/directus_list_cache.h"
#include "core/network/connectivity_checks.h"
#include "core/network/directus_client.h"
#include "demo_data.h"
#include "directus_module.h"
#include "features/events/data/events_repository.h"
#include "features/news/data/news_repository.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preference_store.h"
#include "standin_server.h"
#include "test_registry.h"
#include "manual_connectivity_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <stdexcept>

using namespace verta;
using namespace std::chrono_literals;
using testing::await;

namespace {

// The version scripts/fetch-directus.sh installs, from the test's own package file.
QString pinnedVersion()
{
    // The macro is a string literal joined to the file name at compile time. If the file cannot be
    // read the version is empty, and startServer() then finds no installation under the resulting
    // path and reports that.
    QFile file(QStringLiteral(VERTA_PEER_DIRECTUS_SPEC "/package.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("dependencies"))
        .toObject()
        .value(QStringLiteral("directus"))
        .toString();
}

// Looks for the installation in the order VERTA_DIRECTUS_DIR, XDG_CACHE_HOME, ~/.cache. The first
// is taken as the complete directory; to the other two the versioned name is added, so with
// XDG_CACHE_HOME=/tmp/c and version 1.2.3 the result is /tmp/c/verta/directus-1.2.3.
QString installDir()
{
    const QString given = qEnvironmentVariable("VERTA_DIRECTUS_DIR");
    if (!given.isEmpty())
        return given;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/verta/directus-") + pinnedVersion();
}

// Listening on port 0 makes the system choose an unused port. The probe closes when the function
// returns, which leaves that port for the server to bind.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The ids keep the order of the list, so comparing two such lists checks the sorting as well as
// the content.
QStringList idsOf(const QList<news::DirectusNewsItem> &items)
{
    QStringList ids;
    for (const auto &i : items)
        ids.append(i.id());
    return ids;
}

QStringList idsOf(const QList<events::DirectusEvent> &events)
{
    QStringList ids;
    for (const auto &e : events)
        ids.append(e.id);
    return ids;
}

// A field of a collection as the content server's schema takes it (with the casts its admin
// pages give JSON and boolean fields, which SQLite stores as text and numbers).
QJsonObject field(const char *name, const char *type, QJsonObject schema = {})
{
    // For other types the meta object stays empty but is still sent. field("is_featured",
    // "boolean") gives the special "cast-boolean", without which the value would come back from
    // SQLite as 1 instead of true.
    QJsonObject meta;
    if (qstrcmp(type, "json") == 0)
        meta.insert(QStringLiteral("special"), QJsonArray{"cast-json"});
    else if (qstrcmp(type, "boolean") == 0)
        meta.insert(QStringLiteral("special"), QJsonArray{"cast-boolean"});
    return QJsonObject{{QStringLiteral("field"), QLatin1String(name)},
                       {QStringLiteral("type"), QLatin1String(type)},
                       {QStringLiteral("meta"), meta},
                       {QStringLiteral("schema"), schema}};
}

// The key counts up by itself for rows sent without an id, such as the junction rows and the
// json_galleries row; demo rows bring their own ids, which the tests rely on.
QJsonObject primaryKey()
{
    return field("id", "integer",
                 QJsonObject{{QStringLiteral("is_primary_key"), true}, {QStringLiteral("has_auto_increment"), true}});
}

} // namespace

// The news and events reads against a real content server (Directus 10 on SQLite, installed by
// scripts/fetch-directus.sh), seeded through its own REST interface with the stand-in's demo rows
// and pictures: `events.gallery` a Files field through a junction collection, the public role
// reading no draft or archived event and no draft news item. Each read must give what it gives
// against the stand-in seeded from the same files.
class TstPeerDirectus : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Runs from startServer() until offlineFallback() or cleanupTestCase() stops it.
    QProcess m_server;
    QString m_url;
    // The administrator's access token, set by signIn() and sent with every admin() request after
    // it. Public reads never send it.
    QString m_token;
    QString m_skip;
    // A child of this test object, which deletes it.
    standin::StandinServer *m_standin = nullptr;
    QHash<QString, QString> m_fileIds; // demo file id -> the content server's file id
    // Handed to the connectivity code by address in initTestCase() and withdrawn in
    // cleanupTestCase(), before this object goes away.
    network::ManualConnectivitySource m_connectivity;
    // Holds the settings override of the server in use; useServer() replaces it and
    // cleanupTestCase() ends it.
    std::optional<testing::SettingsScope> m_settings;
    // Numbers the preference files made by freshCache(), so that no two caches share one.
    int m_generation = 0;
    QJsonArray m_eventRows; // the events as seeded

    // An administrator's request; the answer's `data` (fails the test on an error status).
    QJsonValue admin(const QByteArray &method, const QString &path, const QJsonValue &body = {})
    {
        http::ClientOptions o;
        o.baseUrl = m_url;
        // Error statuses come back as answers instead of exceptions from the client, so that the
        // exception thrown below can carry the server's own explanation.
        o.statusPolicy = http::StatusPolicy::Below600;
        o.timeouts = http::Timeouts{20s, 20s, 20s};
        const http::HttpClient client(o);
        http::Request r;
        r.method = method;
        r.path = path;
        r.bearerToken = m_token;
        if (!body.isUndefined()) {
            // An array stays an array: Directus creates or deletes several items at once when the
            // body is a list, which the seeding and emptyCollection() use.
            r.body = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                    : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
            r.contentType = "application/json";
        }
        // The wait is as long as the three 20 s timeouts together, which gives the client time to
        // report its own timeout first.
        const http::Response answer = await(client.send(r), 60s);
        // Thrown and not checked with a QtTest macro, because those return just from the function
        // they stand in. The exception travels up to the test function, which turns it into a
        // failure.
        if (answer.status >= 300)
            throw std::runtime_error(QStringLiteral("%1 %2: %3 %4")
                                         .arg(QString::fromLatin1(method), path)
                                         .arg(answer.status)
                                         .arg(QString::fromUtf8(answer.body))
                                         .toStdString());
        return answer.json().toObject().value(QStringLiteral("data"));
    }

    http::Response publicRead(const QString &path, bool followRedirects = true, const QByteArray &method = "GET")
    {
        http::ClientOptions o;
        o.baseUrl = m_url;
        o.statusPolicy = http::StatusPolicy::Below600;
        const http::HttpClient client(o);
        http::Request r;
        r.method = method;
        r.path = path;
        r.followRedirects = followRedirects;
        return await(client.send(r), 30s);
    }

    // Reports a reason and false instead of failing, because a machine without the installation is
    // meant to skip these tests.
    bool startServer(QString *why)
    {
        const QString dir = installDir();
        const QString cli = dir + QStringLiteral("/node_modules/directus/cli.js");
        // Both files are needed: the command line script that is run here and the marker file
        // beside it. A directory with just one of them counts as not installed.
        if (!QFile::exists(dir + QStringLiteral("/.verta-lock-sum")) || !QFile::exists(cli)) {
            *why = QStringLiteral("the content server is not installed in %1 (scripts/fetch-directus.sh)").arg(dir);
            return false;
        }
        const int port = freePort();
        m_url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // The system's environment is the base, so that "node" is still found through PATH; the
        // settings below replace variables of the same name.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Database, uploads and extensions all lie in the temporary directory, so each run starts
        // empty and leaves nothing behind. The server listens on the loopback address alone. With
        // the cache off, a read sees the rows and permissions written just before it; with the
        // rate limiter off, the quick series of requests is not refused.
        const QList<QPair<QString, QString>> settings{
            {"DB_CLIENT", "sqlite3"},
            {"DB_FILENAME", m_dir.filePath(QStringLiteral("content.db"))},
            {"KEY", "peer-test-key"},
            {"SECRET", "peer-test-secret"},
            {"ADMIN_EMAIL", "admin@example.com"},
            {"ADMIN_PASSWORD", "peer-test-password"},
            {"HOST", "127.0.0.1"},
            {"PORT", QString::number(port)},
            {"PUBLIC_URL", m_url},
            {"STORAGE_LOCATIONS", "local"},
            {"STORAGE_LOCAL_ROOT", m_dir.filePath(QStringLiteral("uploads"))},
            {"EXTENSIONS_PATH", m_dir.filePath(QStringLiteral("extensions"))},
            {"TELEMETRY", "false"},
            {"CACHE_ENABLED", "false"},
            {"RATE_LIMITER_ENABLED", "false"},
            {"PRESSURE_LIMITER_ENABLED", "false"}, // a loaded machine is no reason to refuse a test
            {"LOG_LEVEL", "warn"},
            {"WEBSOCKETS_ENABLED", "false"},
        };
        for (const auto &[k, v] : settings)
            env.insert(k, v);
        QDir().mkpath(m_dir.filePath(QStringLiteral("uploads")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("extensions")));

        // Bootstrapping creates the database tables and the administrator account. It runs as a
        // process of its own and must have ended before the server opens the same database.
        QProcess bootstrap;
        bootstrap.setProcessEnvironment(env);
        bootstrap.setWorkingDirectory(m_dir.path());
        bootstrap.setProcessChannelMode(QProcess::MergedChannels);
        bootstrap.start(QStringLiteral("node"), {cli, QStringLiteral("bootstrap")});
        // The wait also gives false when "node" could not be started at all. Just the last 600
        // bytes of output go into the reason, since errors stand at the end of the log.
        if (!bootstrap.waitForFinished(120000) || bootstrap.exitCode() != 0) {
            *why = QStringLiteral("the content server's bootstrap failed: ")
                   + QString::fromUtf8(bootstrap.readAll().right(600));
            // Ends a bootstrap that is still running after the two minutes; on one that has
            // already exited it does nothing.
            bootstrap.kill();
            return false;
        }
        // The same environment as for the bootstrap, as the server must find the same database,
        // keys and port.
        m_server.setProcessEnvironment(env);
        m_server.setWorkingDirectory(m_dir.path());
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("node"), {cli, QStringLiteral("start")});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 90000) {
            // Looked at before each probe: a server that died at startup is reported at once with
            // the end of its output instead of after the full 90 s.
            if (m_server.state() == QProcess::NotRunning) {
                *why =
                    QStringLiteral("the content server stopped: ") + QString::fromUtf8(m_server.readAll().right(600));
                return false;
            }
            QTest::qWait(300); // between two probes of the starting server
            try {
                // Any other status, as well as a refused connection, means another round; only a
                // 200 from the health check ends the wait with success.
                if (publicRead(QStringLiteral("/server/health")).status == 200)
                    return true;
            } catch (const std::exception &) {
                // not listening yet
            }
        }
        *why = QStringLiteral("the content server did not answer within 90 s");
        return false;
    }

    void signIn()
    {
        // The login must go out without a token, and admin() would otherwise send the old one.
        m_token.clear();
        const QJsonValue data = admin("POST", QStringLiteral("/auth/login"),
                                      QJsonObject{{QStringLiteral("email"), QStringLiteral("admin@example.com")},
                                                  {QStringLiteral("password"), QStringLiteral("peer-test-password")}});
        m_token = data.toObject().value(QStringLiteral("access_token")).toString();
        QVERIFY(!m_token.isEmpty());
    }

    // The order matters: collections first, then the gallery field, then the relations that join
    // them, and permissions once all they name exists. Every step goes through admin(), so the
    // first refused one stops the setup with the server's message.
    void createSchema()
    {
        const QJsonObject fk{};
        // The image is created as a bare uuid column and becomes a link to a file through the
        // relation added further down. The events column stays a plain integer without a relation.
        admin("POST", QStringLiteral("/collections"),
              QJsonObject{{QStringLiteral("collection"), QStringLiteral("news")},
                          {QStringLiteral("meta"), QJsonObject{}},
                          {QStringLiteral("schema"), QJsonObject{}},
                          {QStringLiteral("fields"),
                           QJsonArray{primaryKey(), field("status", "string"), field("title", "string"),
                                      field("excerpt", "text"), field("content", "text"), field("author", "string"),
                                      field("published_at", "timestamp"), field("date_created", "timestamp"),
                                      field("date_updated", "timestamp"), field("image", "uuid"),
                                      field("events", "integer"), field("is_featured", "boolean"),
                                      field("category", "string"), field("is_marathon_news", "boolean")}}});
        admin("POST", QStringLiteral("/collections"),
              QJsonObject{{QStringLiteral("collection"), QStringLiteral("events")},
                          {QStringLiteral("meta"), QJsonObject{}},
                          {QStringLiteral("schema"), QJsonObject{}},
                          {QStringLiteral("fields"), QJsonArray{primaryKey(),
                                                                field("status", "string"),
                                                                field("title", "string"),
                                                                field("date_from", "dateTime"),
                                                                field("date_to", "dateTime"),
                                                                field("location", "string"),
                                                                field("description", "text"),
                                                                field("is_featured", "boolean"),
                                                                field("logo", "uuid"),
                                                                field("registration_open", "boolean"),
                                                                field("registration_deadline", "dateTime"),
                                                                field("organizer_kind", "string"),
                                                                field("notification_emails", "json"),
                                                                field("admin_emails", "json"),
                                                                field("date_created", "timestamp"),
                                                                field("date_updated", "timestamp"),
                                                                field("is_kelvro", "boolean"),
                                                                field("is_privileged", "boolean"),
                                                                field("show_on_dravon", "boolean"),
                                                                field("show_on_ulvenar", "boolean"),
                                                                field("show_on_brakmoor", "boolean"),
                                                                field("series_slug", "string")}}});
        // The gallery: a Files field, many files through the junction collection events_files.
        admin("POST", QStringLiteral("/collections"),
              QJsonObject{{QStringLiteral("collection"), QStringLiteral("events_files")},
                          {QStringLiteral("meta"), QJsonObject{{QStringLiteral("hidden"), true}}},
                          {QStringLiteral("schema"), QJsonObject{}},
                          {QStringLiteral("fields"), QJsonArray{primaryKey(), field("events_id", "integer"),
                                                                field("directus_files_id", "uuid")}}});
        // An alias field has no column in the events table; its content is looked up through the
        // relation that names it.
        admin("POST", QStringLiteral("/fields/events"),
              QJsonObject{{QStringLiteral("field"), QStringLiteral("gallery")},
                          {QStringLiteral("type"), QStringLiteral("alias")},
                          {QStringLiteral("meta"), QJsonObject{{QStringLiteral("interface"), QStringLiteral("files")},
                                                               {QStringLiteral("special"), QJsonArray{"files"}}}}});
        const auto relation = [this](const char *collection, const char *fieldName, const char *related,
                                     QJsonObject meta) {
            admin("POST", QStringLiteral("/relations"),
                  QJsonObject{{QStringLiteral("collection"), QLatin1String(collection)},
                              {QStringLiteral("field"), QLatin1String(fieldName)},
                              {QStringLiteral("related_collection"), QLatin1String(related)},
                              {QStringLiteral("meta"), meta},
                              {QStringLiteral("schema"), QJsonObject{}}});
        };
        // Ties the junction's events_id to the gallery field: "one_field" is the alias on the
        // event, and "junction_field" names the column that leads on to the file. The next
        // relation is the same link seen from the file's side.
        relation("events_files", "events_id", "events",
                 QJsonObject{{QStringLiteral("one_field"), QStringLiteral("gallery")},
                             {QStringLiteral("junction_field"), QStringLiteral("directus_files_id")}});
        relation("events_files", "directus_files_id", "directus_files",
                 QJsonObject{{QStringLiteral("junction_field"), QStringLiteral("events_id")}});
        // Each of these two columns holds a single file, so no alias or junction is involved.
        relation("news", "image", "directus_files", {});
        relation("events", "logo", "directus_files", {});
        // A collection whose gallery is a plain JSON list, for the field-list check.
        admin("POST", QStringLiteral("/collections"),
              QJsonObject{{QStringLiteral("collection"), QStringLiteral("json_galleries")},
                          {QStringLiteral("meta"), QJsonObject{}},
                          {QStringLiteral("schema"), QJsonObject{}},
                          {QStringLiteral("fields"), QJsonArray{primaryKey(), field("gallery", "json")}}});

        // The public role: every news item but drafts, the events but drafts and archived ones, their gallery
        // rows and the files.
        const auto readable = [this](const char *collection, QJsonObject rows) {
            // A null role means the public one in this Directus version, so the rule applies to
            // requests without a token. All fields are open at first; fieldsThePublicMayNotRead()
            // narrows that for events and opens it again.
            admin("POST", QStringLiteral("/permissions"),
                  QJsonObject{{QStringLiteral("role"), QJsonValue::Null},
                              {QStringLiteral("collection"), QLatin1String(collection)},
                              {QStringLiteral("action"), QStringLiteral("read")},
                              {QStringLiteral("fields"), QJsonArray{"*"}},
                              {QStringLiteral("permissions"), rows}});
        };
        readable("news", QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("_neq"), "draft"}}}});
        // The check for a null status is needed on its own, since in SQL a null is never "not in"
        // a list. An event without a status passes by the first branch, a published one by the
        // second, and a draft or archived one by neither.
        readable(
            "events",
            QJsonObject{
                {QStringLiteral("_or"),
                 QJsonArray{QJsonObject{{QStringLiteral("status"), QJsonObject{{QStringLiteral("_null"), true}}}},
                            QJsonObject{{QStringLiteral("status"),
                                         QJsonObject{{QStringLiteral("_nin"), QJsonArray{"draft", "archived"}}}}}}}});
        // An empty filter sets no condition, so every row of these collections is readable.
        readable("events_files", {});
        readable("directus_files", {});
        readable("json_galleries", {});
    }

    // Has to run before the rows are seeded: the server gives each file an id of its own, and
    // demoRows() needs the map filled here to translate the demo ids.
    void uploadFiles()
    {
        const auto files = standin::readDemoJson(m_standin->demoDir() + QStringLiteral("/directus/files.json"));
        QVERIFY(files);
        http::ClientOptions o;
        o.baseUrl = m_url;
        o.timeouts = http::Timeouts{20s, 20s, 20s};
        const http::HttpClient client(o);
        for (const QJsonValue &v : files->toArray()) {
            const QJsonObject file = v.toObject();
            const QString id = file.value(QStringLiteral("id")).toString();
            const QJsonArray colors = file.value(QStringLiteral("colors")).toArray();
            // The picture is generated in the demo file's two colours, with defaults where one is
            // absent, and the hash of the id as the last argument. A 64 by 36 image is enough, as
            // the tests look at the content type and not at the pixels.
            const QByteArray png =
                standin::makeDemoPicture(64, 36, colors.at(0).toString(QStringLiteral("#55606e")),
                                         colors.at(1).toString(QStringLiteral("#c9b48a")), qHash(id));
            http::Request extra;
            extra.bearerToken = m_token;
            // The title stands before the file because Directus takes a file's properties from the
            // parts that precede it. The token travels in the extra request, as this client is
            // separate from the one in admin().
            const http::Response answer = await(
                client.postMultipart(
                    QStringLiteral("/files"),
                    {http::MultipartPart{
                         QStringLiteral("title"), file.value(QStringLiteral("title")).toString().toUtf8(), {}, {}, {}},
                     http::MultipartPart{
                         QStringLiteral("file"), png, id + QStringLiteral(".png"), QStringLiteral("image/png"), {}}},
                    extra),
                60s);
            const QString stored = answer.json()
                                       .toObject()
                                       .value(QStringLiteral("data"))
                                       .toObject()
                                       .value(QStringLiteral("id"))
                                       .toString();
            // Without an id the map could not be filled, so the server's answer is shown as the
            // reason.
            QVERIFY2(!stored.isEmpty(), answer.body.constData());
            m_fileIds.insert(id, stored);
        }
    }

    // The demo rows with the fields the collection has, their file references mapped.
    QJsonArray demoRows(const QString &name, const QStringList &fields)
    {
        // An unreadable file counts as an empty list and gives no rows.
        const auto rows =
            standin::readDemoJson(m_standin->demoDir() + QStringLiteral("/directus/") + name + QStringLiteral(".json"));
        QJsonArray out;
        for (const QJsonValue &v : rows.value_or(QJsonArray()).toArray()) {
            const QJsonObject row = v.toObject();
            QJsonObject kept;
            // Fields the row does not have are left out and not sent as null; fields the
            // collection does not have would have no column to go to.
            for (const QString &f : fields)
                if (row.contains(f))
                    kept.insert(f, row.value(f));
            // A relation written as {"id": ...} is its id; a flag written as 1 is true.
            if (kept.value(QStringLiteral("events")).isObject())
                kept.insert(QStringLiteral("events"),
                            kept.value(QStringLiteral("events")).toObject().value(QStringLiteral("id")));
            if (kept.value(QStringLiteral("is_featured")).isDouble())
                kept.insert(QStringLiteral("is_featured"), kept.value(QStringLiteral("is_featured")).toDouble() != 0);
            // A file is written in the demo rows either as its id or as an object with the id.
            // Both {"id": "a"} and "a" become the server's id for the demo file "a"; a null stays
            // as it is.
            for (const char *fileField : {"image", "logo"}) {
                QJsonValue file = kept.value(QLatin1String(fileField));
                if (file.isObject())
                    file = file.toObject().value(QStringLiteral("id"));
                if (file.isString())
                    kept.insert(QLatin1String(fileField), m_fileIds.value(file.toString()));
            }
            // The gallery is read from the original row, because it is not in the field list that
            // seed() passes. Each file becomes a junction row nested in the event,
            // {"directus_files_id": <server id>}, and Directus fills in the event's id when it
            // creates the event.
            if (row.contains(QStringLiteral("gallery"))) {
                QJsonArray junction;
                for (const QString &fileId : standinGallery(row))
                    junction.append(QJsonObject{{QStringLiteral("directus_files_id"), m_fileIds.value(fileId)}});
                kept.insert(QStringLiteral("gallery"), junction);
            }
            out.append(kept);
        }
        return out;
    }

    // Uses the app's own parser on an object holding just the gallery, so the files seeded here
    // are the ones the app would read from the same demo row, whatever shape the list is written
    // in.
    static QStringList standinGallery(const QJsonObject &row)
    {
        return events::DirectusEvent::fromJson(
                   QJsonObject{{QStringLiteral("gallery"), row.value(QStringLiteral("gallery"))}})
            .galleryIds;
    }

    cache::DirectusListCache freshCache()
    {
        // The counter gives prefs-1.json, prefs-2.json and so on. With a shared file, a read could
        // be answered from what another test or the other server had stored, and the comparison
        // would prove nothing.
        return cache::DirectusListCache(std::make_shared<prefs::PreferenceStore>(
            m_dir.filePath(QStringLiteral("prefs-%1.json").arg(++m_generation))));
    }

    std::shared_ptr<network::DirectusClient> clientOf(const QString &url) const
    {
        return std::make_shared<network::DirectusClient>(config::DirectusConfig(url),
                                                         network::DirectusTimeouts{15s, 15s, 15s});
    }

    // A read done against both servers, each with an empty cache of its own.
    template<typename Read>
    auto both(Read read)
    {
        const auto viaStandin = read(clientOf(m_standin->directusUrl()), m_standin->directusUrl());
        const auto viaPeer = read(clientOf(m_url), m_url);
        return std::make_pair(viaStandin, viaPeer);
    }

    // Points the app's settings at one server, starting from the compiled settings and changing
    // just the content address. Call it before building a repository, so that the settings and the
    // client name the same server.
    void useServer(const QString &url)
    {
        config::BuildSettings settings = config::BuildSettings::compiled();
        settings.directusUrl = url;
        // The old override ends before the new one begins, so two of them never overlap.
        m_settings.reset();
        m_settings.emplace(settings);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_standin = new standin::StandinServer(this);
        QVERIFY(m_standin->listen(0));
        // The network state is fixed at Wi-Fi, so the reads do not depend on what the test machine
        // reports about its own connection.
        testing::useConnectivity(&m_connectivity);
        m_connectivity.setReport(network::ConnectivityReport{network::ConnectionKind::Wifi});
        QString why;
        if (!startServer(&why)) {
            m_skip = why;
            // A skip in initTestCase() makes QtTest skip all the test functions, so none of them
            // has to check for a server.
            QSKIP(qPrintable(why));
        }
        // The administrator requests throw on an error status; caught here, the message with
        // method, path and status becomes the failure text.
        try {
            seed();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

private:
    // Stands outside the slots on purpose: QtTest runs every private slot as a test, and this may
    // run just once. Signing in gives the token for the rest, and the files must be stored before
    // rows can refer to them.
    void seed()
    {
        signIn();
        createSchema();
        uploadFiles();
        const QStringList newsFields{"id",     "status",       "title",        "excerpt",         "content",
                                     "author", "published_at", "date_created", "date_updated",    "image",
                                     "events", "is_featured",  "category",     "is_marathon_news"};
        // The gallery is not listed, as it is no column of events; demoRows() adds it in the form
        // of junction rows.
        const QStringList eventFields{"id",
                                      "status",
                                      "title",
                                      "date_from",
                                      "date_to",
                                      "location",
                                      "description",
                                      "is_featured",
                                      "logo",
                                      "registration_open",
                                      "registration_deadline",
                                      "organizer_kind",
                                      "notification_emails",
                                      "admin_emails",
                                      "date_created",
                                      "date_updated",
                                      "is_kelvro",
                                      "is_privileged",
                                      "show_on_dravon",
                                      "show_on_ulvenar",
                                      "show_on_brakmoor",
                                      "series_slug"};
        // Kept because emptyCollection() deletes these events and later posts the same rows again.
        m_eventRows = demoRows(QStringLiteral("events"), eventFields);
        admin("POST", QStringLiteral("/items/events"), m_eventRows);
        admin("POST", QStringLiteral("/items/news"), demoRows(QStringLiteral("news"), newsFields));
        // Two made-up names are enough here: the list is plain JSON, so the server does not look
        // for files behind them.
        admin("POST", QStringLiteral("/items/json_galleries"),
              QJsonArray{QJsonObject{{QStringLiteral("gallery"), QJsonArray{"a-file", "b-file"}}}});
    }

private Q_SLOTS:

    void cleanupTestCase()
    {
        m_settings.reset();
        // The connectivity code must let go of the member before it is destroyed with this object.
        testing::useConnectivity(nullptr);
        // The server is normally stopped by offlineFallback() already; it still runs when that
        // test was not selected or failed early. It is asked to end and gets ten seconds before it
        // is killed.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000))
                m_server.kill();
        }
    }

    // What the field lists of the event reads rely on: a Files field gives its junction rows'
    // ids bare and the files through the nested field; a JSON list stays itself beside the
    // nested name, which the server drops.
    void galleryFieldShapes()
    {
        const QJsonArray bare = publicRead(QStringLiteral("/items/events?fields=id,gallery&filter[id][_eq]=1"))
                                    .json()
                                    .toObject()
                                    .value(QStringLiteral("data"))
                                    .toArray();
        QCOMPARE(bare.size(), 1);
        const QJsonArray junctionIds = bare.at(0).toObject().value(QStringLiteral("gallery")).toArray();
        QCOMPARE(junctionIds.size(), 3);
        // A number is the id of a junction row; a file id would be a string. A client asking for
        // just "gallery" thus gets values it cannot open as files, which is why the nested field
        // is requested too.
        QVERIFY(junctionIds.at(0).isDouble());
        const QJsonArray json =
            publicRead(QStringLiteral("/items/json_galleries?fields=id,gallery,gallery.directus_files_id"))
                .json()
                .toObject()
                .value(QStringLiteral("data"))
                .toArray();
        // The unknown nested name neither causes an error nor alters the list, so one field list
        // serves both kinds of gallery.
        QCOMPARE(json.at(0).toObject().value(QStringLiteral("gallery")).toArray(), (QJsonArray{"a-file", "b-file"}));
    }

    // The answers the client reads as "no such item": 403 FORBIDDEN, never 404.
    void missingItemsAreForbidden_data()
    {
        QTest::addColumn<QString>("path");
        // A wrong id, an id that does not fit the integer key and a row hidden by the permissions
        // all get the same answer. News item 4 does exist, but as a draft.
        QTest::newRow("missing id") << "/items/news/99999";
        QTest::newRow("id that is no number") << "/items/news/abc";
        QTest::newRow("draft the public may not see") << "/items/news/4";
        QTest::newRow("missing file") << "/assets/00000000-0000-4000-8000-000000000000";
    }
    void missingItemsAreForbidden()
    {
        QFETCH(QString, path);
        const http::Response r = publicRead(path);
        QCOMPARE(r.status, 403);
        const QJsonObject error = r.json().toObject().value(QStringLiteral("errors")).toArray().at(0).toObject();
        // The code is checked beside the status, as it tells this answer apart from a 403 of
        // another origin.
        QCOMPARE(error.value(QStringLiteral("extensions")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("FORBIDDEN"));
    }

    // The probe's verdict is the server's own first answer: a redirect to its admin pages.
    void headProbe()
    {
        // The empty path is the server's root. Redirects are not followed, as the status of the
        // page behind it would hide the 302 that is wanted here.
        const http::Response first = publicRead(QString(), false, "HEAD");
        QCOMPARE(first.status, 302);
        // The app's own probe must take that redirect as a sign that the server is reachable.
        QVERIFY(await(network::isDirectusReachable(config::DirectusConfig(m_url))));
    }

    // The feed passes and filters give the same news from both servers.
    void newsReads_data()
    {
        QTest::addColumn<bool>("featured");
        QTest::addColumn<QString>("event");
        QTest::newRow("unfiltered") << false << QString();
        QTest::newRow("featured") << true << QString();
        QTest::newRow("of event 1") << false << "1";
    }
    void newsReads()
    {
        QFETCH(bool, featured);
        QFETCH(QString, event);
        // Each server is read through a new repository with an empty cache, so both lists come
        // from the network.
        const auto [viaStandin, viaPeer] = both([&](std::shared_ptr<network::DirectusClient> c, const QString &url) {
            useServer(url);
            news::NewsListFilter filter;
            filter.featuredOnly = featured;
            // Without an event the filter stays unset; an empty id would be a condition of its
            // own.
            if (!event.isEmpty())
                filter.eventId = event;
            const news::NewsRepository repo(c, freshCache());
            return idsOf(await(repo.listPublishedFiltered(filter), 60s));
        });
        // Two empty lists would be equal as well, so there must be something to compare.
        QVERIFY(!viaPeer.isEmpty());
        QCOMPARE(viaPeer, viaStandin);
    }

    // The four rows that find nothing differ in cause, but a caller sees the same thing for each:
    // an empty result and no exception.
    void newsById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("published") << "1" << true;
        QTest::newRow("missing") << "99999" << false;
        QTest::newRow("no number") << "abc" << false;
        QTest::newRow("draft") << "4" << false;
        QTest::newRow("empty") << "" << false;
    }
    void newsById()
    {
        QFETCH(QString, id);
        QFETCH(bool, found);
        useServer(m_url);
        const news::NewsRepository repo(clientOf(m_url), freshCache());
        const auto item = await(repo.getPublishedById(id), 30s);
        // The id is compared as text, although the server sends it as a number, and only when
        // there is an item to read it from.
        QCOMPARE(item.has_value(), found);
        if (item)
            QCOMPARE(item->id(), id);
    }

    // The catalogue: the same events from both servers, each gallery the files of its demo
    // row, every one of them a picture the server serves.
    void eventsCatalogue()
    {
        // The same catalogue read on both servers. The ids of the events are equal, but the ids of
        // their files are not, so the galleries are compared through m_fileIds.
        const auto [viaStandin, viaPeer] = both([&](std::shared_ptr<network::DirectusClient> c, const QString &url) {
            useServer(url);
            const events::EventsRepository repo(c, freshCache());
            return await(repo.listPublished(), 60s);
        });
        QVERIFY(!viaPeer.isEmpty());
        QCOMPARE(idsOf(viaPeer), idsOf(viaStandin));
        int pictures = 0;
        // Walking both lists by one index is possible because the comparison above has just shown
        // them to be equal in length and order; it returns from the test otherwise.
        for (qsizetype i = 0; i < viaPeer.size(); ++i) {
            QStringList mapped;
            for (const QString &id : viaStandin.at(i).galleryIds)
                mapped.append(m_fileIds.value(id));
            // The order of the pictures counts too, so the junction rows must come back in the
            // order they were seeded in.
            QCOMPARE(viaPeer.at(i).galleryIds, mapped);
            for (const QString &fileId : viaPeer.at(i).galleryIds) {
                const http::Response asset = publicRead(QStringLiteral("/assets/") + fileId);
                // Fetched without a token, which also shows that the public role may read the
                // files.
                QCOMPARE(asset.status, 200);
                QVERIFY(asset.header("content-type").startsWith("image/"));
                ++pictures;
            }
        }
        // If every gallery were empty the loops would pass without checking a single picture.
        QVERIFY(pictures > 0);
    }

    // The gallery column has two uses: -1 means that no event is expected, and any other number is
    // the size of the gallery the event must have.
    void eventById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("gallery");
        QTest::newRow("published with gallery") << "1" << 3;
        QTest::newRow("draft") << "7" << -1;
        QTest::newRow("missing") << "99999" << -1;
    }
    void eventById()
    {
        QFETCH(QString, id);
        QFETCH(int, gallery);
        useServer(m_url);
        const events::EventsRepository repo(clientOf(m_url), freshCache());
        const auto event = await(repo.getPublishedById(id), 30s);
        // For "7" the value -1 makes the right side false, so the draft must not be found; for "1"
        // it is true and the next check wants three files.
        QCOMPARE(event.has_value(), gallery >= 0);
        if (event)
            QCOMPARE(event->galleryIds.size(), gallery);
    }

    // A public role that may not read some fields of events (the contact e-mails): both servers
    // refuse a field list, or a filter, naming one with 403 FORBIDDEN, as they refuse a missing
    // item, and "*" gives the other fields; an event read by id is then found through "*", and a
    // missing one is still none.
    void fieldsThePublicMayNotRead()
    {
        const QStringList hidden{"notification_emails", "admin_emails"};
        QStringList readable;
        QString permission;
        try {
            // The names come from the server itself, so the gallery alias is included and stays
            // readable; just the two e-mail fields are taken out.
            for (const QJsonValue &f : admin("GET", QStringLiteral("/fields/events")).toArray()) {
                const QString name = f.toObject().value(QStringLiteral("field")).toString();
                if (!hidden.contains(name))
                    readable.append(name);
            }
            const QJsonArray rules =
                admin("GET", QStringLiteral("/permissions?filter[collection][_eq]=events&filter[action][_eq]=read"))
                    .toArray();
            // createSchema() made one read rule for events. With a second one, changing the first
            // would not be sure to hide the fields.
            QCOMPARE(rules.size(), 1);
            // The id of the rule is a number in the answer and goes through a variant to become
            // text for the path.
            permission = QStringLiteral("/permissions/")
                         + rules.at(0).toObject().value(QStringLiteral("id")).toVariant().toString();
            admin("PATCH", permission, QJsonObject{{QStringLiteral("fields"), QJsonArray::fromStringList(readable)}});
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        m_standin->directus()->setPublicFields(QStringLiteral("events"), readable);
        // Set as soon as both servers are changed, and run on every way out, a failed comparison
        // included. Without it the following tests would read events with fields cut off.
        const auto restore = qScopeGuard([&] {
            m_standin->directus()->setPublicFields(QStringLiteral("events"), std::nullopt);
            // The guard runs in a destructor, which an exception must not leave, so a failed
            // restore is just logged.
            try {
                admin("PATCH", permission, QJsonObject{{QStringLiteral("fields"), QJsonArray{"*"}}});
            } catch (const std::exception &e) {
                qWarning("%s", e.what());
            }
        });

        // The hidden field is named in a single read, in a list and in a filter; the last path
        // names allowed fields but an event that does not exist. All four answers must look alike,
        // so the client cannot tell the causes apart from the answer alone.
        for (const QString &path : {QStringLiteral("/items/events/1?fields=id,title,notification_emails"),
                                    QStringLiteral("/items/events?fields=id,admin_emails&sort=date_from"),
                                    QStringLiteral("/items/events?fields=id&filter[notification_emails][_nnull]=true"),
                                    QStringLiteral("/items/events/99999?fields=id,title")}) {
            const http::Response fromPeer = publicRead(path);
            const http::Response fromStandin = publicRead(m_standin->directusUrl() + path);
            QCOMPARE(fromPeer.status, 403);
            QCOMPARE(fromStandin.status, fromPeer.status);
            QCOMPARE(fromStandin.json(), fromPeer.json());
        }
        const auto everyField = [this](const QString &base) {
            return publicRead(base + QStringLiteral("/items/events/1?fields=*"))
                .json()
                .toObject()
                .value(QStringLiteral("data"))
                .toObject();
        };
        // Asking for "*" is not refused but gives what is allowed, which is why a client can fall
        // back to it after a 403.
        for (const QJsonObject &row : {everyField(m_url), everyField(m_standin->directusUrl())}) {
            QCOMPARE(row.value(QStringLiteral("id")).toInt(), 1);
            QVERIFY(row.contains(QStringLiteral("title")));
            for (const QString &field : hidden)
                QVERIFY2(!row.contains(field), qPrintable(field));
        }

        const auto [viaStandin, viaPeer] = both([&](std::shared_ptr<network::DirectusClient> c, const QString &url) {
            useServer(url);
            const events::EventsRepository repo(c, freshCache());
            const auto found = await(repo.getPublishedById(QStringLiteral("1")), 30s);
            const auto missing = await(repo.getPublishedById(QStringLiteral("99999")), 30s);
            return QStringList{found ? found->id + QLatin1Char(' ') + found->title : QStringLiteral("<none>"),
                               missing ? missing->id : QStringLiteral("<none>")};
        });
        // Text starting with '<' means that event 1 was not found; the check comes first because
        // two servers that both fail would still be equal.
        QVERIFY2(!viaPeer.first().startsWith(u'<'), qPrintable(viaPeer.join(u'|')));
        QCOMPARE(viaPeer.last(), QStringLiteral("<none>"));
        QCOMPARE(viaStandin, viaPeer);
    }

    // A collection the public may read but without any row is listed as {"data": []}, also with
    // a filter and a sort: by both servers, and the catalogue read of each is then empty (no
    // failure). The events are put back afterwards.
    void emptyCollection()
    {
        try {
            // The gallery rows hold the events by a foreign key: they go first.
            QJsonArray junctionIds;
            // A limit of -1 asks Directus for all rows instead of its default page, since a single
            // junction row left over would block the deletion of its event.
            for (const QJsonValue &row :
                 admin("GET", QStringLiteral("/items/events_files?fields=id&limit=-1")).toArray())
                junctionIds.append(row.toObject().value(QStringLiteral("id")));
            if (!junctionIds.isEmpty())
                admin("DELETE", QStringLiteral("/items/events_files"), junctionIds);
            QJsonArray keys;
            // The ids are the ones from the demo rows, which the server kept when the events were
            // created.
            for (const QJsonValue &row : std::as_const(m_eventRows))
                keys.append(row.toObject().value(QStringLiteral("id")));
            admin("DELETE", QStringLiteral("/items/events"), keys);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        m_standin->setCollection(QStringLiteral("events"), QJsonArray());
        const QString query =
            QStringLiteral("/items/events?fields=id,title&filter[status][_eq]=published&sort=-date_from");
        const http::Response fromPeer = publicRead(query);
        const http::Response fromStandin = publicRead(m_standin->directusUrl() + query);
        QCOMPARE(fromPeer.status, 200);
        // The whole object is compared: an empty collection is an empty "data" list and nothing
        // more, and in particular not the 403 used for a missing item.
        QCOMPARE(fromPeer.json().toObject(), (QJsonObject{{QStringLiteral("data"), QJsonArray()}}));
        QCOMPARE(fromStandin.status, fromPeer.status);
        QCOMPARE(fromStandin.json(), fromPeer.json());
        const auto [viaStandin, viaPeer] = both([&](std::shared_ptr<network::DirectusClient> c, const QString &url) {
            useServer(url);
            const events::EventsRepository repo(c, freshCache());
            return idsOf(await(repo.listPublished(), 60s));
        });
        // The repository must return an empty list here and not throw, so no events and a failed
        // read remain two different things.
        QCOMPARE(viaPeer, QStringList());
        QCOMPARE(viaStandin, viaPeer);
        m_standin->reset();
        try {
            // The rows still hold their ids and nested gallery entries, so the events return under
            // the same ids and with new junction rows.
            admin("POST", QStringLiteral("/items/events"), m_eventRows);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    // Last: with the server gone, the reads serve what an earlier read cached.
    void offlineFallback()
    {
        useServer(m_url);
        // These caches live through the whole test, because the second round of reads has to find
        // what the first one stored. News and events each have a file of their own.
        const cache::DirectusListCache newsCache = freshCache();
        const cache::DirectusListCache eventsCache = freshCache();
        const news::NewsRepository newsRepo(clientOf(m_url), newsCache);
        const events::EventsRepository eventsRepo(clientOf(m_url), eventsCache);
        // Read while the server is up: this fills the caches and gives the lists the offline reads
        // are measured against.
        const QStringList newsIds = idsOf(await(newsRepo.listPublished(), 60s));
        const QStringList eventIds = idsOf(await(eventsRepo.listPublished(), 60s));
        m_server.terminate();
        // The process must really have ended; while it still answered, the next reads could be
        // served by it and not by the cache.
        QVERIFY(m_server.waitForFinished(15000));
        // The connectivity source still reports Wi-Fi, so the repository has no hint that it is
        // offline. The same ids must come back in the same order, and no exception may reach the
        // caller.
        QCOMPARE(idsOf(await(newsRepo.listPublished(), 60s)), newsIds);
        QCOMPARE(idsOf(await(eventsRepo.listPublished(), 60s)), eventIds);
        // Shows that the address really is dead, so the two reads above cannot have come from a
        // server.
        QVERIFY(!await(network::isDirectusReachable(config::DirectusConfig(m_url))));
    }
};

VERTA_TEST_CLASS(TstPeerDirectus)
#include "tst_peer_directus.moc"
