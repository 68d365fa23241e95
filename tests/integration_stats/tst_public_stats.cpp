#include <QtTest>

#include "await_task.h"
#include "config/build_settings.h"
#include "core/network/network_providers.h"
#include "features/stats/data/public_stats_repository.h"
#include "platform/state/provider_container.h"
#include "site_api_module.h"
#include "standin_server.h"
#include "container_scope.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>

using namespace verta;
using namespace verta::stats;
using namespace std::chrono_literals;
using testing::await;

// Lets QTest carry this type in a data table through addColumn and QFETCH. It must stand at global
// scope and ahead of the first use.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Kept short for the hanging row: about 1 s in all against a bound of 2500 ms.
const PublicStatsTimeouts kShort{500ms, 500ms};

// A table cell must have exactly the type of its column, so a bare std::nullopt cannot be streamed
// into a row.
std::optional<qint64> none()
{
    return std::nullopt;
}
// Wraps the number for the same reason: a plain 42 would be an int and not match the column.
std::optional<qint64> some(qint64 v)
{
    return v;
}

// Compares the counters as the texts a user sees, in a fixed order: users, applications, news
// views. A counter without a value comes out as a dash.
QStringList shown(const PublicStats &s)
{
    return {formatPublicStatsCounter(s.registeredUsers), formatPublicStatsCounter(s.eventApplications),
            formatPublicStatsCounter(s.newsViews)};
}

} // namespace

class TstPublicStats : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;

    PublicStatsRepository repository(const QString &base) const { return PublicStatsRepository(base, kShort); }

    // Sets the fault for the statistics path only. A body of std::nullopt means that none is
    // prescribed, which is different from a present but empty one.
    void answerWith(int status, std::optional<QByteArray> body, bool hang = false, bool malformed = false)
    {
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/public/stats");
        f.status = status;
        f.body = std::move(body);
        f.hang = hang;
        f.malformedJson = malformed;
        m_server->setFault(f);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    void init() { m_server->reset(); }

    void readsTheCountersWithoutToken()
    {
        // The three extra slashes must vanish: the path compared below has a single one in front.
        const PublicStats stats = await(repository(m_server->baseUrl() + "///").fetch());
        QCOMPARE(shown(stats), (QStringList{"1287", "342", "15890"}));
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().path, QStringLiteral("/api/public/stats"));
        // The counters are public, so the request must carry no token.
        QVERIFY(requests.first().header("authorization").isEmpty());
    }

    // Whatever goes wrong, the answer is the empty value, within the time-outs.
    void everyFailureGivesTheEmptyValue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("special"); // "hang", "malformed", "refused"
        QTest::addColumn<QStringList>("expected");
        const QStringList dashes{"—", "—", "—"};
        // A complete, valid body: in the rows that use it with another status, the dashes can come
        // from the status alone.
        const QByteArray full = R"({"registered_users": 1, "event_applications": 2, "news_views": 3})";
        // Each counter is judged by itself: the text "15" gives 15, 3.9 is cut to 3, and null
        // gives a dash without spoiling the other two.
        QTest::newRow("the documented mix")
            << 200 << QByteArray(R"({"registered_users": "15", "event_applications": 3.9, "news_views": null})") << ""
            << QStringList{"15", "3", "—"};
        QTest::newRow("404") << 404 << full << "" << dashes;
        QTest::newRow("500") << 500 << full << "" << dashes;
        // Success means exactly 200; other 2xx answers are not read even with a good body.
        QTest::newRow("201 is not 200") << 201 << full << "" << dashes;
        QTest::newRow("302") << 302 << full << "" << dashes;
        QTest::newRow("200 without body") << 200 << QByteArray() << "" << dashes;
        QTest::newRow("200 with a list") << 200 << QByteArray("[1, 2, 3]") << "" << dashes;
        QTest::newRow("200 with text") << 200 << QByteArray("registered_users=5") << "" << dashes;
        QTest::newRow("200 malformed JSON") << 0 << QByteArray() << "malformed" << dashes;
        // A proper object that has none of the expected keys also ends as three dashes.
        QTest::newRow("200 with other keys") << 200 << QByteArray(R"({"users": 5})") << "" << dashes;
        QTest::newRow("hang") << 0 << QByteArray() << "hang" << dashes;
        QTest::newRow("connection refused") << 0 << QByteArray() << "refused" << dashes;
    }
    void everyFailureGivesTheEmptyValue()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, special);
        QFETCH(QStringList, expected);
        QString base = m_server->baseUrl();
        if (special == QLatin1String("refused")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
            closed.close();
        } else {
            // Status 0 marks the rows where a flag decides, and they pass no body. With status 200
            // an empty QByteArray is still passed on as a body, which makes the "200 without body"
            // row.
            answerWith(status, status ? std::optional<QByteArray>(body) : std::nullopt, special == "hang",
                       special == "malformed");
        }
        QElapsedTimer clock;
        clock.start();
        // A fetch that threw would fail the test here, so every row also shows that errors are
        // turned into a value.
        const PublicStats stats = await(repository(base).fetch(), 5s);
        QVERIFY(clock.elapsed() < 2500);
        QCOMPARE(shown(stats), expected);
    }

    // The value column holds JSON source, so texts carry their own quotes inside the raw string.
    // Numbers and texts follow different rules: a fraction is cut as a number but refused as a
    // text.
    void intOrNull_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<qint64>>("number");
        QTest::newRow("absent") << "" << none();
        QTest::newRow("null") << "null" << none();
        QTest::newRow("integer") << "42" << some(42);
        // This is 2^53 + 1, which a double cannot hold: a detour through one would give
        // 9007199254740992.
        QTest::newRow("large integer") << "9007199254740993" << some(9007199254740993LL);
        // Cut towards zero, so -3 and not -4.
        QTest::newRow("negative fraction") << "-3.9" << some(-3);
        QTest::newRow("fraction") << "3.9" << some(3);
        // A finite number far outside the qint64 range must give no value, since converting it
        // directly would be undefined behaviour.
        QTest::newRow("huge real") << "1e300" << none();
        // Blanks around the digits are trimmed; a blank between digits, as in "1 2" below, is not
        // accepted.
        QTest::newRow("text") << R"(" 15 ")" << some(15);
        QTest::newRow("signed text") << R"("+7")" << some(7);
        QTest::newRow("negative text") << R"("-7")" << some(-7);
        // Hex is read after the 0x prefix: 1 * 16 + 15 = 31. The next row adds a sign and a
        // capital X.
        QTest::newRow("hex text") << R"("0x1F")" << some(31);
        QTest::newRow("negative hex text") << R"("-0X1f")" << some(-31);
        QTest::newRow("fraction text") << R"("3.9")" << none();
        QTest::newRow("words") << R"("много")" << none();
        QTest::newRow("empty text") << R"("")" << none();
        QTest::newRow("hex without digits") << R"("0x")" << none();
        QTest::newRow("inner blank") << R"("1 2")" << none();
        // Only ASCII digits count, although these are decimal digits in Unicode too.
        QTest::newRow("other digits") << R"("١٢")" << none();
        // Twenty digits exceed the qint64 maximum of 9223372036854775807; the result is no value,
        // not a clamped or wrapped one.
        QTest::newRow("overflow") << R"("99999999999999999999")" << none();
        QTest::newRow("boolean") << "true" << none();
        QTest::newRow("list") << "[1]" << none();
        QTest::newRow("object") << R"({"n": 1})" << none();
    }
    void intOrNull()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<qint64>, number);
        // Undefined is what QJsonObject returns for a missing key, so the "absent" row stands for
        // a counter left out of the answer.
        QJsonValue v = QJsonValue::Undefined;
        // The value is wrapped in an array because a JSON document is parsed here from an array or
        // object: 42 becomes [42], and element 0 is the value again. The "list" row becomes [[1]]
        // and yields [1].
        if (!value.isEmpty())
            v = QJsonDocument::fromJson(("[" + value + "]").toUtf8()).array().at(0);
        QCOMPARE(PublicStatsRepository::_intOrNull(v), number);
    }

    // The statistics are read once per run of the container; no site API, no request.
    void providerReadsOnce()
    {
        config::BuildSettings settings = config::BuildSettings::compiled();
        // The added slash must be gone from the base address compared below.
        settings.brakmoorWebBaseUrl = m_server->baseUrl() + "/";
        testing::SettingsScope settingsScope(settings);
        state::ProviderContainer &c = settingsScope.container();
        QVERIFY(c.read(publicStatsRepositoryProvider));
        QCOMPARE(c.read(publicStatsRepositoryProvider)->client().baseUrl(), m_server->baseUrl());
        // The time-outs of the application, which differ from kShort: 15 s to connect and 20 s to
        // receive.
        QCOMPARE(c.read(publicStatsRepositoryProvider)->client().http().options().timeouts.connect, 15000ms);
        QCOMPARE(c.read(publicStatsRepositoryProvider)->client().http().options().timeouts.receive, 20000ms);
        // This first read sends the one request. The server's numbers are changed afterwards, so a
        // second request would show 1 in place of 1287.
        QCOMPARE(shown(await(c.readFuture(publicStatsProvider))), (QStringList{"1287", "342", "15890"}));

        // The drawer closed and opened again: the same values, no new request.
        static_cast<standin::SiteApiModule *>(m_server->moduleAt("/api"))
            ->setPublicStats(QJsonObject{{"registered_users", 1}});
        QTest::qWait(50); // a while in which nothing may be asked again
        QCOMPARE(shown(await(c.readFuture(publicStatsProvider))), (QStringList{"1287", "342", "15890"}));
        // Equal values alone would not rule out a repeated request, so the requests are counted
        // too.
        QCOMPARE(m_server->requests("GET", "/api/public/stats").size(), 1);
    }

    // Both address settings are overwritten, so that no compiled-in address can take effect. The
    // repository is then null, yet the statistics provider still completes with the empty value
    // instead of an error.
    void noSiteApiNoRequest()
    {
        config::BuildSettings settings = config::BuildSettings::compiled();
        settings.brakmoorWebBaseUrl = " ";
        settings.siteApiFallbackUrl = "";
        testing::SettingsScope settingsScope(settings);
        state::ProviderContainer &c = settingsScope.container();
        QVERIFY(!c.read(publicStatsRepositoryProvider));
        const PublicStats stats = await(c.readFuture(publicStatsProvider));
        QVERIFY(stats.isEmpty());
        QCOMPARE(shown(stats), (QStringList{"—", "—", "—"}));
        QVERIFY(m_server->requests().isEmpty());
    }
};

// The moc output follows the class because a Q_OBJECT class defined in a .cpp needs it in the same
// translation unit.
VERTA_TEST_CLASS(TstPublicStats)
#include "tst_public_stats.moc"
