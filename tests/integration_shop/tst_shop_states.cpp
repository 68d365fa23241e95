#include <QtTest>

#include "await_task.h"
#include "features/feedback/data/feedback_client.h"
#include "screens/feedback/controllers/feedback_screen_state.h"
#include "features/shop/data/shop_api_client.h"
#include "screens/shop/controllers/shop_catalog_screen_state.h"
#include "screens/shop/controllers/shop_flea_compose_state.h"
#include "screens/shop/controllers/shop_flea_screen_state.h"
#include "feedback_module.h"
#include "platform/state/provider_container.h"
#include "shop_fixture.h"
#include "shop_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QSignalSpy>

using namespace verta;
using namespace verta::presentation;
using namespace std::chrono_literals;
using CatalogStatus = ShopCatalogScreenState::Status;
using FleaStatus = ShopFleaScreenState::Status;

// The shop and feedback screen states without a window, against the stand-in: what each shows
// after its reads, how failures are reported, and that nothing is sent twice.
class TstShopStates : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    std::unique_ptr<state::ProviderContainer> m_container;
    QString m_token;

    analytics::AccessTokenSource tokenSource()
    {
        return [this] { return m_token; };
    }
    int requests(const QByteArray &method, const QString &path) const
    {
        return int(m_server->requests(method, path).size());
    }
    static QStringList titles(const ShopCardModel *model)
    {
        QStringList out;
        for (const ShopCard &c : model->cards())
            out.append(c.title);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    void init()
    {
        m_server->reset();
        m_token = testing::memberToken(testing::kShopMaria);
        const QString base = m_server->baseUrl();
        m_container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            shop::shopApiClientProvider.overrideWithValue(
                std::make_shared<const shop::ShopApiClient>(base, shop::ShopApiTimeouts{2s, 2s})),
            feedback::feedbackClientProvider.overrideWithValue(
                std::make_shared<const feedback::FeedbackClient>(base, http::Timeouts{2s, 2s, 0ms}))});
    }
    void cleanup() { m_container.reset(); }

    // The catalogue reads once its kind is set, shows the rows, and an item opens with its row.
    void catalogueShowsAndOpensItems()
    {
        ShopCatalogScreenState catalog(*m_container, tokenSource());
        catalog.setKind(QStringLiteral("offers"));
        QCOMPARE(catalog.status(), CatalogStatus::Loading);
        QTRY_COMPARE(catalog.status(), CatalogStatus::List);
        QCOMPARE(catalog.title(), QStringLiteral("Спецпредложения"));
        QCOMPARE(requests("GET", "/api/shop/v1/special-offers"), 1);
        QCOMPARE(requests("GET", "/api/shop/v1/rental"), 0);
        QCOMPARE(catalog.cards()->cards().size(), 3);
        QCOMPARE(catalog.cards()->cards().at(0).price, QStringLiteral("6000 ₽"));

        QSignalSpy navigate(&catalog, &ShopCatalogScreenState::navigate);
        catalog.openItem(1);
        QCOMPARE(navigate.size(), 1);
        QCOMPARE(navigate.first().at(0).toString(), QStringLiteral("/shop/offers/o-2"));
        QCOMPARE(navigate.first().at(1).toMap().value("title").toString(), catalog.cards()->cards().at(1).title);
    }

    // A load asked for while one runs is not started; a failed reload shows its error in place of
    // the list.
    void catalogueLoadsOnceAtATimeAndShowsErrors()
    {
        ShopCatalogScreenState catalog(*m_container, tokenSource());
        QTRY_COMPARE(catalog.status(), CatalogStatus::List);
        m_server->clearRequests();
        standin::Fault slow;
        slow.pathPrefix = QStringLiteral("/api/shop/v1/rental");
        slow.delay = 300ms;
        slow.status = 503;
        m_server->setFault(slow);
        catalog.load();
        catalog.load();
        QTRY_COMPARE(catalog.status(), CatalogStatus::Loading);
        catalog.load();
        QTRY_COMPARE(catalog.status(), CatalogStatus::Error);
        QCOMPARE(catalog.errorMessage(), QStringLiteral("Ошибка магазина: HTTP 503"));
        QCOMPARE(requests("GET", "/api/shop/v1/rental"), 1);
    }

    // Signed out, the catalogue refuses to read and says so.
    void catalogueSignedOut()
    {
        m_token.clear();
        ShopCatalogScreenState catalog(*m_container, tokenSource());
        QTRY_COMPARE(catalog.status(), CatalogStatus::Error);
        // "Нет access token Supabase." as the error texts show it (the service name reworded).
        QCOMPARE(catalog.errorMessage(), QStringLiteral("Нет access token сервер БД."));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // A catalogue without rows is empty, not an error.
    void catalogueEmpty()
    {
        standin::ShopModule::of(*m_server)->setRental({});
        ShopCatalogScreenState catalog(*m_container, tokenSource());
        QTRY_COMPARE(catalog.status(), CatalogStatus::Empty);
    }

    // A failed reload of the flea market keeps its cards and reports the error once.
    void fleaKeepsRowsOnFailure()
    {
        ShopFleaScreenState flea(*m_container, tokenSource());
        QTRY_COMPARE(flea.status(), FleaStatus::List);
        const QStringList before = titles(flea.cards());
        QCOMPARE(before.size(), 2);
        testing::scriptAnswer(*m_server, "/api/shop/v1/flea", 500, QByteArray("{}"));
        QSignalSpy message(&flea, &ShopFleaScreenState::message);
        flea.load();
        QCOMPARE(flea.status(), FleaStatus::Loading);
        QTRY_COMPARE(message.size(), 1);
        QCOMPARE(message.first().first().toString(), QStringLiteral("Ошибка магазина: HTTP 500"));
        QCOMPARE(flea.status(), FleaStatus::List);
        QCOMPARE(titles(flea.cards()), before);
    }

    // The price field's text as it is sent.
    void composeSendsThePrice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent");
        QTest::newRow("decimal comma") << "1500,5" << 1500.5;
        QTest::newRow("blanks around") << "  250  " << 250.0;
        QTest::newRow("space between digits") << "1 500" << 0.0;
        QTest::newRow("no number") << "дорого" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("two commas") << "1,5,0" << 0.0;
    }
    void composeSendsThePrice()
    {
        QFETCH(QString, typed);
        QFETCH(double, sent);
        ShopFleaComposeState compose(*m_container, tokenSource());
        compose.setTitle(QStringLiteral("Шины"));
        compose.setPrice(typed);
        QSignalSpy finished(&compose, &ShopFleaComposeState::finished);
        compose.publish(false);
        QTRY_COMPARE(finished.size(), 1);
        const auto posts = m_server->requests("POST", "/api/shop/v1/flea");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(posts.first().body).object();
        QCOMPARE(body.value("price").toDouble(), sent);
        QCOMPARE(body.value("status").toString(), QStringLiteral("draft"));
    }

    // Pressing again while a listing is being sent sends nothing more; a failure keeps the form
    // and the form can be sent again.
    void composeSendsOnceAndKeepsTheFormOnFailure()
    {
        ShopFleaComposeState compose(*m_container, tokenSource());
        compose.setTitle(QStringLiteral("Лебёдка"));
        compose.setDescription(QStringLiteral("Почти новая"));
        compose.setPrice(QStringLiteral("9000"));
        standin::Fault slow;
        slow.method = "POST";
        slow.pathPrefix = QStringLiteral("/api/shop/v1/flea");
        slow.delay = 300ms;
        slow.status = 502;
        slow.times = 1;
        m_server->setFault(slow);
        QSignalSpy messages(&compose, &ShopFleaComposeState::message);
        QSignalSpy finished(&compose, &ShopFleaComposeState::finished);
        compose.publish(true);
        QVERIFY(compose.busy());
        compose.publish(true);
        compose.publish(false);
        QTRY_VERIFY(!compose.busy());
        QCOMPARE(requests("POST", "/api/shop/v1/flea"), 1);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Не удалось опубликовать: HTTP 502"));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(compose.title(), QStringLiteral("Лебёдка"));
        QCOMPARE(compose.description(), QStringLiteral("Почти новая"));
        QCOMPARE(compose.price(), QStringLiteral("9000"));

        compose.publish(true);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Тестовая публикация создана"));
        QCOMPARE(requests("POST", "/api/shop/v1/flea"), 2);
    }

    // Signed out, the form only asks to sign in.
    void composeSignedOut()
    {
        m_token = QStringLiteral("  ");
        ShopFleaComposeState compose(*m_container, tokenSource());
        QSignalSpy messages(&compose, &ShopFleaComposeState::message);
        compose.publish(true);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Войдите в аккаунт"));
        QCOMPARE(messages.first().at(1).toInt(), 4000);
        QVERIFY(!compose.busy());
        QTest::qWait(50); // a while in which nothing may be sent
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The feedback list: read at creation; a refused message sends nothing; a sent one clears the
    // input and reads the list again; an unexpected answer leaves the list as it was.
    void feedbackSendsAndReloads()
    {
        FeedbackScreenState fb(*m_container, tokenSource());
        QTRY_COMPARE(fb.items()->cards().size(), 2);
        QCOMPARE(fb.items()->cards().at(1).statusLine,
                 QStringLiteral("answered\nОтвет: Да, добавим в следующем сезоне. Спасибо за идею!"));
        QCOMPARE(fb.items()->cards().at(0).statusLine, QStringLiteral("new"));

        QSignalSpy messages(&fb, &FeedbackScreenState::message);
        fb.setText(QStringLiteral("\n ок \t"));
        fb.submit();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Введите сообщение (не менее 3 символов)."));
        fb.setText(QStringLiteral(" ок "));
        fb.submit();
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Введите сообщение (не менее 3 символов)."));
        QCOMPARE(requests("POST", "/api/feedback"), 0);

        fb.setText(QStringLiteral("  Спасибо за этап!  "));
        fb.submit();
        QVERIFY(fb.sending());
        fb.submit();
        QTRY_VERIFY(!fb.sending());
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Сообщение отправлено администраторам."));
        QCOMPARE(requests("POST", "/api/feedback"), 1);
        QCOMPARE(QJsonDocument::fromJson(m_server->requests("POST", "/api/feedback").first().body)
                     .object()
                     .value("message")
                     .toString(),
                 QStringLiteral("Спасибо за этап!"));
        QCOMPARE(fb.text(), QString());
        QCOMPARE(fb.items()->cards().size(), 3);
        QCOMPARE(fb.items()->cards().first().message, QStringLiteral("Спасибо за этап!"));

        // The next read finds no list: the shown items stay.
        testing::scriptAnswer(*m_server, "/api/feedback", 200, QByteArray(R"({"items": "none"})"), false, false, "GET");
        fb.setText(QStringLiteral("Ещё одно сообщение"));
        fb.submit();
        QTRY_VERIFY(!fb.sending());
        QCOMPARE(fb.items()->cards().size(), 3);
    }

    // A failed send says so after "Ошибка: " and keeps the message.
    void feedbackFailureKeepsTheMessage()
    {
        FeedbackScreenState fb(*m_container, tokenSource());
        QTRY_COMPARE(fb.items()->cards().size(), 2);
        testing::scriptAnswer(*m_server, "/api/feedback", 500, std::nullopt, false, false, "POST");
        QSignalSpy messages(&fb, &FeedbackScreenState::message);
        fb.setText(QStringLiteral("Сообщение"));
        fb.submit();
        QTRY_VERIFY(!fb.sending());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().at(0).toString().startsWith(QStringLiteral("Ошибка: ")),
                 qPrintable(messages.first().at(0).toString()));
        QVERIFY(messages.first().at(0).toString().size() > 8);
        QCOMPARE(fb.text(), QStringLiteral("Сообщение"));
        QCOMPARE(fb.items()->cards().size(), 2);
    }

    // Signed out: nothing is read, and sending only asks to sign in.
    void feedbackSignedOut()
    {
        m_token.clear();
        FeedbackScreenState fb(*m_container, tokenSource());
        QSignalSpy messages(&fb, &FeedbackScreenState::message);
        fb.setText(QStringLiteral("Сообщение"));
        fb.submit();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Войдите в приложение."));
        QTest::qWait(100); // a while in which nothing may be sent
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(fb.items()->cards().size(), 0);
    }
};

VERTA_TEST_CLASS(TstShopStates)
#include "tst_shop_states.moc"
