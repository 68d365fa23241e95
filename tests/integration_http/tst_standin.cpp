/*
 * Runs an in-process HTTP server and checks, over real requests, that it answers item queries,
 * asset requests, errors and injected faults in the expected way. One server lives for the whole
 * class and is reset before each test, so tests may set faults, replace data and count requests
 * freely. Query tests are table driven: a _data slot fills the rows, and the slot of the same name
 * runs once per row, sends the query and compares the answer. The later tests steer the server
 * too, first by C++ calls and then by its HTTP control API. Expected ids and counts are tied to
 * the server's demo data, so a change there must be matched here.
 */
#include <QtTest>

#include "await_task.h"
#include "directus_module.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace verta;
using namespace verta::http;
using namespace std::chrono_literals;
using testing::await;

namespace {

// Cuts readable query text into the pairs the HTTP client takes: "filter[id][_in]=2,4&sort=id"
// becomes ("filter[id][_in]", "2,4") and ("sort", "id"). Nothing is percent-decoded, so test rows
// are written in plain characters, and a value can't contain '&'. Empty text gives an empty list,
// which the refusal rows without a query rely on.
QList<QPair<QString, QString>> parseQuery(const QString &text)
{
    QList<QPair<QString, QString>> out;
    for (const QString &pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first '=' separates key from value, so a value may contain more of them.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        out.append({pair.left(eq), pair.mid(eq + 1)});
    }
    return out;
}

// Keeps the order of the rows, so comparing the result checks sorting as well as filtering.
// Anything but an array gives an empty list, and a row without a numeric id shows up as "0".
QStringList idsOf(const QJsonValue &data)
{
    QStringList ids;
    for (const QJsonValue &row : data.toArray())
        ids.append(QString::number(row.toObject().value(QStringLiteral("id")).toInt()));
    return ids;
}

} // namespace

// The stand-in content server answers like the real one for the queries the application sends:
// the demo data, filtering, sorting, paging, field selection and its refusals.
class TstStandin : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;

    // Needs the server made in initTestCase, since the base URL is read from it. Each call returns
    // a new client by value.
    HttpClient client() const
    {
        ClientOptions o;
        o.baseUrl = m_server->directusUrl();
        // Lets refusals and injected faults such as 403 or 503 come back as a Response whose
        // status can be compared. supabaseGateway leaves this option at its default and expects a
        // failure instead.
        o.statusPolicy = StatusPolicy::Below600;
        o.timeouts = {3000ms, 3000ms, 3000ms};
        return HttpClient(o);
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test, and skips the tests if the check here fails.
    // The server is a child of the test object, so it is deleted with it.
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        // Port 0 conventionally means any free port, so the tests ask the server for its URLs and
        // never write a port themselves.
        QVERIFY(m_server->listen(0));
    }
    // Qt Test calls this before every test function and again before every data row.
    // faultsCountMethodsAndOrder depends on it, because it reads the recorded requests from index
    // 0.
    void init() { m_server->reset(); }

    // Each row names a collection, a query and the ids expected in exactly the answer's order.
    void itemQueries_data()
    {
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        auto row = [](const char *name, const char *c, const QString &q, const QStringList &ids) {
            QTest::newRow(name) << QString::fromLatin1(c) << q << ids;
        };
        // News 7 is published but has no date, as the "_null" row below shows, so it comes last in
        // descending order.
        row("published, newest first (nulls last)", "news", "filter[status][_eq]=published&sort=-published_at",
            {"8", "1", "3", "2", "7"});
        // The indexes [0] and [1] keep the two alternatives apart. News 1, 2, 3, 7 and 8 match the
        // first; 6 is here only through the Cyrillic status.
        row("bracket _or of statuses", "news",
            QStringLiteral("filter[_or][0][status][_eq]=published&filter[_or][1][status][_eq]=Опубликовано&sort=id"),
            {"1", "2", "3", "6", "7", "8"});
        // The order of the _in list has no influence: 3, 5, 9 come back as 9, 5, 3 because of
        // sort=-id.
        row("JSON filter with _in list", "news", R"(filter={"id":{"_in":[3,5,9]}}&sort=-id)", {"9", "5", "3"});
        row("_in as comma text", "news", "filter[id][_in]=2,4&sort=id", {"2", "4"});
        // Together with the next row this covers all nine news: seven with a date, and 4 and 7
        // without.
        row("_nnull, oldest first", "news", "filter[published_at][_nnull]=true&sort=published_at",
            {"5", "2", "6", "3", "9", "1", "8"});
        row("_null", "news", "filter[published_at][_null]=true&sort=id", {"4", "7"});
        // News 9 is missing both here and among the published ones: its status is null, and in SQL
        // a comparison with null is never true.
        row("_neq leaves out null as SQL does", "news", "filter[status][_neq]=published&sort=id", {"4", "5", "6"});
        row("boolean from text", "news", "filter[is_featured][_eq]=true&sort=id", {"1", "7"});
        row("relation id plain or expanded", "news", "filter[events][_eq]=1&sort=id", {"1", "8"});
        // The search text is upper-case Cyrillic, so ignoring case has to work beyond ASCII.
        row("_icontains", "news", QStringLiteral("filter[title][_icontains]=МАРАФОН&sort=id"), {"1", "8"});
        // The published news are 1, 2, 3, 7 and 8; requiring a related event as well leaves 1, 2
        // and 8.
        row("two filters combine with AND", "news", "filter[status][_eq]=published&filter[events][_nnull]=true&sort=id",
            {"1", "2", "8"});
        // The offset counts rows: skipping 3 leaves 4 as the first. The next row gets to the same
        // place by page, which counts from 1: page 2 of 3 rows skips (2 - 1) * 3 = 3.
        row("limit and offset", "news", "sort=id&limit=2&offset=3", {"4", "5"});
        row("page", "news", "sort=id&limit=3&page=2", {"4", "5", "6"});
        row("search", "news", QStringLiteral("search=волонтёр"), {"8"});
        // News 9 leads with its null status, and 6 ends the list because Cyrillic letters have
        // higher codes than Latin ones. Among equal statuses the second key decides, so the
        // published ones run 8, 7, 3, 2, 1.
        row("several sort keys, text by code, nulls first", "news", "sort=status,-id",
            {"9", "5", "4", "8", "7", "3", "2", "1", "6"});
        // The result stays the same on any day only because the demo dates are placed relative to
        // the current time. Undated events 6 and 11 don't match, as null fails the comparison.
        row("$NOW", "events", "filter[date_from][_gte]=$NOW&sort=date_from", {"2", "9", "1", "8"});
        // The comma separates the two bounds. These four past events, the four upcoming ones above
        // and the two undated ones make up the ten in the calendar row below.
        row("_between with $NOW(...)", "events", "filter[date_from][_between]=$NOW(-90 days),$NOW&sort=date_from",
            {"3", "10", "12", "4"});
        // An event matches as soon as one of its translations does. The _none row that follows
        // gives the exact complement, the other six of the ten readable events.
        row("nested list field", "events", "filter[translations][languages_code][_eq]=en&sort=id",
            {"1", "2", "8", "12"});
        row("_none over a nested list", "events",
            R"(filter={"translations":{"_none":{"languages_code":{"_eq":"en"}}}}&sort=id)",
            {"3", "4", "6", "9", "10", "11"});
        // Only published events are the public's; undated ones sort first, as nulls do.
        row("calendar order, undated first", "events", "sort=date_from&fields=id",
            {"6", "11", "3", "10", "12", "4", "2", "9", "1", "8"});
    }
    void itemQueries()
    {
        QFETCH(QString, collection);
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        const Response r = await(client().get(QStringLiteral("/items/") + collection, parseQuery(query)));
        // Checked before the ids, so a refused query is reported by its status and not as a wrong
        // list.
        QCOMPARE(r.status, 200);
        QCOMPARE(idsOf(r.json().toObject().value(QStringLiteral("data"))), ids);
    }

    // An unknown collection, a missing item, a malformed id and an unreadable item all answer 403
    // FORBIDDEN, so the reply doesn't reveal which it was. Only a path outside the known routes
    // gives 404.
    void refusedQueries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // An unknown field is treated differently by use: sorting by it answers 500, while
        // filtering on it, in the next row, answers 400.
        QTest::newRow("sort by unknown field") << "/items/news"
                                               << "sort=-date" << 500 << "INTERNAL_SERVER_ERROR";
        QTest::newRow("filter on unknown field") << "/items/news"
                                                 << "filter[nope][_eq]=1" << 400 << "INVALID_QUERY";
        QTest::newRow("unknown operator") << "/items/news"
                                          << "filter[id][_bogus]=1" << 400 << "INVALID_QUERY";
        QTest::newRow("filter not JSON") << "/items/news"
                                         << "filter={broken" << 400 << "INVALID_QUERY";
        QTest::newRow("limit not a number") << "/items/news"
                                            << "limit=abc" << 400 << "INVALID_QUERY";
        QTest::newRow("aggregate unsupported") << "/items/news"
                                               << "aggregate[count]=*" << 400 << "INVALID_QUERY";
        QTest::newRow("unknown collection") << "/items/secrets"
                                            << "" << 403 << "FORBIDDEN";
        QTest::newRow("missing item") << "/items/news/999"
                                      << "" << 403 << "FORBIDDEN";
        QTest::newRow("item that is no number") << "/items/news/abc"
                                                << "" << 403 << "FORBIDDEN";
        QTest::newRow("item the public may not read") << "/items/events/7"
                                                      << "" << 403 << "FORBIDDEN";
        QTest::newRow("missing file") << "/assets/00000000-0000-4000-8000-000000000000"
                                      << "" << 403 << "FORBIDDEN";
        QTest::newRow("unknown route") << "/nothing/here"
                                       << "" << 404 << "ROUTE_NOT_FOUND";
    }
    void refusedQueries()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, code);
        const Response r = await(client().get(path, parseQuery(query)));
        QCOMPARE(r.status, status);
        // Errors arrive as errors[0] with a message and extensions.code. If any part is absent,
        // the Qt JSON getters return empty values, so the checks below fail without a crash.
        const QJsonObject error = r.json().toObject().value(QStringLiteral("errors")).toArray().at(0).toObject();
        QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
        QCOMPARE(error.value(QStringLiteral("extensions")).toObject().value(QStringLiteral("code")).toString(), code);
    }

    void fieldsDeepAndMeta()
    {
        HttpClient c = client();
        // The deep parameter filters the translations inside the event, not the events themselves,
        // while fields decides what is returned at both levels.
        Response r =
            await(c.get(QStringLiteral("/items/events/1"),
                        {{QStringLiteral("fields"), QStringLiteral("id,title,translations.title")},
                         {QStringLiteral("deep[translations][_filter][languages_code][_eq]"), QStringLiteral("en")}}));
        QCOMPARE(r.status, 200);
        QJsonObject data = r.json().toObject().value(QStringLiteral("data")).toObject();
        // Comparing the whole key set also catches fields that were returned without being asked
        // for.
        const QStringList keys = data.keys();
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                 (QSet<QString>{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("translations")}));
        // One translation is left, holding only its title: languages_code served the filter but
        // was not requested, so it must not appear.
        QCOMPARE(
            data.value(QStringLiteral("translations")).toArray(),
            (QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("Kapchagay 2027 Steppe Marathon")}}}));

        // A dotted field into an unexpanded relation gives the related id as an object.
        r = await(c.get(QStringLiteral("/items/news/1"), {{QStringLiteral("fields"), QStringLiteral("id,image.id")}}));
        data = r.json().toObject().value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("image")).toObject().value(QStringLiteral("id")).toString(),
                 QStringLiteral("6513270e-269e-4d37-b2a7-4de452e6b438"));

        r = await(
            c.get(QStringLiteral("/items/news"), {{QStringLiteral("filter[status][_eq]"), QStringLiteral("draft")},
                                                  {QStringLiteral("meta"), QStringLiteral("*")}}));
        const QJsonObject meta = r.json().toObject().value(QStringLiteral("meta")).toObject();
        // filter_count follows the filter and finds the single draft, while total_count ignores it
        // and counts all nine news.
        QCOMPARE(meta.value(QStringLiteral("filter_count")).toInt(), 1);
        QCOMPARE(meta.value(QStringLiteral("total_count")).toInt(), 9);
    }

    // An unknown `fields` entry is left out; a Files gallery gives its junction rows' ids unless
    // the nested field is asked for.
    void fieldShapes_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("expected"); // the answer's row, compact JSON
        QTest::newRow("unknown field dropped") << "id,nope"
                                               << R"({"id":1})";
        // QJsonObject writes its keys in sorted order, so "gallery" stands before "id" here
        // although id was requested first.
        QTest::newRow("bare gallery: junction ids") << "id,gallery"
                                                    << R"({"gallery":[1,2,3],"id":1})";
        QTest::newRow("nested file id")
            << "id,gallery.directus_files_id"
            << R"({"gallery":[{"directus_files_id":"6513270e-269e-4d37-b2a7-4de452e6b438"},)"
               R"({"directus_files_id":"d23f0824-128b-4f33-8c5c-7fd0a6a3a450"},)"
               R"({"directus_files_id":"8d116ece-1738-47d9-bd9c-172411e20b8f"}],"id":1})";
        // Asking for both forms must give the same answer as the nested form alone, not a mix of
        // numbers and objects.
        QTest::newRow("bare and nested: nested wins")
            << "id,gallery,gallery.directus_files_id"
            << R"({"gallery":[{"directus_files_id":"6513270e-269e-4d37-b2a7-4de452e6b438"},)"
               R"({"directus_files_id":"d23f0824-128b-4f33-8c5c-7fd0a6a3a450"},)"
               R"({"directus_files_id":"8d116ece-1738-47d9-bd9c-172411e20b8f"}],"id":1})";
    }
    void fieldShapes()
    {
        QFETCH(QString, fields);
        QFETCH(QString, expected);
        const Response r = await(client().get(QStringLiteral("/items/events/1"), {{QStringLiteral("fields"), fields}}));
        QCOMPARE(r.status, 200);
        const QJsonObject data = r.json().toObject().value(QStringLiteral("data")).toObject();
        // Comparing the serialized text makes the check exact: an extra key, a missing key or a
        // number in place of an object all fail it.
        QCOMPARE(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)), expected);
        // "*" answers the ids as well.
        const Response all =
            await(client().get(QStringLiteral("/items/events/1"), {{QStringLiteral("fields"), QStringLiteral("*")}}));
        // Qt holds JSON numbers as doubles, so this tells a plain junction id from an expanded
        // row, which would be an object.
        QVERIFY(all.json()
                    .toObject()
                    .value(QStringLiteral("data"))
                    .toObject()
                    .value(QStringLiteral("gallery"))
                    .toArray()
                    .at(0)
                    .isDouble());
    }

    // The demo data is complete enough for the screens: every field the event catalogue asks
    // for exists, dates are resolved, statuses vary, and every picture referenced is served.
    void demoData()
    {
        HttpClient c = client();
        const QString eventFields = QStringLiteral(
            "id,status,title,date_from,date_to,location,description,is_featured,logo,registration_open,"
            "registration_deadline,organizer_kind,notification_emails,gallery,is_kelvro,is_privileged,show_on_dravon,"
            "show_on_ulvenar,show_on_brakmoor,series_slug,translations.title,translations.description,"
            "translations.languages_code,gallery.directus_files_id");
        Response r =
            await(c.get(QStringLiteral("/items/events"), {{QStringLiteral("fields"), eventFields},
                                                          {QStringLiteral("sort"), QStringLiteral("date_from")}}));
        QCOMPARE(r.status, 200);
        const QJsonArray events = r.json().toObject().value(QStringLiteral("data")).toArray();
        QVERIFY(events.size() >= 8);

        // A limit of -1 asks for all rows instead of a default page size.
        r = await(c.get(QStringLiteral("/items/news"), {{QStringLiteral("limit"), QStringLiteral("-1")}}));
        const QJsonArray news = r.json().toObject().value(QStringLiteral("data")).toArray();
        QVERIFY(news.size() >= 8);

        QSet<QString> statuses, pictures;
        // Both lists go into one text so that a single search covers every value at any depth. The
        // quote in the patterns limits it to strings that begin with a placeholder.
        const QByteArray all = QJsonDocument(QJsonArray{news, events}).toJson();
        QVERIFY2(!all.contains("\"$NOW") && !all.contains("\"$DATE"), "unresolved demo date");
        for (const QJsonValue &v : news) {
            const QJsonObject n = v.toObject();
            statuses.insert(n.value(QStringLiteral("status")).toString());
            QVERIFY(!n.value(QStringLiteral("title")).toString().isEmpty());
            const QJsonValue image = n.value(QStringLiteral("image"));
            // The image may be a plain file id or an expanded object; a null image adds nothing.
            if (image.isString())
                pictures.insert(image.toString());
            else if (image.isObject())
                pictures.insert(image.toObject().value(QStringLiteral("id")).toString());
        }
        for (const QJsonValue &v : events) {
            const QJsonObject e = v.toObject();
            statuses.insert(e.value(QStringLiteral("status")).toString());
            // A file is named by its id, or by an object holding it (as "id" or "directus_files_id").
            const auto fileId = [](const QJsonValue &f) {
                // A null value becomes an empty string here, which the callers skip.
                if (!f.isObject())
                    return f.toString();
                const QJsonObject o = f.toObject();
                // The nested key has to be tried first: in a gallery row "id" would be the
                // junction row's own number, not the file's.
                return o.contains(QStringLiteral("directus_files_id"))
                           ? o.value(QStringLiteral("directus_files_id")).toString()
                           : o.value(QStringLiteral("id")).toString();
            };
            if (!fileId(e.value(QStringLiteral("logo"))).isEmpty())
                pictures.insert(fileId(e.value(QStringLiteral("logo"))));
            for (const QJsonValue &g : e.value(QStringLiteral("gallery")).toArray()) {
                if (!fileId(g).isEmpty())
                    pictures.insert(fileId(g));
            }
        }
        // The statuses are pooled from news and events, so each needs to occur in only one of
        // them.
        QVERIFY(statuses.contains(QStringLiteral("draft")));
        QVERIFY(statuses.contains(QStringLiteral("published")));
        QVERIFY(statuses.contains(QStringLiteral("archived")));
        // The set counts a picture once, however many rows refer to it.
        QVERIFY(pictures.size() >= 8);
        for (const QString &id : pictures) {
            const Response p =
                await(c.get(QStringLiteral("/assets/") + id, {{QStringLiteral("width"), QStringLiteral("64")}}));
            QCOMPARE(p.status, 200);
            // The type and the first bytes are checked separately, so a body that isn't PNG fails
            // even under the right header. The \x89 escape ends before 'P', which is no hex digit.
            QCOMPARE(p.header("content-type"), QByteArrayLiteral("image/png"));
            QVERIFY(p.body.startsWith("\x89PNG"));
        }
    }

    // Sets one fault with no count and one limited to two uses, then checks which requests each
    // hits and how they are recorded.
    void faultsCountMethodsAndOrder()
    {
        HttpClient c = client();
        standin::Fault headOnly;
        // The prefix /directus covers the news path too, so only the method keeps this fault away
        // from the GET requests below.
        headOnly.method = "HEAD";
        headOnly.pathPrefix = QStringLiteral("/directus");
        headOnly.status = 503;
        m_server->setFault(headOnly);
        standin::Fault twice;
        twice.pathPrefix = QStringLiteral("/directus/items/news");
        twice.status = 500;
        // Each matching request uses up one, so the first two GETs of the news fail and the third
        // succeeds.
        twice.times = 2;
        m_server->setFault(twice);

        QCOMPARE(await(c.head(QString())).status, 503);
        QCOMPARE(await(c.get(QStringLiteral("/items/news"))).status, 500);
        QCOMPARE(await(c.get(QStringLiteral("/items/news"))).status, 500);
        QCOMPARE(await(c.get(QStringLiteral("/items/news"))).status, 200); // used up
        QCOMPARE(await(c.head(QString())).status, 503);                    // still set
        // The used-up fault is gone from the list, leaving just the HEAD one.
        QCOMPARE(m_server->faults().size(), 1);
        m_server->clearFaults();
        QCOMPARE(await(c.head(QString())).status, 200); // the root's redirect to the admin pages followed

        // Every request is recorded once, in order. The root's redirected HEAD is the exception:
        // under load Qt's HTTP layer at times sends it twice before it follows the redirect.
        const auto recorded = m_server->requests();
        // Seven is the sum of one HEAD, three GETs, a second HEAD, and the last HEAD to the root
        // plus its redirect to the admin page. A repeated root request makes it eight, hence the
        // lower bound.
        QVERIFY(recorded.size() >= 7);
        QCOMPARE(recorded.last().path, QStringLiteral("/directus/admin"));
        QCOMPARE(recorded.at(0).method, QByteArrayLiteral("HEAD"));
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(recorded.at(i).path, QStringLiteral("/directus/items/news"));
        // Indexes 0 to 4 are fixed, because a possible repeat can only come after them.
        QCOMPARE(recorded.at(4).method, QByteArrayLiteral("HEAD"));
        QCOMPARE(m_server->requests("GET", QStringLiteral("/directus/items/news")).size(), 3);
        // Exact even under load, as the repeat concerns the root and not the redirect's target.
        QCOMPARE(m_server->requests("HEAD", QStringLiteral("/directus/admin")).size(), 1);
    }

    // The control API does for another process what the C++ interface does for the tests.
    void controlApi()
    {
        ClientOptions o;
        // The control API sits beside the /directus tree, so it needs a client with a base URL of
        // its own.
        o.baseUrl = m_server->baseUrl() + QStringLiteral("/__standin");
        o.timeouts = {3000ms, 3000ms, 3000ms};
        HttpClient control(o);
        HttpClient c = client();

        // Does what setFault does above, with the same path, status and count. It is used up by
        // the first request, so the second one gets 200.
        Response r = await(control.postJson(
            QStringLiteral("/faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("/directus/items/events")},
                                                   {QStringLiteral("status"), 502},
                                                   {QStringLiteral("times"), 1}}));
        QCOMPARE(r.status, 201);
        QCOMPARE(await(c.get(QStringLiteral("/items/events"))).status, 502);
        QCOMPARE(await(c.get(QStringLiteral("/items/events"))).status, 200);

        // The PUT replaces the whole collection instead of adding to it, so 77 is the only id
        // left.
        await(control.putJson(
            QStringLiteral("/directus/collections/events"),
            QJsonArray{QJsonObject{{QStringLiteral("id"), 77}, {QStringLiteral("title"), QStringLiteral("Тест")}}}));
        r = await(c.get(QStringLiteral("/items/events")));
        QCOMPARE(idsOf(r.json().toObject().value(QStringLiteral("data"))), QStringList{QStringLiteral("77")});

        // Built by hand to carry both a query and a bearer token; the listing is expected to come
        // back with the token attached.
        Request ask;
        ask.path = QStringLiteral("/requests");
        ask.query = {{QStringLiteral("path"), QStringLiteral("/directus/items/events")}};
        ask.bearerToken = QStringLiteral("ignored");
        r = await(control.send(ask));
        const QJsonArray listed = r.json().toObject().value(QStringLiteral("requests")).toArray();
        // The three are the GET answered with 502, the one answered with 200 and the one after the
        // PUT, so requests hit by a fault are recorded too.
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed.at(0).toObject().value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        // Control requests themselves are not recorded.
        QVERIFY(m_server->requests(QByteArray(), QStringLiteral("/__standin")).isEmpty());

        QCOMPARE(await(control.postJson(QStringLiteral("/reset"), QJsonObject{})).status, 204);
        QVERIFY(m_server->requests().isEmpty());
        // Eight or more events show that the reset brought the demo data back, since the PUT above
        // had left just one.
        r = await(c.get(QStringLiteral("/items/events"), {{QStringLiteral("limit"), QStringLiteral("-1")}}));
        QVERIFY(r.json().toObject().value(QStringLiteral("data")).toArray().size() >= 8);
    }

    void supabaseGateway()
    {
        ClientOptions o;
        o.baseUrl = m_server->supabaseUrl();
        o.timeouts = {3000ms, 3000ms, 3000ms};
        HttpClient c(o);
        QCOMPARE(await(c.get(QStringLiteral("/auth/v1/health"))).status, 200);
        QCOMPARE(await(c.get(QStringLiteral("/rest/v1/"))).status, 200);
        // Without the status policy set in client(), a request for an unknown path is expected to
        // end in a TransportError and not in a Response.
        QVERIFY(testing::awaitFailure<TransportError>(c.get(QStringLiteral("/nothing"))));
    }
};

// The .moc include has to follow the class: Q_OBJECT is used in a .cpp file, and the generated
// code needs the full class definition.
VERTA_TEST_CLASS(TstStandin)
#include "tst_standin.moc"
