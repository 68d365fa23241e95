#include <QtTest>

#include "await_task.h"
#include "change_feed.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "platform/supabase/supabase_client.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <functional>

using namespace verta;
using namespace verta::supabase;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;

using Build = std::function<void(PostgrestQuery &)>;
// Lets a data row carry a function that shapes the query, so one test body serves every filter.
// The macro must stand outside any namespace.
Q_DECLARE_METATYPE(Build)
using Write = std::function<void(SupabaseClient &, standin::RestModule &)>;
Q_DECLARE_METATYPE(Write)

namespace {

const QString kTable = QStringLiteral("items");

// A literal that does not parse gives an empty object without an error, so a typing slip here
// shows up later as a row without an id.
QJsonObject row(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Four rows that tell the comparisons apart: numbers that sort differently as text, nulls, texts
// with "+", spaces, commas, quotes and Cyrillic letters, arrays.
QJsonArray itemRows()
{
    // The instants are chosen so that text order misleads: d is 12:00 at +03:00, that is 09:00Z,
    // before b at 09:00:00.500Z and a at 10:00Z, although its text sorts last. Likewise n holds 1,
    // 10, 5 and 2.5, where 10 as text would sort before 2.5.
    return QJsonArray{
        row("{\"id\":\"a\",\"name\":\"Иван Петров\",\"tag\":\"a+b\",\"n\":1,\"score\":null,\"flag\":true,\"tags\":[\"x\",\"y\"],\"kind\":\"direct\",\"pair\":\"abc|def\",\"at\":\"2026-01-02T10:00:00Z\"}"),
        row("{\"id\":\"b\",\"name\":\"Петров, Иван\",\"tag\":\"a b\",\"n\":10,\"score\":2,\"flag\":false,\"tags\":[\"x\"],\"kind\":\"direct\",\"pair\":\"xyz|abc\",\"at\":\"2026-01-02T09:00:00.500Z\"}"),
        row("{\"id\":\"c\",\"name\":\"say \\\"hi\\\"\",\"tag\":\"c\",\"n\":5,\"score\":7,\"flag\":true,\"tags\":[\"y\",\"z\"],\"kind\":\"group\",\"pair\":null,\"at\":null}"),
        row("{\"id\":\"d\",\"name\":\"иван грозный\",\"tag\":\"d,e\",\"n\":2.5,\"score\":null,\"flag\":null,\"tags\":[],\"kind\":\"group\",\"pair\":\"abc|q\",\"at\":\"2026-01-02T12:00:00+03:00\"}"),
    };
}

// Sorts by default, because most queries promise no order. Pass false where the order of the rows
// is what the test is about.
QStringList idsOf(const QJsonArray &rows, bool sorted = true)
{
    QStringList out;
    for (const QJsonValue &r : rows)
        out.append(r.toObject().value(QStringLiteral("id")).toString());
    if (sorted)
        out.sort();
    return out;
}

// An access token shaped like the sign-in service's (header.claims.signature).
QString tokenFor(const QString &userId)
{
    // Valid for an hour, long enough not to expire within a test; refusedBearer makes its own
    // expired token.
    return standin::issueAccessToken(userId, QString(), std::chrono::seconds(3600));
}

} // namespace

class TstPostgrest : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    // Belongs to the server and is only borrowed here. Tests use it to prepare tables and to see
    // what a write really left behind.
    standin::RestModule *m_rest = nullptr;
    // Replaced before every test together with its session storage, so a session set by one test
    // does not sign in the next.
    std::unique_ptr<SupabaseClient> m_client;

    // The empty method matches any method, and the path acts as a prefix that covers both tables
    // and procedures. Without a request it returns a blank record, so a following comparison fails
    // instead of reading past the list.
    standin::RecordedRequest lastRequest() const
    {
        const auto list = m_server->requests(QByteArray(), QStringLiteral("/supabase/rest/v1"));
        return list.isEmpty() ? standin::RecordedRequest{} : list.last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The test object is the parent and deletes the server, so there is no clean-up slot.
        m_server = new standin::StandinServer(this);
        // Port 0 lets the system pick a free one, which keeps parallel runs from colliding. The
        // call returns the port, and 0 means that listening failed.
        QVERIFY(m_server->listen(0) != 0);
        m_rest = standin::RestModule::of(m_server);
        QVERIFY(m_rest);
    }

    void init()
    {
        // The reset has to come before the rows are set, or the table would not be the known one
        // when the test starts. Refilling each time lets tests change rows freely.
        m_server->reset();
        m_rest->setRows(kTable, itemRows());
        m_client = std::make_unique<SupabaseClient>(m_server->supabaseUrl(), QStringLiteral("test-anon-key"),
                                                    ClientOptions{}, std::make_shared<MemorySessionStorage>());
    }

    // Each filter: the query string on the wire, byte for byte, and the rows the stand-in selects.
    void filters_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // Takes the expected query as a plain literal and turns it into the QString that the
        // column type requires.
        const auto add = [](const char *name, Build b, const char *query, QStringList ids) {
            QTest::newRow(name) << b << QString::fromUtf8(query) << ids;
        };
        // A bare plus in a query may be decoded as a space, so it has to travel as %2B. Row b
        // holds "a b" and would be the one found if the plus were lost. %2A is the star that
        // select() sends for all columns.
        add("eq with +", [](PostgrestQuery &q) { q.eq("tag", "a+b"); }, "select=%2A&tag=eq.a%2Bb", {"a"});
        add("eq with space", [](PostgrestQuery &q) { q.eq("tag", "a b"); }, "select=%2A&tag=eq.a%20b", {"b"});
        add("eq with comma", [](PostgrestQuery &q) { q.eq("tag", "d,e"); }, "select=%2A&tag=eq.d%2Ce", {"d"});
        add("eq Cyrillic", [](PostgrestQuery &q) { q.eq("name", QStringLiteral("Иван Петров")); },
            "select=%2A&name=eq.%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2", {"a"});
        add("eq boolean", [](PostgrestQuery &q) { q.eq("flag", false); }, "select=%2A&flag=eq.false", {"b"});
        // The scores are null, 2, 7 and null. Comparing null with 2 is unknown in SQL, not true,
        // so only c is left.
        add("neq leaves out nulls", [](PostgrestQuery &q) { q.neq("score", 2); }, "select=%2A&score=neq.2", {"c"});
        // Compared as text, "10" would come before "2" and b would be missing.
        add("gt compares numbers", [](PostgrestQuery &q) { q.gt("n", 2); }, "select=%2A&n=gt.2", {"b", "c", "d"});
        // Two conditions on one column are sent as a repeated parameter and both must hold. The
        // bounds are inclusive: 2.5 (d) and 5 (c) stay, 1 and 10 go.
        add("gte and lte", [](PostgrestQuery &q) { q.gte("n", 2.5).lte("n", 5); }, "select=%2A&n=gte.2.5&n=lte.5",
            {"c", "d"});
        add("lt", [](PostgrestQuery &q) { q.lt("n", 2); }, "select=%2A&n=lt.2", {"a"});
        // Only a, at 10:00Z, is after 09:30Z. Row d reads 12:00 but means 09:00Z, so a text
        // comparison would wrongly let it in.
        add("gt compares instants", [](PostgrestQuery &q) { q.gt("at", "2026-01-02T09:30:00Z"); },
            "select=%2A&at=gt.2026-01-02T09%3A30%3A00Z", {"a"});
        add("like with +", [](PostgrestQuery &q) { q.like("tag", "%+%"); }, "select=%2A&tag=like.%25%2B%25", {"a"});
        // Case is ignored for Cyrillic letters too, so both "Иван Петров" and "иван грозный"
        // match. "Петров, Иван" does not, because the pattern is anchored at the start.
        add("ilike Cyrillic", [](PostgrestQuery &q) { q.ilike("name", QStringLiteral("иван%")); },
            "select=%2A&name=ilike.%D0%B8%D0%B2%D0%B0%D0%BD%25", {"a", "d"});
        add("is null", [](PostgrestQuery &q) { q.isNull("score"); }, "select=%2A&score=is.null", {"a", "d"});
        add("is true", [](PostgrestQuery &q) { q.is("flag", IsValue::True); }, "select=%2A&flag=is.true", {"a", "c"});
        add("not is null", [](PostgrestQuery &q) { q.notFilter("score", "is", "null"); },
            "select=%2A&score=not.is.null", {"b", "c"});
        // Commas separate the values of a list, so a value that contains one is put in double
        // quotes; x needs none and stays bare.
        add("in quotes a comma",
            [](PostgrestQuery &q) {
                q.in("name", QStringList{QStringLiteral("Петров, Иван"), "x"});
            },
            "select=%2A&name=in.%28%22%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2%2C%20%D0%98%D0%B2%D0%B0%D0%BD%22%2Cx%29",
            {"b"});
        // Quotes inside a quoted value are escaped with a backslash, giving %5C%22 on the wire;
        // otherwise the first of them would end the value early.
        add("in escapes quotes",
            [](PostgrestQuery &q) {
                q.in("name", QStringList{"say \"hi\"", "zz"});
            },
            "select=%2A&name=in.%28%22say%20%5C%22hi%5C%22%22%2Czz%29", {"c"});
        add("in numbers",
            [](PostgrestQuery &q) {
                q.in("n", QJsonArray{1, 10});
            },
            "select=%2A&n=in.%281%2C10%29", {"a", "b"});
        add("not in",
            [](PostgrestQuery &q) {
                q.notFilter("id", "in", QJsonArray{"a", "b"});
            },
            "select=%2A&id=not.in.%28a%2Cb%29", {"c", "d"});
        add("contains", [](PostgrestQuery &q) { q.contains("tags", QJsonArray{"x"}); }, "select=%2A&tags=cs.%7Bx%7D",
            {"a", "b"});
        // Every element of the row must be in the given set. The empty array of d passes because
        // it has nothing outside the set; c fails on z.
        add("contained by",
            [](PostgrestQuery &q) {
                q.containedBy("tags", QJsonArray{"x", "y"});
            },
            "select=%2A&tags=cd.%7Bx%2Cy%7D", {"a", "b", "d"});
        // Row a starts with "abc|", b ends with "|abc" and d starts with "abc|" again. Row c has
        // no pair, and null matches no pattern.
        add("or of two patterns",
            [](PostgrestQuery &q) { q.orFilter(LogicBuilder().ilike("pair", "abc|%").ilike("pair", "%|abc")); },
            "select=%2A&or=%28pair.ilike.abc%7C%25%2Cpair.ilike.%25%7Cabc%29", {"a", "b", "d"});
        // The or group is one more condition beside kind, joined by "and": d satisfies the group
        // but is of kind group, so it drops out.
        add("or with eq beside it",
            [](PostgrestQuery &q) {
                q.eq("kind", "direct").orFilter(LogicBuilder().ilike("pair", "abc|%").ilike("pair", "%|abc"));
            },
            "select=%2A&kind=eq.direct&or=%28pair.ilike.abc%7C%25%2Cpair.ilike.%25%7Cabc%29", {"a", "b"});
        // Row b passes with n 10. Row c passes the inner pair with flag true and score 7. Row a
        // has the flag but a null score, so its inner pair is unknown, and its n of 1 does not
        // help.
        add("or with nested and (null is unknown)",
            [](PostgrestQuery &q) {
                q.orFilter(LogicBuilder().gt("n", 5).and_(LogicBuilder().is("flag", IsValue::True).lt("score", 8)));
            },
            "select=%2A&or=%28n.gt.5%2Cand%28flag.is.true%2Cscore.lt.8%29%29", {"b", "c"});
        // Within a logic tree the comma separates conditions, so "d,e" must be quoted, and the
        // name with a space is quoted as well. In a plain eq, as in the rows above, the same
        // values go out without quotes.
        add("or quotes reserved values",
            [](PostgrestQuery &q) {
                q.orFilter(LogicBuilder().eq("tag", "d,e").eq("name", QStringLiteral("Иван Петров")));
            },
            "select=%2A&or=%28tag.eq.%22d%2Ce%22%2Cname.eq.%22%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2%22%29",
            {"a", "d"});
        // The text is given without parentheses; the query adds them.
        add("raw or", [](PostgrestQuery &q) { q.orFilter(QStringLiteral("n.eq.1,n.eq.5")); },
            "select=%2A&or=%28n.eq.1%2Cn.eq.5%29", {"a", "c"});
        // The object is written with kind first, yet flag comes first on the wire, because
        // QJsonObject keeps its keys sorted.
        add("match",
            [](PostgrestQuery &q) {
                q.match(QJsonObject{{"kind", "group"}, {"flag", true}});
            },
            "select=%2A&flag=eq.true&kind=eq.group", {"c"});
    }

    void filters()
    {
        QFETCH(Build, build);
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        // The builder functions change this object in place, so it must be a named variable that
        // is still there when rows() sends it.
        PostgrestQuery q = m_client->from(kTable).select();
        build(q);
        const QJsonArray rows = await(q.rows());
        // Compares the raw text, not decoded items, since a wrong escape could still decode to the
        // right value.
        QCOMPARE(lastRequest().rawQuery, query);
        QCOMPARE(idsOf(rows), ids);
    }

    // Every request carries the apikey; the bearer is the session's access token, else the anon key.
    void authorisationHeaders()
    {
        await(m_client->from(kTable).select("id").rows());
        QCOMPARE(lastRequest().header("apikey"), QByteArray("test-anon-key"));
        QCOMPARE(lastRequest().header("authorization"), QByteArray("Bearer test-anon-key"));

        Session s;
        s.accessToken = tokenFor(QStringLiteral("user-1"));
        s.refreshToken = QStringLiteral("r");
        s.user.id = QStringLiteral("user-1");
        await(m_client->setSession(s, AuthChangeEvent::SignedIn));
        // The procedure is not registered, so the call is expected to fail; its headers are
        // recorded all the same. It also shows that procedures carry the session's token as tables
        // do.
        QVERIFY(awaitFailure<BackendQueryError>(m_client->rpc(QStringLiteral("missing_one")).value()));
        QCOMPARE(lastRequest().header("apikey"), QByteArray("test-anon-key"));
        // The bearer changes with the session while the apikey stays the anon key.
        QCOMPARE(lastRequest().header("authorization"), "Bearer " + s.accessToken.toLatin1());
    }

    void selectColumns_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("two columns, blanks dropped") << "id, name"
                                                     << "select=id%2Cname" << QStringList{"id", "name"};
        QTest::newRow("alias") << "id,label:name"
                               << "select=id%2Clabel%3Aname" << QStringList{"id", "label"};
        QTest::newRow("embedded resource passed through")
            << "id, author:profiles(first_name, last_name)"
            << "select=id%2Cauthor%3Aprofiles%28first_name%2Clast_name%29" << QStringList{"id"};
    }

    void selectColumns()
    {
        QFETCH(QString, columns);
        QFETCH(QString, query);
        QFETCH(QStringList, keys);
        const QJsonArray rows = await(m_client->from(kTable).select(columns).eq("id", "a").rows());
        // The select parameter comes first and the filter follows it, in the order of the calls.
        QCOMPARE(lastRequest().rawQuery, query + QStringLiteral("&id=eq.a"));
        QCOMPARE(rows.size(), 1);
        QStringList got = rows.first().toObject().keys();
        got.sort();
        keys.sort();
        QCOMPARE(got, keys);
    }

    // Several orders, each with its direction and place of nulls (database defaults otherwise).
    void order_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QString>("orderParam");
        QTest::addColumn<QStringList>("ids");
        // Without a stated place for nulls, ascending puts them last and descending puts them
        // first, as PostgreSQL does. Rows a and d both have a null score and keep their table
        // order.
        QTest::newRow("asc, nulls last by default")
            << Build([](PostgrestQuery &q) { q.order("score"); }) << "score.asc" << QStringList{"b", "c", "a", "d"};
        QTest::newRow("desc, nulls first by default") << Build([](PostgrestQuery &q) { q.order("score", {false}); })
                                                      << "score.desc" << QStringList{"a", "d", "c", "b"};
        // The first option is ascending, the second nulls first. A stated place of nulls adds a
        // suffix to the parameter; the rows above, which leave it out, send none.
        QTest::newRow("desc, nulls last") << Build([](PostgrestQuery &q) {
            q.order("score", {false, false});
        }) << "score.desc.nullslast" << QStringList{"c", "b", "a", "d"};
        // The second order settles the tie of the first: a and d share a null score, and id
        // descending puts d before a.
        QTest::newRow("asc nulls first, then id desc") << Build([](PostgrestQuery &q) {
            q.order("score", {true, true}).order("id", {false});
        }) << "score.asc.nullsfirst,id.desc" << QStringList{"d", "a", "b", "c"};
        QTest::newRow("numbers numerically")
            << Build([](PostgrestQuery &q) { q.order("n", {false}); }) << "n.desc" << QStringList{"b", "c", "d", "a"};
        // By instant the order is d (09:00Z), b (half a second later), a (10:00Z), and c with no
        // time at the end.
        QTest::newRow("instants across zones") << Build([](PostgrestQuery &q) {
            q.order("at", {true, false});
        }) << "at.asc.nullslast" << QStringList{"d", "b", "a", "c"};
    }

    void order()
    {
        QFETCH(Build, build);
        QFETCH(QString, orderParam);
        QFETCH(QStringList, ids);
        PostgrestQuery q = m_client->from(kTable).select("id");
        build(q);
        const QJsonArray rows = await(q.rows());
        // Reads the decoded items here, so the expected text can keep its commas. Several orders
        // share one parameter, which is why a single value is enough.
        const auto items = lastRequest().queryItems();
        QString sent;
        for (const auto &[k, v] : items)
            if (k == QLatin1String("order"))
                sent = v;
        QCOMPARE(sent, orderParam);
        QCOMPARE(idsOf(rows, false), ids);
    }

    // limit, range and the exact count read from Content-Range.
    void windowAndCount()
    {
        // Both ends of the range are included and counted from 0, so 1 to 2 becomes offset 1 and
        // limit 2 and picks b and c. The count of 4 covers the whole table, and the status is 206
        // because the answer is only a part of it.
        const PostgrestResponse r =
            await(m_client->from(kTable).select("id", Count::Exact).order("id").range(1, 2).execute());
        QCOMPARE(idsOf(r.data.toArray(), false), (QStringList{"b", "c"}));
        QCOMPARE(r.count, std::optional<qint64>(4));
        QCOMPARE(r.status, 206);
        QCOMPARE(lastRequest().header("prefer"), QByteArray("count=exact"));
        QCOMPARE(lastRequest().rawQuery, QStringLiteral("select=id&order=id.asc&offset=1&limit=2"));

        // The third argument asks for the count alone: the request becomes a HEAD, there is no
        // body, and the number comes from the response header.
        const PostgrestResponse head =
            await(m_client->from(kTable).select("*", Count::Exact, true).eq("kind", "group").execute());
        QCOMPARE(lastRequest().method, QByteArray("HEAD"));
        QCOMPARE(head.count, std::optional<qint64>(2));
        QVERIFY(head.data.isNull());

        const QJsonArray limited = await(m_client->from(kTable).select("id").order("n").limit(2).rows());
        QCOMPARE(idsOf(limited, false), (QStringList{"a", "d"}));
        // An exact count of nothing is 0, not an empty optional, so callers can tell "no rows"
        // from "not counted".
        const PostgrestResponse none =
            await(m_client->from(kTable).select("id", Count::Exact).eq("id", "zz").execute());
        QCOMPARE(none.count, std::optional<qint64>(0));
        QCOMPARE(none.data.toArray().size(), 0);
    }

    void singleAndMaybeSingle_data()
    {
        QTest::addColumn<bool>("maybe");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedId"); // empty: none; "!": error PGRST116
        QTest::newRow("single, one row") << false << "c-only"
                                         << "c";
        // No demo row has the kind "none", so the filter selects nothing; "group" selects c and d,
        // the case of too many rows.
        QTest::newRow("single, no row") << false << "none"
                                        << "!";
        QTest::newRow("single, two rows") << false << "group"
                                          << "!";
        QTest::newRow("maybe, one row") << true << "c-only"
                                        << "c";
        QTest::newRow("maybe, no row") << true << "none"
                                       << "";
        QTest::newRow("maybe, two rows") << true << "group"
                                         << "!";
    }

    void singleAndMaybeSingle()
    {
        QFETCH(bool, maybe);
        QFETCH(QString, kind);
        QFETCH(QString, expectedId);
        PostgrestQuery q = m_client->from(kTable).select("id");
        if (kind == QLatin1String("c-only"))
            q.eq("id", "c");
        else
            q.eq("kind", kind);
        // Two rows are an error for both calls; they differ only when there is no row, which is an
        // error for object() and an empty optional for maybeObject().
        if (expectedId == QLatin1String("!")) {
            const auto error =
                maybe ? awaitFailure<BackendQueryError>(q.maybeObject()) : awaitFailure<BackendQueryError>(q.object());
            QVERIFY(error);
            QCOMPARE(error->code(), QStringLiteral("PGRST116"));
            QVERIFY(!error->message().isEmpty());
            return;
        }
        if (maybe) {
            const std::optional<QJsonObject> got = await(q.maybeObject());
            QCOMPARE(got.has_value(), !expectedId.isEmpty());
            if (got)
                QCOMPARE(got->value("id").toString(), expectedId);
        } else {
            const QJsonObject got = await(q.object());
            QCOMPARE(got.value("id").toString(), expectedId);
            // This media type makes the server answer with a bare object and refuse any other
            // number of rows, so the check is not left to the client.
            QCOMPARE(lastRequest().header("accept"), QByteArray("application/vnd.pgrst.object+json"));
        }
    }

    // Writes return the written rows when asked, and every change reaches the change feed.
    void writesReturnRowsAndFeedChanges()
    {
        QList<standin::RowChange> changes;
        // The feed is listened to from here on, so the changes collected below come only from this
        // test's writes and not from init().
        auto *feed = standin::ChangeFeed::of(m_server);
        const auto c = connect(feed, &standin::ChangeFeed::changed, this,
                               [&changes](const standin::RowChange &change) { changes.append(change); });

        // Asking for columns after an insert is what switches the preference to
        // return=representation. The id and created_at are not sent and must come back generated.
        const QJsonObject inserted =
            await(m_client->from(kTable).insert(QJsonObject{{"name", "Новый"}, {"n", 3}}).select().object());
        QCOMPARE(lastRequest().method, QByteArray("POST"));
        QCOMPARE(lastRequest().header("prefer"), QByteArray("return=representation"));
        QCOMPARE(inserted.value("name").toString(), QStringLiteral("Новый"));
        const QString newId = inserted.value("id").toString();
        QVERIFY(!QUuid::fromString(newId).isNull());
        QVERIFY(QDateTime::fromString(inserted.value("created_at").toString(), Qt::ISODateWithMs).isValid());

        const QJsonValue minimal =
            await(m_client->from(kTable)
                      .insert(QJsonArray{QJsonObject{{"id", "e"}}, QJsonObject{{"id", "f"}, {"n", 9}}})
                      .value());
        // Without select() the server is told to send nothing back, and the value is null.
        QVERIFY(minimal.isNull());
        QCOMPARE(lastRequest().header("prefer"), QByteArray("return=minimal"));
        // The two rows have different keys, so the union of them is named in the columns
        // parameter, each quoted.
        QCOMPARE(lastRequest().queryValue("columns"), QStringLiteral("\"id\",\"n\""));

        const QJsonArray updated = await(
            m_client->from(kTable).update(QJsonObject{{"score", 100}}).eq("kind", "group").select("id,score").rows());
        QCOMPARE(lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(idsOf(updated), (QStringList{"c", "d"}));
        QCOMPARE(updated.first().toObject().value("score").toInt(), 100);

        const QJsonArray deleted =
            await(m_client->from(kTable).remove().in("id", QStringList{"e", "f"}).select("id").rows());
        QCOMPARE(lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(idsOf(deleted), (QStringList{"e", "f"}));
        // The generated id may sort anywhere among the letters, so the expected list is sorted in
        // the same way as idsOf does it.
        QStringList remaining{"a", "b", "c", "d", newId};
        remaining.sort();
        QCOMPARE(idsOf(m_rest->rows(kTable)), remaining);
        // The lambda holds a reference to a local list, while its context object lives on for the
        // later tests. Left connected, it would write into a list that is gone.
        disconnect(c);

        QStringList seen;
        for (const auto &ch : changes) {
            QCOMPARE(ch.table, kTable);
            QCOMPARE(ch.schema, QStringLiteral("public"));
            // A deleted row has its id in the old record; inserts and updates have it in the new
            // one.
            const QString id = (ch.type == QLatin1String("DELETE") ? ch.oldRecord : ch.record).value("id").toString();
            seen.append(ch.type + QLatin1Char(':') + id);
            if (ch.type == QLatin1String("UPDATE")) {
                QCOMPARE(ch.record.value("score").toInt(), 100);
                // The old record must be the state before the write: 7 for c and null for d, not
                // the 100 just stored.
                QVERIFY(ch.oldRecord.value("score") != QJsonValue(100));
            }
        }
        // One change per row, not per request, in the order of the writes and, within one write,
        // in the order of the rows.
        QCOMPARE(seen, (QStringList{"INSERT:" + newId, "INSERT:e", "INSERT:f", "UPDATE:c", "UPDATE:d", "DELETE:e",
                                    "DELETE:f"}));
    }

    // An equality's rows are found through the column's values; after a write of any kind, by
    // the table interface or by the procedures' own, the answers are those of the rows as they are.
    void equalitiesFollowWrites_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("directs");
        const auto add = [](const char *name, Write w, QStringList groups, QStringList directs) {
            QTest::newRow(name) << w << groups << directs;
        };
        add("insert",
            [](SupabaseClient &c, standin::RestModule &) {
                await(c.from(kTable).insert(QJsonObject{{"id", "e"}, {"kind", "group"}}).execute());
            },
            {"c", "d", "e"}, {"a", "b"});
        add("update moves a row to another value",
            [](SupabaseClient &c, standin::RestModule &) {
                await(c.from(kTable).update(QJsonObject{{"kind", "group"}}).eq("id", "a").execute());
            },
            {"a", "c", "d"}, {"b"});
        // Removing the first row shifts the positions of b, c and d, so a lookup that remembered
        // positions would now point at the wrong rows.
        add("delete moves the rows after it",
            [](SupabaseClient &c, standin::RestModule &) { await(c.from(kTable).remove().eq("id", "a").execute()); },
            {"c", "d"}, {"b"});
        // The conflict is on id, so the existing row b takes the new kind and no fifth row
        // appears.
        add("upsert merges into a row",
            [](SupabaseClient &c, standin::RestModule &) {
                await(c.from(kTable)
                          .upsert(QJsonObject{{"id", "b"}, {"kind", "group"}}, {QStringLiteral("id"), false})
                          .execute());
            },
            {"b", "c", "d"}, {"a"});
        add("insertRow",
            [](SupabaseClient &, standin::RestModule &r) {
                r.insertRow(kTable, QJsonObject{{"kind", "direct"}});
            },
            {"c", "d"}, {"<new>", "a", "b"});
        add("updateRows",
            [](SupabaseClient &, standin::RestModule &r) {
                r.updateRows(
                    kTable, [](const QJsonObject &row) { return row.value("id") == QJsonValue("c"); },
                    QJsonObject{{"kind", "direct"}});
            },
            {"d"}, {"a", "b", "c"});
        add("deleteRows",
            [](SupabaseClient &, standin::RestModule &r) {
                r.deleteRows(kTable, [](const QJsonObject &row) { return row.value("id") == QJsonValue("b"); });
            },
            {"c", "d"}, {"a"});
        add("setRows",
            [](SupabaseClient &, standin::RestModule &r) {
                r.setRows(kTable, QJsonArray{QJsonObject{{"id", "z"}, {"kind", "group"}}});
            },
            {"z"}, {});
    }

    void equalitiesFollowWrites()
    {
        QFETCH(Write, write);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, directs);
        // Asks through the client and a request. Demo ids have one letter; anything longer is
        // generated and cannot be predicted, so it is replaced by a fixed mark, which sorts before
        // the letters.
        const auto kindOf = [this](const char *kind) {
            QStringList ids;
            for (const QJsonValue &r : await(m_client->from(kTable).select("id").eq("kind", kind).rows())) {
                const QString id = r.toObject().value("id").toString();
                ids.append(id.size() == 1 ? id : QStringLiteral("<new>"));
            }
            ids.sort();
            return ids;
        };
        // Asks the same of the module directly, so both ways of looking up an equality are checked
        // against one expected list.
        const auto rowsOf = [this](const char *kind) {
            QStringList ids;
            for (const QJsonObject &r : m_rest->rowsWhere(kTable, QStringLiteral("kind"), QString::fromLatin1(kind))) {
                const QString id = r.value("id").toString();
                ids.append(id.size() == 1 ? id : QStringLiteral("<new>"));
            }
            ids.sort();
            return ids;
        };
        QCOMPARE(kindOf("group"), (QStringList{"c", "d"})); // the lookup is made before the write
        QCOMPARE(rowsOf("direct"), (QStringList{"a", "b"}));
        write(*m_client, *m_rest);
        // Both kinds are read again after the write, since a row that changes its kind has to
        // leave one group as well as join the other.
        QCOMPARE(kindOf("group"), groups);
        QCOMPARE(kindOf("direct"), directs);
        QCOMPARE(rowsOf("group"), groups);
        QCOMPARE(rowsOf("direct"), directs);
    }

    // Several rows with differing keys: every key any row has is written, as NULL where a row
    // lacks it (the generated created_at too), unless the request asks for the defaults.
    void bulkInsertWritesNullForMissingKeys()
    {
        m_rest->defineTable("notes", {});
        await(m_client->from("notes")
                  .insert(QJsonArray{QJsonObject{{"title", "a"}, {"created_at", "2026-01-01T00:00:00Z"}},
                                     QJsonObject{{"title", "b"}}})
                  .execute());
        QCOMPARE(lastRequest().queryValue("columns"), QStringLiteral("\"created_at\",\"title\""));
        const QJsonArray rows = m_rest->rows("notes");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toObject().value("created_at").toString(), QStringLiteral("2026-01-01T00:00:00Z"));
        // The second row did not name created_at, but the first did, so the column is written as
        // null for it and no time is generated.
        QVERIFY(rows.at(1).toObject().value("created_at").isNull());
        QVERIFY(!rows.at(1).toObject().value("id").toString().isEmpty()); // not named: generated

        // Written with a plain HTTP client so that the preference header and the columns can be
        // set by hand. With this status policy, error statuses come back as ordinary responses.
        const http::HttpClient raw(http::ClientOptions{{}, {}, http::StatusPolicy::Below600, {}});
        http::Request r;
        r.method = "POST";
        r.path = m_server->supabaseUrl() + QStringLiteral("/rest/v1/notes");
        r.query = {{QStringLiteral("columns"), QStringLiteral("title,created_at")}};
        r.headers = {{"apikey", "test-anon-key"}, {"Prefer", "missing=default"}};
        r.contentType = "application/json";
        r.body = R"([{"title":"c","created_at":"2026-01-02T00:00:00Z"},{"title":"d"}])";
        QCOMPARE(await(raw.send(r)).status, 201);
        // The first insert left rows 0 and 1 and this one added c at 2 and d at 3. Row d named no
        // created_at and now has a generated one, because the request asked for defaults.
        QVERIFY(!m_rest->rows("notes").at(3).toObject().value("created_at").toString().isEmpty());
    }

    // Upsert on a two-column conflict target, merging or ignoring duplicates; plain conflicts.
    void upsertAndConflicts()
    {
        // Rows are identified by the pair of channel and user. Generating ids is turned off, so
        // the rows hold only what is written.
        standin::RestModule::TableOptions members;
        members.uniqueKeys = {QStringList{"channel_id", "user_id"}};
        members.generateId = false;
        m_rest->defineTable("members", members);
        m_rest->setRows("members",
                        QJsonArray{QJsonObject{{"channel_id", "ch1"}, {"user_id", "u1"}, {"role", "owner"}}});

        // The pair ch1 and u1 exists already, so that row is skipped: it is missing from the
        // answer and keeps the role owner. Only u2 is inserted and returned.
        const QJsonArray ignored =
            await(m_client->from("members")
                      .upsert(QJsonArray{QJsonObject{{"channel_id", "ch1"}, {"user_id", "u1"}, {"role", "member"}},
                                         QJsonObject{{"channel_id", "ch1"}, {"user_id", "u2"}, {"role", "member"}}},
                              {QStringLiteral("channel_id, user_id"), true})
                      .select("user_id,role")
                      .rows());
        // The target was given with a blank after the comma and is sent without it.
        QCOMPARE(lastRequest().queryValue("on_conflict"), QStringLiteral("channel_id,user_id"));
        QVERIFY(lastRequest().header("prefer").contains("resolution=ignore-duplicates"));
        QCOMPARE(ignored.size(), 1);
        QCOMPARE(ignored.first().toObject().value("user_id").toString(), QStringLiteral("u2"));
        QCOMPARE(m_rest->rows("members").first().toObject().value("role").toString(), QStringLiteral("owner"));

        const QJsonObject merged =
            await(m_client->from("members")
                      .upsert(QJsonObject{{"channel_id", "ch1"}, {"user_id", "u1"}, {"role", "admin"}},
                              {QStringLiteral("channel_id,user_id"), false})
                      .select()
                      .object());
        QVERIFY(lastRequest().header("prefer").contains("resolution=merge-duplicates"));
        QCOMPARE(merged.value("role").toString(), QStringLiteral("admin"));
        // The merge overwrote the role in place; the count stays at the two rows of the previous
        // step.
        QCOMPARE(m_rest->rows("members").size(), 2);

        // The channel alone is not a unique key of this table, only the pair is, so the database
        // refuses it as a conflict target.
        const auto wrongTarget = awaitFailure<BackendQueryError>(
            m_client->from("members")
                .upsert(QJsonObject{{"channel_id", "x"}}, {QStringLiteral("channel_id"), false})
                .value());
        QVERIFY(wrongTarget);
        QCOMPARE(wrongTarget->code(), QStringLiteral("42P10"));

        // A plain insert has no conflict handling, so the pair stored by the first upsert now
        // collides. The details name the columns and values, which lets a caller see which key it
        // was.
        const auto duplicate = awaitFailure<BackendQueryError>(
            m_client->from("members").insert(QJsonObject{{"channel_id", "ch1"}, {"user_id", "u2"}}).value());
        QVERIFY(duplicate);
        QCOMPARE(duplicate->code(), QStringLiteral("23505"));
        QCOMPARE(duplicate->status(), 409);
        QVERIFY(duplicate->message().contains(QLatin1String("duplicate key")));
        QVERIFY(duplicate->details().contains(QLatin1String("(channel_id, user_id)=(ch1, u2)")));

        // One object asked for, two rows hit: refused, and nothing is written.
        const auto twoRows = awaitFailure<BackendQueryError>(
            m_client->from(kTable).update(QJsonObject{{"score", 1}}).eq("kind", "direct").select().object());
        QVERIFY(twoRows);
        QCOMPARE(twoRows->code(), QStringLiteral("PGRST116"));
        // Rows a and b both matched, and neither may hold the new score: the refusal has to undo
        // the write, not just hide its answer.
        for (const QJsonValue &r : m_rest->rows(kTable))
            QVERIFY(r.toObject().value("score") != QJsonValue(1));
    }

    // Procedures take named arguments and the caller; their errors keep code, message, details, hint.
    void procedures()
    {
        // Sends back what it was given, so the test can see both the arguments and the caller as
        // the procedure saw them.
        m_rest->registerProcedure("echo_args", [](const QJsonObject &args, const QString &caller) {
            return standin::Answer::json(QJsonObject{{"args", args}, {"caller", caller}});
        });
        m_rest->registerProcedure("count_unread",
                                  [](const QJsonObject &, const QString &) { return standin::Answer::json(7); });
        m_rest->registerProcedure("refuse", [](const QJsonObject &, const QString &) {
            return standin::RestModule::errorAnswer(400, "P0001", "member_add_failed", "the channel is closed",
                                                    "ask the owner");
        });

        const QJsonValue echo =
            await(m_client->rpc("echo_args", QJsonObject{{"p_channel_id", "ch+1"}, {"p_user_id", "u1"}}).value());
        QCOMPARE(lastRequest().method, QByteArray("POST"));
        QCOMPARE(lastRequest().decodedPath(), QStringLiteral("/supabase/rest/v1/rpc/echo_args"));
        // Arguments travel in the JSON body, not in the query, so the plus needs no escaping.
        QCOMPARE(lastRequest().json().toObject().value("p_channel_id").toString(), QStringLiteral("ch+1"));
        QCOMPARE(echo.toObject().value("args").toObject().value("p_user_id").toString(), QStringLiteral("u1"));
        // Nobody is signed in yet, so the caller is empty even though the anon key went along as
        // the bearer.
        QCOMPARE(echo.toObject().value("caller").toString(), QString());

        // A procedure may answer with a bare number; value() hands it on without wanting an object
        // or a list.
        QCOMPARE(await(m_client->rpc("count_unread").value()).toInt(), 7);

        const auto refused = awaitFailure<BackendQueryError>(m_client->rpc("refuse").value());
        QVERIFY(refused);
        QCOMPARE(refused->code(), QStringLiteral("P0001"));
        QCOMPARE(refused->message(), QStringLiteral("member_add_failed"));
        QCOMPARE(refused->details(), QStringLiteral("the channel is closed"));
        QCOMPARE(refused->hint(), QStringLiteral("ask the owner"));
        QCOMPARE(refused->status(), 400);
        QVERIFY(refused->text().contains(QLatin1String("member_add_failed")));

        // A procedure that is not registered gives its own code and a 404, and the text names it,
        // so it can be told apart from one that ran and refused.
        const auto missing = awaitFailure<BackendQueryError>(
            m_client->rpc("chat_list_archived_channels", QJsonObject{{"p_limit", 5}}).value());
        QVERIFY(missing);
        QCOMPARE(missing->code(), QStringLiteral("PGRST202"));
        QCOMPARE(missing->status(), 404);
        QVERIFY(missing->text().contains(QLatin1String("chat_list_archived_channels")));

        // The signed-in caller reaches the procedure.
        Session s;
        s.accessToken = tokenFor(QStringLiteral("5e0c1a00-0000-4000-8000-000000000002"));
        s.user.id = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
        await(m_client->setSession(s, AuthChangeEvent::SignedIn));
        const QJsonValue mine = await(m_client->rpc("echo_args").value());
        // The test passes no arguments, so the id reaches the procedure through the session's
        // bearer token.
        QCOMPARE(mine.toObject().value("caller").toString(), s.user.id);
    }

    void unknownTable()
    {
        const auto error = awaitFailure<BackendQueryError>(m_client->from("no_such_table").select().rows());
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("PGRST205"));
        QCOMPARE(error->status(), 404);
        QVERIFY(error->message().contains(QLatin1String("no_such_table")));
    }

    // Answers that are not JSON, error pages and dead ends: each a clean typed error.
    void badAnswers()
    {
        // The status stays 200 while the body is damaged, so the error has to come from parsing;
        // it still reports the status that was received.
        standin::Fault cut;
        cut.pathPrefix = QStringLiteral("/supabase/rest/v1/items");
        cut.malformedJson = true;
        m_server->setFault(cut);
        const auto broken = awaitFailure<BackendQueryError>(m_client->from(kTable).select().rows());
        QVERIFY(broken);
        QCOMPARE(broken->status(), 200);
        QVERIFY(broken->message().contains(QLatin1String("not valid JSON")));
        // A fault stays in force until it is cleared, and the next one is set for the same path.
        m_server->clearFaults();

        standin::Fault page;
        page.pathPrefix = QStringLiteral("/supabase/rest/v1/items");
        page.status = 502;
        page.body = QByteArray("<html><body>Bad gateway</body></html>");
        m_server->setFault(page);
        const auto gateway = awaitFailure<BackendQueryError>(m_client->from(kTable).select().rows());
        QVERIFY(gateway);
        QCOMPARE(gateway->status(), 502);
        // An HTML page carries no database code, so the HTTP status written as text takes its
        // place.
        QCOMPARE(gateway->code(), QStringLiteral("502"));
        m_server->clearFaults();

        standin::Fault hang;
        hang.pathPrefix = QStringLiteral("/supabase/rest/v1/items");
        hang.hang = true;
        m_server->setFault(hang);
        // The request is accepted but not answered. The short limit applies to this query alone,
        // and the failure is a TransportError because no answer arrived that could be judged.
        const auto slow = awaitFailure<TransportError>(m_client->from(kTable).select().timeout(300ms).rows());
        QVERIFY(slow);
        QCOMPARE(slow->kind(), TransportError::Kind::ReceiveTimeout);
        m_server->clearFaults();

        // Takes a free port from the system and gives it back at once, so that nothing listens
        // there and the connection is refused straight away.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        SupabaseClient nowhere(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("k"), {},
                               std::make_shared<MemorySessionStorage>());
        const auto refused = awaitFailure<TransportError>(nowhere.from(kTable).select().rows());
        QVERIFY(refused);
        QCOMPARE(refused->kind(), TransportError::Kind::ConnectionError);
    }

    // The stand-in asks for the apikey like the real gateway.
    void standinWantsApiKey()
    {
        // No apikey is sent on purpose. The status policy lets the 401 come back as a response
        // that can be read.
        http::HttpClient client({m_server->baseUrl(), {}, http::StatusPolicy::Below600, {}});
        const http::Response r = await(client.get(QStringLiteral("/supabase/rest/v1/items")));
        QCOMPARE(r.status, 401);
        QVERIFY(r.json().toObject().value("message").toString().contains(QLatin1String("API key")));
    }

    // A bearer the services refuse, answered as PostgREST and the storage answer it: PostgREST
    // 401 with PGRST303 for claims that fail (expired) and PGRST301 for a token it cannot verify,
    // the reason in WWW-Authenticate; the storage HTTP 400 with the status it means in the body.
    void refusedBearer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString rest = QStringLiteral("/supabase/rest/v1/") + kTable;
        const QString storage = QStringLiteral("/supabase/storage/v1/object/avatars/u1/a.png");
        // A negative lifetime makes a token that is properly signed but already past its end, so
        // only the claims check can refuse it.
        const QString expired =
            standin::issueAccessToken(QStringLiteral("user-1"), QString(), std::chrono::seconds(-5));
        // Cutting two characters off the end shortens the signature and leaves the header, the
        // claims and the three-part form as they were.
        QString tampered = tokenFor(QStringLiteral("user-1"));
        tampered.chop(2);
        QTest::newRow("table, expired") << rest << expired << 401 << "PGRST303"
                                        << "JWT expired";
        QTest::newRow("table, bad signature") << rest << tampered << 401 << "PGRST301"
                                              << "JWT cryptographic operation failed";
        QTest::newRow("table, not a JWT") << rest << "abc.def" << 401 << "PGRST301"
                                          << "Expected 3 parts in JWT; got 2";
        // The status column is the HTTP status of the answer and the code column is what its body
        // says: for the storage that is 400 outside and 403 inside.
        QTest::newRow("storage, expired") << storage << expired << 400 << "403"
                                          << "\"exp\" claim timestamp check failed";
        QTest::newRow("storage, bad signature") << storage << tampered << 400 << "403"
                                                << "signature verification failed";
    }
    void refusedBearer()
    {
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        http::HttpClient client({m_server->baseUrl(), {}, http::StatusPolicy::Below600, {}});
        http::Request r;
        // The storage is tried with an upload and the table with a read; both have to be refused
        // because of the token alone.
        r.method = path.contains(QLatin1String("storage")) ? "POST" : "GET";
        r.path = path;
        r.body = "x";
        r.contentType = "image/png";
        // Without the apikey the table request would get a 401 for that reason, and the bearer
        // would not be what is tested.
        r.headers.append(http::Header{"apikey", "test-anon-key"});
        r.bearerToken = token;
        const http::Response answer = await(client.send(r));
        QCOMPARE(answer.status, status);
        const QJsonObject body = answer.json().toObject();
        QCOMPARE(body.value(QStringLiteral("message")).toString(), message);
        // The status tells the two services apart, because only PostgREST answers 401 here. Each
        // has its own names for the fields of the body.
        if (status == 401) {
            QCOMPARE(body.value(QStringLiteral("code")).toString(), code);
            QVERIFY(body.value(QStringLiteral("details")).isNull());
            QCOMPARE(answer.header("www-authenticate"),
                     "Bearer error=\"invalid_token\", error_description=\"" + message.toUtf8() + '"');
        } else {
            QCOMPARE(body.value(QStringLiteral("statusCode")).toString(), code);
            QCOMPARE(body.value(QStringLiteral("error")).toString(), QStringLiteral("Unauthorized"));
        }
    }

    // A bad filter or value is the database's error, not an empty result.
    void badFilters_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QString>("code");
        // The request is well formed, but "many" is no number, so the database reports it; the two
        // rows below fail earlier, when the filter itself is read.
        QTest::newRow("number column, text value") << Build([](PostgrestQuery &q) { q.gt("n", "many"); }) << "22P02";
        QTest::newRow("unknown operator") << Build([](PostgrestQuery &q) { q.filter("n", "near", 3); }) << "PGRST100";
        // A lone column name has neither an operator nor a value, so it is not a condition.
        QTest::newRow("broken logic tree")
            << Build([](PostgrestQuery &q) { q.orFilter(QStringLiteral("n")); }) << "PGRST100";
    }

    void badFilters()
    {
        QFETCH(Build, build);
        QFETCH(QString, code);
        PostgrestQuery q = m_client->from(kTable).select();
        build(q);
        const auto error = awaitFailure<BackendQueryError>(q.rows());
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->status(), 400);
    }
};

VERTA_TEST_CLASS(TstPostgrest)
#include "tst_postgrest.moc"
