#include <QtTest>

#include "await_task.h"
#include "features/shop/data/shop_api_client.h"
#include "platform/errors/errors.h"
#include "shop_fixture.h"
#include "shop_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::shop;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;

namespace {
// Expected for list answers with status 200 or 201 that the client cannot use: a list as the body,
// JSON cut off, or 201 in place of 200. For 401, 404 and 500 the message names the status instead.
const QString kUnreadable = QStringLiteral("Ошибка магазина: не удалось прочитать ответ сервера. Повторите позже.");

// A row without a text id adds an empty string, so the lengths stay equal and a missing id shows
// as a mismatch.
QStringList ids(const QList<ShopRow> &rows)
{
    QStringList out;
    for (const ShopRow &r : rows)
        out.append(r.value(QStringLiteral("id")).toString());
    return out;
}

QStringList idsOf(const QJsonArray &rows)
{
    QStringList out;
    for (const QJsonValue &r : rows)
        out.append(r.toObject().value(QStringLiteral("id")).toString());
    return out;
}

} // namespace

// The shop API client against the stand-in's shop: the three lists and posting a listing, with
// the token check, the judging of every answer and the time-outs.
class TstShopApiClient : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    standin::ShopModule *m_shop = nullptr;

    ShopApiClient client(ShopApiTimeouts timeouts = {}) const
    {
        return ShopApiClient(m_server->baseUrl() + "/", timeouts);
    }
    QString maria() const { return testing::memberToken(testing::kShopMaria); }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
        m_shop = standin::ShopModule::of(*m_server);
        QVERIFY(m_shop);
    }
    // Listings made by one test would otherwise count towards the limit of three in the next.
    void init() { m_server->reset(); }

    // Each list reads its path with the member's trimmed token and gives the server's rows in
    // order; the flea market holds the published listings and the member's own drafts.
    void listsReadTheirPaths_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("expected");
        // Qt Test calls this data function after initTestCase() but before init() of its first
        // row, so m_shop is set when the expected ids are read from it.
        QTest::newRow("rental") << "rental"
                                << "/api/shop/v1/rental" << testing::kShopMaria << idsOf(m_shop->rental());
        QTest::newRow("offers") << "offers"
                                << "/api/shop/v1/special-offers" << testing::kShopMaria
                                << idsOf(m_shop->specialOffers());
        QTest::newRow("flea, another member's draft hidden")
            << "flea"
            << "/api/shop/v1/flea" << testing::kShopMaria << QStringList{"flea-2", "flea-1"};
        // flea-3 is this member's draft; it comes first for the owner and is left out for the
        // member in the row above.
        QTest::newRow("flea, own draft shown")
            << "flea"
            << "/api/shop/v1/flea" << testing::kShopDmitry << QStringList{"flea-3", "flea-2", "flea-1"};
    }
    void listsReadTheirPaths()
    {
        QFETCH(QString, list);
        QFETCH(QString, path);
        QFETCH(QString, member);
        QFETCH(QStringList, expected);
        // An empty expectation would match an empty answer and prove nothing.
        QVERIFY(!expected.isEmpty());
        const QString token = testing::memberToken(member);
        const ShopApiClient c = client();
        const QString padded = QStringLiteral("  ") + token + QStringLiteral(" \n");
        const QList<ShopRow> rows = list == "rental"   ? await(c.listRental(padded))
                                    : list == "offers" ? await(c.listSpecialOffers(padded))
                                                       : await(c.listFlea(padded));
        QCOMPARE(ids(rows), expected);
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().decodedPath(), path);
        QCOMPARE(requests.first().header("authorization"), ("Bearer " + token).toUtf8());
    }

    // A row keeps every key the server sent (the pictures as absolute addresses of the host).
    void rowsKeepTheServerKeys()
    {
        const QList<ShopRow> offers = await(client().listSpecialOffers(maria()));
        const ShopRow first = offers.first();
        QCOMPARE(first.value("title").toString(), m_shop->specialOffers().first().toObject().value("title").toString());
        // Text and numbers keep their JSON types; the price is not turned into a string on the
        // way.
        QVERIFY(first.value("offer_starts_at").isString());
        QVERIFY(first.value("price").isDouble());
        const QString image = first.value("image_urls").toArray().first().toString();
        QCOMPARE(image, m_server->baseUrl() + "/api/shop/v1/images/offer-atv.png");
    }

    // A blank token stops every operation before anything is sent.
    void blankTokenIsRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral(" \t ");
    }
    void blankTokenIsRefusedBeforeSending()
    {
        QFETCH(QString, token);
        const ShopApiClient c = client();
        // The operations return different types, so each is wrapped to return Task<void> and all
        // four can share one list. A call starts when the loop invokes it, one after the other.
        const QList<std::function<QCoro::Task<void>()>> calls{
            [&] {
                // The inner lambda captures nothing and takes the client and token by value.
                // Parameters are copied into the coroutine's frame, while captures would live in
                // the temporary lambda object, gone once the return is done, and a resumed
                // coroutine would read storage that no longer exists.
                return [](ShopApiClient c, QString t) -> QCoro::Task<void> {
                    auto p = c.listRental(t);
                    co_await std::move(p);
                }(c, token);
            },
            [&] {
                return [](ShopApiClient c, QString t) -> QCoro::Task<void> {
                    auto p = c.listSpecialOffers(t);
                    co_await std::move(p);
                }(c, token);
            },
            [&] {
                return [](ShopApiClient c, QString t) -> QCoro::Task<void> {
                    auto p = c.listFlea(t);
                    co_await std::move(p);
                }(c, token);
            },
            [&] {
                return [](ShopApiClient c, QString t) -> QCoro::Task<void> {
                    // The other arguments are filled in, so the blank token is what the refusal is
                    // about.
                    auto p = c.createFleaListing(t, "x", "y", true, 1);
                    co_await std::move(p);
                }(c, token);
            },
        };
        for (const auto &call : calls) {
            const auto failure = awaitFailure<AppException>(call());
            QVERIFY(failure);
            QCOMPARE(failure->message(), QStringLiteral("Нет access token Supabase."));
        }
        QCOMPARE(m_server->requests().size(), 0);
    }

    // How a list answer is judged.
    void listAnswersAreJudged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("error"); // empty: the rows below
        QTest::addColumn<QStringList>("rows");
        // An object without a usable data list is read as no rows, not as an error; the body
        // itself must still be an object.
        QTest::newRow("data not a list: empty")
            << 200 << QByteArray(R"({"data": {"id": "x"}})") << false << "" << QStringList{};
        QTest::newRow("no data: empty") << 200 << QByteArray(R"({"items": []})") << false << "" << QStringList{};
        QTest::newRow("data list") << 200 << QByteArray(R"({"data": [{"id": "a"}, {"id": "b"}]})") << false << ""
                                   << QStringList{"a", "b"};
        QTest::newRow("200 with a list body")
            << 200 << QByteArray(R"([{"id": "a"}])") << false << kUnreadable << QStringList{};
        // The same body as the data list row, so the cut alone makes the difference.
        QTest::newRow("200 cut off") << 200 << QByteArray(R"({"data": [{"id": "a"}, {"id": "b"}]})") << true
                                     << kUnreadable << QStringList{};
        QTest::newRow("201 is not 200") << 201 << QByteArray(R"({"data": []})") << false << kUnreadable
                                        << QStringList{};
        QTest::newRow("500") << 500 << QByteArray(R"({"error": "boom"})") << false << "Ошибка магазина: HTTP 500"
                             << QStringList{};
        QTest::newRow("404") << 404 << QByteArray() << false << "Ошибка магазина: HTTP 404" << QStringList{};
    }
    void listAnswersAreJudged()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, malformed);
        QFETCH(QString, error);
        QFETCH(QStringList, rows);
        testing::scriptAnswer(*m_server, "/api/shop/v1/rental", status, body, false, malformed);
        if (error.isEmpty()) {
            QCOMPARE(ids(await(client().listRental(maria()))), rows);
            return;
        }
        const auto failure = awaitFailure<AppException>(client().listRental(maria()));
        QVERIFY(failure);
        QCOMPARE(failure->message(), error);
    }

    // The server refuses a token it did not issue: the list reports the status.
    void refusedTokenGivesTheStatus()
    {
        const auto failure = awaitFailure<AppException>(client().listFlea(QStringLiteral("not-a-token")));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Ошибка магазина: HTTP 401"));
    }

    // An element of the list that is no object fails the read.
    void nonObjectElementFailsTheRead()
    {
        // Stricter than a data value of the wrong type, which gives no rows: one bad element fails
        // the call with StateError, and the good row before it is lost.
        testing::scriptAnswer(*m_server, "/api/shop/v1/special-offers", 200,
                              QByteArray(R"({"data": [{"id": "a"}, 5]})"));
        QVERIFY(awaitFailure<StateError>(client().listSpecialOffers(maria())));
    }

    // The listing's body, its keys in order, and the row the server created.
    void createsAListing_data()
    {
        QTest::addColumn<bool>("publish");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("status");
        QTest::newRow("published") << true << 1500.5 << "published";
        QTest::newRow("draft") << false << 0.0 << "draft";
    }
    void createsAListing()
    {
        QFETCH(bool, publish);
        QFETCH(double, price);
        QFETCH(QString, status);
        // Blanks at both ends show that the title, unlike the token, is not trimmed by the client.
        const QString title = QStringLiteral("  Лебёдка «Тест»  ");
        const ShopRow row = await(client().createFleaListing(maria(), title, "Описание\nв две строки", publish, price));
        QCOMPARE(row.value("title").toString(), title); // sent as typed
        QCOMPARE(row.value("status").toString(), status);
        QCOMPARE(row.value("price").toDouble(), price);

        const auto posts = m_server->requests("POST", "/api/shop/v1/flea");
        QCOMPARE(posts.size(), 1);
        // The key order is checked on the raw bytes, because a parsed QJsonObject sorts its keys
        // and would hide it.
        const QByteArray body = posts.first().body;
        // photo_urls is matched with its empty list, so the search also pins compact JSON and that
        // the key is sent when there are no photos.
        const QList<QByteArray> order{"\"title\"", "\"description\"", "\"price\"", "\"photo_urls\":[]", "\"status\""};
        qsizetype at = -1;
        for (const QByteArray &key : order) {
            const qsizetype next = body.indexOf(key);
            // indexOf() gives -1 for a missing key, which is not above even the starting -1, so
            // absent and misplaced keys fail alike. The body is printed on failure.
            QVERIFY2(next > at, body.constData());
            at = next;
        }
        QCOMPARE(posts.first().header("content-type"), QByteArray("application/json"));
        const QJsonObject sent = QJsonDocument::fromJson(body).object();
        // Holds for the draft as well: a price of 0 is sent as a number, not left out.
        QVERIFY(sent.value("price").isDouble());
        QCOMPARE(sent.value("description").toString(), QStringLiteral("Описание\nв две строки"));

        // The member sees the new listing first in the flea market.
        QCOMPARE(ids(await(client().listFlea(maria()))).first(), row.value("id").toString());
    }

    // Three listings per member (drafts count); an administrator has no limit.
    void theLimitOfThreeListings()
    {
        const ShopApiClient c = client();
        // Lots 0 and 2 are published and lot 1 is a draft. The fourth is refused after two
        // published ones, so the draft must have counted.
        for (int i = 0; i < 3; ++i)
            await(c.createFleaListing(maria(), QStringLiteral("Лот %1").arg(i), QString(), i % 2 == 0, i));
        const auto refused = awaitFailure<AppException>(c.createFleaListing(maria(), "Четвёртый", "", true, 1));
        QVERIFY(refused);
        QCOMPARE(refused->message(), QStringLiteral("Лимит 3 объявления на барахолке."));

        const QString admin = testing::memberToken(testing::kShopAlexey);
        for (int i = 0; i < 4; ++i)
            await(c.createFleaListing(admin, QStringLiteral("Лот админа %1").arg(i), QString(), true, 10));
    }

    // How the answer to a new listing is judged.
    void createAnswersAreJudged_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // Two messages are told apart: a 201 whose body is an object without a data object is an
        // empty answer, while a body that is no object names the status, even 201.
        QTest::newRow("201 without data") << 201 << QByteArray(R"({"ok": true})") << "Пустой ответ сервера.";
        QTest::newRow("201 with data not an object")
            << 201 << QByteArray(R"({"data": [1]})") << "Пустой ответ сервера.";
        QTest::newRow("201 not an object")
            << 201 << QByteArray(R"([{"data": {}}])") << "Не удалось опубликовать: HTTP 201";
        QTest::newRow("201 empty") << 201 << QByteArray() << "Не удалось опубликовать: HTTP 201";
        // The lists accept 200 and refuse 201; creating is the reverse, even with a usable row in
        // the body.
        QTest::newRow("200 is not 201") << 200 << QByteArray(R"({"data": {"id": "x"}})")
                                        << "Не удалось опубликовать: HTTP 200";
        // This status has a fixed text of its own, so the server's "limit" is not shown. The real
        // fourth listing in theLimitOfThreeListings() ends in the same text.
        QTest::newRow("429") << 429 << QByteArray(R"({"error": "limit"})") << "Лимит 3 объявления на барахолке.";
        QTest::newRow("500") << 500 << QByteArray() << "Не удалось опубликовать: HTTP 500";
    }
    void createAnswersAreJudged()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        testing::scriptAnswer(*m_server, "/api/shop/v1/flea", status, body, false, false, "POST");
        const auto failure = awaitFailure<AppException>(client().createFleaListing(maria(), "Лот", "", true, 5));
        QVERIFY(failure);
        QCOMPARE(failure->message(), error);
    }

    // The server's own refusal of a blank title reaches the member as its status.
    void serverRefusalOfABlankTitle()
    {
        // The client checks the token for blanks but not the title, so the request is sent and the
        // refusal comes back as 400.
        const auto failure = awaitFailure<AppException>(client().createFleaListing(maria(), "   ", "", true, 5));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Не удалось опубликовать: HTTP 400"));
    }

    // A server that never answers ends in a time-out of the transport.
    void aHangingAnswerTimesOut()
    {
        testing::scriptAnswer(*m_server, "/api/shop/v1/flea", 0, std::nullopt, true, false, "POST");
        QElapsedTimer clock;
        clock.start();
        const auto failure = awaitFailure<TransportError>(
            client(ShopApiTimeouts{500ms, 500ms}).createFleaListing(maria(), "Лот", "", true, 5), 10s);
        QVERIFY(failure);
        QCOMPARE(failure->kind(), TransportError::Kind::ReceiveTimeout);
        // The bound lies between the 500 ms limits set here and the 10 seconds given to
        // awaitFailure(), so passing shows that the client's own limit ended the wait, and not its
        // 45-second default.
        QVERIFY(clock.elapsed() < 5000);
    }

    void clientOptions()
    {
        // Reads the settings alone and sends nothing, so the host given to the second client is
        // never contacted.
        const ShopApiClient c = client();
        QCOMPARE(c.client().baseUrl(), m_server->baseUrl() + "/api/shop/v1");
        const ShopApiClient defaults(QStringLiteral("https://portal.example"));
        QCOMPARE(defaults.client().options().connectTimeout, std::chrono::milliseconds(25s));
        QCOMPARE(defaults.client().options().receiveTimeout, std::chrono::milliseconds(45s));
    }
};

VERTA_TEST_CLASS(TstShopApiClient)
#include "tst_shop_api_client.moc"
